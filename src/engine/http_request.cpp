/*
 * Checks header names and values byte by byte, and sorts the lines of a response head by their
 * form. The functions share no state.
 */
#include "engine/http_request.hpp"

#include <algorithm>

namespace sv::engine {

namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61), so one range covers both cases.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

bool is_valid_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

bool is_valid_header_value(std::string_view value) {
  // An empty value passes, unlike an empty name.
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b >= 32 && b <= 126) || b == '\t';
  });
}

// The status test precedes the colon test, so a status line with a colon in its reason text is not
// taken for a field.
HeadLine read_head_line(std::string_view line) {
  HeadLine head;
  if (line == "\r\n" || line == "\n") {
    head.kind = HeadLine::Kind::End;
  } else if (line.substr(0, 5) == "HTTP/") {
    head.kind = HeadLine::Kind::Status;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    // Only the first colon splits: "Host: a:80" gives "Host" and "a:80".
    head.kind = HeadLine::Kind::Field;
    head.field = {std::string(trim_ows(line.substr(0, colon))),
                  std::string(trim_ows(line.substr(colon + 1)))};
  }
  return head;
}

}  // namespace sv::engine
