#pragma once
// The updater's own HTTPS client: blocking GETs on libcurl, made from the
// update loop's thread. Unlike the AI and cloud clients it follows
// redirects (up to a limit), since no key or token travels with it; every
// address, the redirected ones included, must be https, and certificates
// are verified against the system's store (plus a CA file in tests).

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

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

class UpdateTransport {
 public:
  virtual ~UpdateTransport() = default;
  // The body of a GET of `url` that ended in a 2xx status. Fails past
  // `max_bytes` of body, past `timeout` for the whole request (zero: no
  // limit), and on every other status or transport failure, with a text.
  virtual Result<std::string> get(const std::string& url, size_t max_bytes,
                                  std::chrono::milliseconds timeout) = 0;
};

std::shared_ptr<UpdateTransport> make_https_transport(UpdateHttpOptions options);

}  // namespace sv::updater
