#include "base/log.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>

namespace sv::log {
namespace {

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

// Shared, so a line being written through a sink survives a concurrent set_sink.
std::shared_ptr<const Sink>& current_sink() {
  static std::shared_ptr<const Sink> sink;
  return sink;
}

void write_stderr(std::string_view text) {
  std::string buffer;
  buffer.reserve(text.size() + 1);
  buffer.append(text);
  buffer += '\n';
  // One write keeps concurrent lines whole; the loop only finishes a write the
  // kernel cut short.
  const char* p = buffer.data();
  size_t left = buffer.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

void line(std::string_view text) {
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(sink_mutex());
    sink = current_sink();
    if (!sink) {
      write_stderr(text);
      return;
    }
  }
  (*sink)(text);
}

Sink set_sink(Sink sink) {
  std::lock_guard lock(sink_mutex());
  auto previous = std::move(current_sink());
  current_sink() = sink ? std::make_shared<const Sink>(std::move(sink)) : nullptr;
  return previous ? *previous : Sink();
}

}  // namespace sv::log
