#pragma once
// The personal providers: one streamed completion request to an
// OpenAI-style server, to Gemini or (anthropic.hpp) to Anthropic, and the
// text stream of its answer. Every failure is a ProviderError, turned into an
// error record by map_provider_error.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/result.hpp"
#include "engine/ai_settings.hpp"
#include "engine/error_codes.hpp"
#include "engine/event_stream.hpp"
#include "engine/http_client.hpp"
#include "engine/prompts.hpp"
#include "engine/provider_stream.hpp"

namespace sv::engine {

struct ProviderConfig {
  std::string model;  // never empty
  std::string api_key;
  std::optional<std::string> base_url;
  Provider provider = Provider::OpenAi;
};

struct ProviderError {
  enum class Kind : uint8_t {
    Network,        // no response head: the client's description, never the URL
    Http,           // a status outside 200-299
    InvalidStream,  // the answer failed to read or to parse
  };
  Kind kind = Kind::Network;
  uint16_t status = 0;
  std::string text;

  static ProviderError network(std::string text) { return {Kind::Network, 0, std::move(text)}; }
  static ProviderError http(uint16_t status) { return {Kind::Http, status, {}}; }
  static ProviderError invalid_stream(std::string text) { return {Kind::InvalidStream, 0, std::move(text)}; }
};

// The answer: non-empty text pieces and error items in arrival order. It owns
// the open response; dropping it abandons the transfer.
class TextStream {
 public:
  using Item = Result<std::string, ProviderError>;

  // `owner` keeps a client made for this one request alive with its response.
  TextStream(HttpResponse response, EventRule rule, std::shared_ptr<HttpClient> owner = nullptr);

  // The next item, or none at the end of the body. An error item does not
  // end the stream by itself, except a failure of the connection.
  asio::awaitable<std::optional<Item>> next();

 private:
  std::shared_ptr<HttpClient> owner_;
  EventStream events_;
  EventRule rule_;
};

// The provider's base address: base_url unless it is absent or blank, else
// the public one; every trailing "/" removed.
std::string resolve_base_url(const ProviderConfig& config);

// The requests as sent (exposed for tests).
HttpRequest openai_request(const ProviderConfig& config, const Prompts& prompts);
HttpRequest gemini_request(const ProviderConfig& config, const Prompts& prompts);

struct ProviderCallOptions {
  // Anthropic's one retry waits this long first.
  std::chrono::milliseconds retry_delay{500};
};

// Sends the request and completes once a response head with a 2xx status has
// arrived. Anthropic requests go through a client of their own built with
// `client`'s options.
asio::awaitable<Result<TextStream, ProviderError>> build_provider_request(HttpClient& client,
                                                                          const ProviderConfig& config,
                                                                          const Prompts& prompts,
                                                                          ProviderCallOptions options = {});

AppError map_provider_error(const ProviderError& error);

// Sends the request and reads the answer to its end, handing each piece to
// `on_piece` as it arrives. The first error, of the request or of an item,
// ends it as an error record.
asio::awaitable<Result<void, AppError>> stream_provider_answer(
    HttpClient& client, const ProviderConfig& config, const Prompts& prompts, ProviderCallOptions options,
    const std::function<void(const std::string&)>& on_piece);

// Any status outside 200-299 is an error: a redirect is never followed, so a
// 3xx body is not an answer.
inline bool is_success_status(uint16_t status) { return status >= 200 && status <= 299; }

}  // namespace sv::engine
