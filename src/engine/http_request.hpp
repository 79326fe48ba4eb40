#pragma once
// What one HTTP exchange is made of: the request, its headers and the checks
// they pass before anything is sent, the failures, and the lines of a
// response head.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv::engine {

enum class HttpMethod : uint8_t { Get, Post };

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  std::string url;
  std::vector<HttpHeader> headers;
  // Sent as is; none sends no body (and, on a POST, no Content-Type).
  std::optional<std::string> body;
  // Replaces the client's whole-request limit for this request; zero: none.
  std::optional<std::chrono::milliseconds> timeout;
};

enum class HttpErrorKind : uint8_t {
  Refused,    // not sent: bad URL, scheme other than http(s), bad header
  Connect,    // no connection (refused, unresolvable host)
  Transport,  // the exchange failed after connecting (TLS, reset, cut body)
  Timeout,    // connect or whole-request time-out
  Cancelled,  // cancelled by the caller or the client shut down
  TooLarge,   // a body read whole went past the cap
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Transport;
  std::string message;
};

// Whether a header could be sent: a name of token characters, and a value of
// bytes 32-126 and tab only.
bool is_valid_header_name(std::string_view name);
bool is_valid_header_value(std::string_view value);

// One line of a response head as the transfer hands it over: the blank line
// that ends the head, a status line, a "name: value" field (both trimmed of
// blanks and the line break), or anything else, which is skipped.
struct HeadLine {
  enum class Kind { End, Status, Field, Other };
  Kind kind = Kind::Other;
  HttpHeader field;  // for Field
};
HeadLine read_head_line(std::string_view line);

}  // namespace sv::engine
