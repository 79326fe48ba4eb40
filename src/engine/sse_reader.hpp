#pragma once
// Incremental reader of a text/event-stream body. Bytes go in in chunks of
// any size (split anywhere, even inside a UTF-8 sequence or a CR LF pair);
// events come out in order. Failures are items of their own with a fixed
// prefix, so the stream mappings can hand them on as they are.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::engine {

inline constexpr std::string_view kSseTransportError = "Transport error: ";
inline constexpr std::string_view kSseUtf8Error = "UTF8 error: ";
inline constexpr std::string_view kSseParseError = "Parse error: ";

struct SseEvent {
  std::string event = "message";  // the `event:` field, "message" when none was given
  std::string data;               // `data:` lines joined with "\n"
  std::string id;                 // the last `id:` seen on the stream so far
};

struct SseLimits {
  // A server that never sends a line end must not use up memory.
  size_t max_line = size_t{1} << 20;
  size_t max_data = size_t{1} << 20;
};

class SseReader {
 public:
  explicit SseReader(SseLimits limits = {});

  void feed(std::string_view bytes);
  // The body has ended: an event without its closing blank line is dropped.
  void finish();

  // The next event or failure text, or nothing until more bytes arrive.
  // After a failure the event it happened in is dropped and reading goes on.
  bool has_next() const { return !ready_.empty(); }
  Result<SseEvent> take_next();

 private:
  void end_line(std::string_view piece);
  void fail_line_too_long();
  void on_line(std::string_view line);
  void on_field(std::string_view line);
  void dispatch();
  void fail(std::string text);

  SseLimits limits_;
  std::string partial_;  // a line whose end has not arrived yet
  bool pending_cr_ = false;
  bool discarding_line_ = false;
  bool skipping_event_ = false;
  bool first_line_ = true;
  bool finished_ = false;

  std::string event_;
  std::string data_;
  std::string last_id_;

  std::deque<Result<SseEvent>> ready_;
};

}  // namespace sv::engine
