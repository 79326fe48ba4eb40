/*
 * Cuts a byte stream into lines, gathers their fields into one pending event and queues the
 * finished events. feed() splits at LF, CR or CR LF; end_line() joins a piece with the tail kept
 * from earlier chunks; on_line() then sends text to on_field() and a blank line to dispatch().
 * Failures enter the same queue as events, so order is kept. take_next() reads the front of that
 * queue unconditionally, so has_next() must be true first.
 */
#include "engine/sse_reader.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

#include "base/text.hpp"

namespace sv::engine {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// memchr scans far faster than a byte loop; CR is rare, so it is only
// looked for before the next LF.
size_t find_line_end(std::string_view s, size_t from) {
  const char* begin = s.data() + from;
  size_t len = s.size() - from;
  const void* lf = std::memchr(begin, '\n', len);
  // Without an LF the CR search covers the whole rest, so streams that end lines with CR alone are
  // split too. In "a\rb\n" the span is 3 and the CR at index 1 wins.
  size_t span = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : len;
  const void* cr = std::memchr(begin, '\r', span);
  if (cr) return from + static_cast<size_t>(static_cast<const char*>(cr) - begin);
  return lf ? from + span : std::string_view::npos;
}

// Most event streams are ASCII JSON; only lines with other bytes pay for the
// full check.
bool is_ascii(std::string_view s) {
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) & 0x80) return false;
  }
  return true;
}

}  // namespace

SseReader::SseReader(SseLimits limits) : limits_(limits) {}

void SseReader::feed(std::string_view bytes) {
  if (finished_) return;
  size_t i = 0;
  // The CR that closed the last chunk already ended its line. Taking an LF at the start of this
  // chunk as another line end would make a blank line and dispatch the event too early. An empty
  // chunk leaves the flag set.
  if (pending_cr_ && !bytes.empty()) {
    pending_cr_ = false;
    if (bytes[0] == '\n') i = 1;
  }
  while (i < bytes.size()) {
    size_t end = find_line_end(bytes, i);
    if (end == std::string_view::npos) {
      std::string_view rest = bytes.substr(i);
      if (discarding_line_) break;
      // Tested before appending, so partial_ never outgrows max_line.
      if (partial_.size() + rest.size() > limits_.max_line) {
        partial_.clear();
        discarding_line_ = true;
        fail_line_too_long();
        break;
      }
      partial_.append(rest);
      break;
    }
    end_line(bytes.substr(i, end - i));
    if (bytes[end] == '\r') {
      if (end + 1 < bytes.size()) {
        if (bytes[end + 1] == '\n') ++end;
      } else {
        pending_cr_ = true;
      }
    }
    i = end + 1;
  }
}

void SseReader::end_line(std::string_view piece) {
  if (discarding_line_) {
    // The end of an overlong line already reported: what follows is a new line.
    discarding_line_ = false;
  } else if (partial_.size() + piece.size() > limits_.max_line) {
    partial_.clear();
    fail_line_too_long();
  } else if (partial_.empty()) {
    on_line(piece);
  } else {
    partial_.append(piece);
    on_line(partial_);
    // Cleared only now, because on_line() works on a view into partial_.
    partial_.clear();
  }
  first_line_ = false;
}

void SseReader::fail_line_too_long() {
  fail(std::string(kSseParseError) + "line longer than " + std::to_string(limits_.max_line) + " bytes");
}

// Items already queued stay available to take_next(); later feed() calls do nothing.
void SseReader::finish() {
  finished_ = true;
  partial_.clear();
  data_.clear();
  event_.clear();
}

Result<SseEvent> SseReader::take_next() {
  Result<SseEvent> item = std::move(ready_.front());
  ready_.pop_front();
  return item;
}

void SseReader::fail(std::string text) {
  // The event the failure happened in is incomplete: drop it whole.
  skipping_event_ = true;
  data_.clear();
  event_.clear();
  ready_.push_back(err(std::move(text)));
}

void SseReader::on_line(std::string_view line) {
  if (first_line_ && line.substr(0, kBom.size()) == kBom) line.remove_prefix(kBom.size());
  // Comes before the skipping test, since the blank line is what ends the skipping.
  if (line.empty()) {
    dispatch();
    return;
  }
  if (skipping_event_) return;
  if (!is_ascii(line) && !text::is_valid_utf8(line)) {
    fail(std::string(kSseUtf8Error) + "invalid UTF-8 sequence in the event stream");
    return;
  }
  on_field(line);
}

void SseReader::on_field(std::string_view line) {
  if (line[0] == ':') return;  // a comment
  std::string_view name = line;
  std::string_view value;
  if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    name = line.substr(0, colon);
    value = line.substr(colon + 1);
    if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
  }
  if (name == "data") {
    // The 1 is the newline appended below. With max_data 10, two lines of "abcd" fit exactly and
    // even an empty third one fails.
    if (data_.size() + value.size() + 1 > limits_.max_data) {
      fail(std::string(kSseParseError) + "event data longer than " + std::to_string(limits_.max_data) +
           " bytes");
      return;
    }
    data_.append(value);
    data_.push_back('\n');
  } else if (name == "event") {
    event_.assign(value);
  } else if (name == "id") {
    if (value.find('\0') == std::string_view::npos) last_id_.assign(value);
  }
  // "retry" and unknown fields carry nothing this program uses.
}

void SseReader::dispatch() {
  if (skipping_event_) {
    skipping_event_ = false;
    data_.clear();
    event_.clear();
    return;
  }
  // An empty `data:` line still leaves a newline here, so this holds only when no data line came.
  // An id set meanwhile is kept for later events.
  if (data_.empty()) {
    event_.clear();
    return;
  }
  data_.pop_back();  // the "\n" after the last data line
  SseEvent ev;
  if (!event_.empty()) ev.event = std::move(event_);
  ev.data = std::move(data_);
  ev.id = last_id_;
  ready_.push_back(std::move(ev));
  data_.clear();
  event_.clear();
}

}  // namespace sv::engine
