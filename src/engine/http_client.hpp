#pragma once
// HTTP client on libcurl. One multi handle per client, driven by a thread of
// its own; requests may be sent from any thread, and their bytes reach the
// sending coroutine through its executor. Nothing here blocks a worker thread
// on the network.
//
// A request ends at once when the coroutine waiting on it is cancelled
// (through its cancellation slot, as the || operator of
// asio::experimental::awaitable_operators does) or when its HttpResponse is
// dropped. Redirects are never followed: a 3xx is handed back as a status.
// Only http and https URLs are sent, TLS is always verified, and a header
// that holds a byte outside printable ASCII (CR and LF included) is refused
// before anything leaves the machine. Error texts never name the URL or a
// header value.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/result.hpp"
#include "engine/http_request.hpp"

namespace sv::engine {

struct HttpClientOptions {
  std::chrono::milliseconds connect_timeout{10000};
  // Limit on a whole request, body included; zero means none.
  std::chrono::milliseconds request_timeout{0};
  // TCP keep-alive idle time; zero leaves keep-alive off.
  std::chrono::milliseconds keepalive{0};
  // A pooled connection idle longer than this is not reused.
  std::chrono::milliseconds idle_timeout{90000};
  // CA bundle for tests that serve TLS from loopback; empty: the system's.
  std::string ca_file{};
  // Cap on a body read whole with HttpResponse::read_body.
  size_t max_body_bytes = size_t{16} << 20;
  // Body bytes received but not yet taken by the reader before the transfer
  // pauses (back-pressure on a slow reader).
  size_t stream_buffer_bytes = size_t{1} << 20;
};

namespace detail {
struct Transfer;
class Driver;
}  // namespace detail

// The open response of one request. Status and headers are there as soon as
// it exists; the body is read piece by piece. Dropping it abandons the
// transfer and closes its connection.
class HttpResponse {
 public:
  HttpResponse(std::shared_ptr<detail::Transfer> transfer, std::shared_ptr<detail::Driver> driver);
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  uint16_t status() const;
  const std::vector<HttpHeader>& headers() const;
  // First header of that name, ignoring ASCII case.
  std::optional<std::string_view> header(std::string_view name) const;

  // The next piece of the body as it arrived, or none at the end of the body.
  asio::awaitable<Result<std::optional<std::string>, HttpError>> next_chunk();
  // The rest of the body, failing with TooLarge past the client's cap.
  asio::awaitable<Result<std::string, HttpError>> read_body();

  // Stops the transfer now; later reads fail with Cancelled.
  void cancel();

 private:
  std::shared_ptr<detail::Transfer> transfer_;
  std::shared_ptr<detail::Driver> driver_;
};

class HttpClient {
 public:
  // Fails with a description when libcurl cannot give a multi handle.
  static Result<std::shared_ptr<HttpClient>> create(HttpClientOptions options);
  ~HttpClient();  // ends every transfer still running (Cancelled) and stops the thread
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  const HttpClientOptions& options() const { return options_; }

  // Completes when the status and headers have arrived.
  asio::awaitable<Result<HttpResponse, HttpError>> send(HttpRequest request);

 private:
  HttpClient(HttpClientOptions options, std::shared_ptr<detail::Driver> driver);

  HttpClientOptions options_;
  std::shared_ptr<detail::Driver> driver_;
};

}  // namespace sv::engine
