#pragma once
// One libcurl transfer and what it shares between the driver thread, which
// fills it, and the coroutine that reads it; and how a request becomes one.
// Private to the HTTP client.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "base/result.hpp"
#include "engine/http_client.hpp"
#include "engine/http_request.hpp"
#include "engine/wakeup.hpp"

namespace sv::engine::detail {

HttpError cancelled();

struct Transfer {
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string url;
  std::string request_body;
  char errbuf[CURL_ERROR_SIZE] = {};
  size_t buffer_cap = 0;
  size_t body_cap = 0;
  std::vector<HttpHeader> building;  // curl thread only

  std::mutex mu;
  bool head_done = false;
  uint16_t status = 0;
  std::vector<HttpHeader> headers;  // fixed once head_done is set
  std::string pending;
  bool paused = false;
  bool finished = false;
  bool cancel_requested = false;
  std::optional<HttpError> error;
  Wakeup wakeup;  // a change for the reader

  Transfer() = default;
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer() {
    if (easy) curl_easy_cleanup(easy);
    curl_slist_free_all(header_list);
  }

  // Wakes the reader; `lock` holds `mu` and is released.
  void wake(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    wakeup.notify();
  }

  void finish(std::optional<HttpError> e) {
    std::unique_lock lock(mu);
    if (finished) return;
    finished = true;
    error = std::move(e);
    wake(lock);
  }
};

// A transfer for the request, its options set, not yet started; refused
// when the URL or a header would not be sent. Moves the request's body.
Result<std::shared_ptr<Transfer>, HttpError> build_transfer(const HttpClientOptions& options,
                                                            HttpRequest& request);

}  // namespace sv::engine::detail
