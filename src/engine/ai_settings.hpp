#pragma once
// The AI settings record: cloud or personal mode, the personal provider, its
// model and base address.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace sv::engine {

enum class AiMode : uint8_t { Cloud, Personal };
enum class Provider : uint8_t { OpenAi, Gemini, Anthropic };

std::string_view provider_word(Provider p);                  // "openai", "gemini", "anthropic"
std::optional<Provider> parse_provider(std::string_view w);  // exact words
std::string_view mode_word(AiMode m);                        // "cloud", "personal"
std::string_view default_model(Provider p);

struct AiSettings {
  AiMode mode = AiMode::Cloud;
  Provider provider = Provider::OpenAi;
  std::string model;
  std::optional<std::string> base_url;
  bool operator==(const AiSettings&) const = default;
};

// Every key may be missing; a repeated key, a wrong type or an unknown word
// fails, with an error text calling the record "struct AiSettings".
Result<AiSettings> decode_ai_settings(const Json& value);
// {"mode", "provider", "model", "base_url"} in that order; absent base_url is null.
Json encode_ai_settings(const AiSettings& s);

}  // namespace sv::engine
