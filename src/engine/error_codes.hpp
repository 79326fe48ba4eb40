#pragma once
// Error codes of AI requests, the cloud client and the AI commands, and the
// error record that carries one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace sv::engine {

enum class ErrorCode : uint8_t {
  Unauthorized,
  InvalidRequest,
  RateLimited,
  QuotaExceeded,
  EmptyText,
  TextTooLong,
  UnsupportedLanguage,
  UnknownTask,
  UnknownModel,
  UpstreamError,
  Internal,
  Network,
  InvalidApiKey,
};

std::string_view error_code_word(ErrorCode code);
// Exact words only ("Unauthorized" is not a code).
std::optional<ErrorCode> parse_error_code(std::string_view word);

struct AppError {
  ErrorCode code;
  std::string message;
};

// {"code": word, "message": text}, for command errors.
Json error_to_json(const AppError& e);
// {"kind": "error", "code": word, "message": text}, the run event.
Json error_event_json(const AppError& e);

}  // namespace sv::engine
