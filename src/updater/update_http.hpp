#pragma once
// The updater's own HTTPS client: blocking GETs on libcurl, made from the
// update loop's thread. Unlike the AI and cloud clients it follows
// redirects (up to a limit), since no key or token travels with it; every
// address, the redirected ones included, must be https, and certificates
// are verified against the system's store (plus a CA file in tests).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::updater {

struct UpdateHttpOptions {
  std::chrono::milliseconds connect_timeout{15000};
  // A transfer slower than this many bytes per second for `low_speed_time`
  // is aborted (curl counts whole seconds; shorter values count as one).
  long low_speed_bytes = 1024;
  std::chrono::milliseconds low_speed_time{60000};
  long max_redirects = 5;
  // Added to the system's store; empty in releases.
  std::string ca_file;
};

// Takes each piece of a body as it arrives; an error ends the transfer
// with its text.
using BodySink = std::function<Status(std::string_view piece)>;

class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  // A GET of `url` whose body goes to `sink` as it arrives, for a 2xx status
  // only. Fails past `max_bytes` of body (an announced length past it before
  // the body is read), past `timeout` for the whole request (zero: no
  // limit), and on every other status or transport failure, with a text.
  virtual Status fetch(const std::string& url, size_t max_bytes, std::chrono::milliseconds timeout,
                       const BodySink& sink) = 0;
  // The same, the body collected (for small answers: the manifest).
  Result<std::string> get(const std::string& url, size_t max_bytes, std::chrono::milliseconds timeout);
};

std::shared_ptr<UpdateTransport> make_https_transport(UpdateHttpOptions options);

}  // namespace sv::updater
