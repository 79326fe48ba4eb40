/*
 * Lets coroutines send HTTP requests and read the responses while a driver thread does the network
 * work. send() builds a Transfer, queues it and waits for the head; the HttpResponse it returns
 * shares that Transfer with the driver and takes body bytes out of its pending buffer. Flags and
 * buffer are read under the transfer's mutex, and after a wakeup the loops test them again instead
 * of trusting the wakeup itself.
 */
#include "engine/http_client.hpp"

#include <mutex>
#include <utility>

#include <curl/curl.h>

#include "base/text.hpp"
#include "engine/http_driver.hpp"
#include "engine/http_transfer.hpp"

namespace sv::engine {

using detail::build_transfer;
using detail::cancelled;
using detail::Transfer;

namespace {

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// ---- HttpResponse ----

HttpResponse::HttpResponse(std::shared_ptr<Transfer> transfer, std::shared_ptr<detail::Driver> driver)
    : transfer_(std::move(transfer)), driver_(std::move(driver)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
    // The driver holds its own reference to a running transfer, so merely overwriting the pointers
    // would leave the old one running with no reader.
    cancel();
    transfer_ = std::move(other.transfer_);
    driver_ = std::move(other.driver_);
  }
  return *this;
}
HttpResponse::~HttpResponse() { cancel(); }

// Needs no lock: send() returns a response only after head_done, and the header callback leaves
// status and headers alone from then on.
uint16_t HttpResponse::status() const { return transfer_->status; }
const std::vector<HttpHeader>& HttpResponse::headers() const { return transfer_->headers; }

std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& h : transfer_->headers) {
    if (text::ascii_iequals(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

void HttpResponse::cancel() {
  // A moved-from response has no transfer, so its destructor does nothing.
  if (!transfer_) return;
  bool running;
  {
    std::lock_guard lock(transfer_->mu);
    running = !transfer_->finished && !transfer_->cancel_requested;
    transfer_->cancel_requested = true;
  }
  // Called with the mutex released, because a stopped driver finishes the transfer on this thread,
  // and finish() takes the same mutex.
  if (running) driver_->cancel(transfer_);
}

asio::awaitable<Result<std::optional<std::string>, HttpError>> HttpResponse::next_chunk() {
  for (;;) {
    bool resume = false;
    std::string chunk;
    {
      std::lock_guard lock(transfer_->mu);
      if (transfer_->cancel_requested) co_return err(cancelled());
      // Buffered bytes go out before the end or an error is reported, so the reader gets what
      // arrived ahead of a failure.
      if (!transfer_->pending.empty()) {
        chunk.swap(transfer_->pending);
        resume = transfer_->paused;
        transfer_->paused = false;
      } else if (transfer_->finished) {
        if (transfer_->error) co_return err(*transfer_->error);
        co_return std::optional<std::string>();
      }
    }
    if (!chunk.empty()) {
      if (resume) driver_->resume(transfer_);
      co_return std::optional<std::string>(std::move(chunk));
    }
    if (co_await transfer_->wakeup.wait()) {
      cancel();
      co_return err(cancelled());
    }
  }
}

asio::awaitable<Result<std::string, HttpError>> HttpResponse::read_body() {
  const size_t cap = transfer_->body_cap;
  std::string body;
  for (;;) {
    auto chunk = co_await next_chunk();
    if (!chunk) co_return err(std::move(chunk).error());
    if (!*chunk) co_return body;
    // Tested before appending: with a cap of 10 and 8 bytes held, a piece of 2 fits and a piece of
    // 3 fails.
    if (body.size() + (*chunk)->size() > cap) {
      cancel();
      co_return err(
          HttpError{HttpErrorKind::TooLarge, "response body larger than " + std::to_string(cap) + " bytes"});
    }
    body += **chunk;
  }
}

// ---- HttpClient ----

Result<std::shared_ptr<HttpClient>> HttpClient::create(HttpClientOptions options) {
  global_init_once();
  auto driver = detail::Driver::start();
  if (!driver) return err(std::move(driver).error());
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(*driver)));
}

HttpClient::HttpClient(HttpClientOptions options, std::shared_ptr<detail::Driver> driver)
    : options_(std::move(options)), driver_(std::move(driver)) {}

HttpClient::~HttpClient() { driver_->stop(); }

asio::awaitable<Result<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) {
  auto built = build_transfer(options_, request);
  if (!built) co_return err(std::move(built).error());
  std::shared_ptr<Transfer> t = std::move(*built);
  // The client may be dropped while this runs; the driver stays with the response.
  HttpResponse response(t, driver_);
  driver_->add(t);
  for (;;) {
    {
      std::lock_guard lock(t->mu);
      // Comes before the test of finished, because a short exchange can be over before this
      // coroutine wakes, with its body still waiting in pending.
      if (t->head_done) break;
      if (t->finished) co_return err(t->error.value_or(HttpError{HttpErrorKind::Transport, "no response"}));
    }
    if (co_await t->wakeup.wait()) {
      response.cancel();
      co_return err(cancelled());
    }
  }
  co_return response;
}

}  // namespace sv::engine
