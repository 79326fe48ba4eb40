/*
 * Streams the body of an HTTPS answer through libcurl into a caller's sink, under a byte limit.
 * fetch() sets up a new handle for each call and blocks until the transfer ends; meanwhile libcurl
 * hands each piece to on_data, and the two share a Body on fetch's stack. on_data can only stop a
 * transfer, not explain why, so it leaves the reason in Body for fetch() to turn into an error.
 * get() is fetch() with a sink that collects the pieces in a string.
 */
#include "updater/update_http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <optional>

#include "updater/update_manifest.hpp"

namespace sv::updater {
namespace {

// State of one transfer. `received` never exceeds `max_bytes`, and at most one of the last three
// fields is set, since on_data stops the transfer as soon as it sets one.
struct Body {
  CURL* easy = nullptr;
  const BodySink* sink = nullptr;
  size_t received = 0;
  size_t max_bytes = 0;
  bool too_large = false;
  bool not_success = false;
  std::optional<std::string> sink_error;
};

size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  size_t n = size * count;
  // Only a 2xx body reaches the sink: an error status's body is not the
  // package (a followed redirect's never comes here).
  long status = 0;
  curl_easy_getinfo(body->easy, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    body->not_success = true;
    return 0;
  }
  // Subtracting cannot wrap, as `received` stays within the limit, while adding `n` first could.
  // With a limit of 100 and 90 received, a piece of 10 passes and one of 11 does not.
  if (n > body->max_bytes - body->received) {
    body->too_large = true;
    return 0;  // aborts the transfer
  }
  body->received += n;
  if (auto stored = (*body->sink)(std::string_view(data, n)); !stored) {
    body->sink_error = stored.error();
    return 0;
  }
  // libcurl takes any other count than the one it handed over as a failed write and ends the
  // transfer.
  return n;
}

// A larger unit is used only when it divides evenly, so the text is exact: 65536 gives "64 KiB",
// 1536 gives "1536 bytes".
std::string size_text(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

class HttpsTransport final : public UpdateTransport {
 public:
  explicit HttpsTransport(UpdateHttpOptions options) : options_(std::move(options)) {}

  Status fetch(const std::string& url, size_t max_bytes, std::chrono::milliseconds timeout,
               const BodySink& sink) override {
    if (!is_https_url(url)) return err("the address is not https");
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return err("libcurl cannot start a transfer");
    CURL* h = easy.get();
    Body body;
    body.easy = h;
    body.sink = &sink;
    body.max_bytes = max_bytes;
    char error_text[CURL_ERROR_SIZE] = {};
    // libcurl counts this time in whole seconds, so it is rounded up: 1500 ms gives 2499 / 1000 =
    // 2. The floor of 1 matters because 0 would turn the stall check off.
    long low_speed_seconds =
        std::max<long>(1, static_cast<long>((options_.low_speed_time.count() + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // is_https_url saw only the first address; this keeps a redirect from leading to plain HTTP.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl require that the certificate names the host.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options_.ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options_.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, low_speed_seconds);
    // Without a timeout the total time is unlimited, and only the connect and low-speed limits end
    // a transfer.
    if (timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Refuses early when the server announces a length above the limit; on_data counts the bytes
    // that really arrive, for answers that announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Sorvane-updater");
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

    CURLcode done = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The reasons from on_data are read before `done`, which in those cases holds only a general
    // write error.
    if (body.sink_error) return err(*body.sink_error);
    if (body.not_success) return err("the server answered HTTP " + std::to_string(status));
    if (body.too_large || done == CURLE_FILESIZE_EXCEEDED)
      return err("the answer is larger than " + size_text(max_bytes));
    if (done == CURLE_OPERATION_TIMEDOUT) {
      return err(std::string("the server took too long") +
                 (error_text[0] ? std::string(" (") + error_text + ")" : ""));
    }
    if (done != CURLE_OK)
      return err(error_text[0] ? std::string(error_text) : std::string(curl_easy_strerror(done)));
    // An error status with an empty body never reaches on_data and leaves `done` at CURLE_OK, so
    // the status is tested here as well.
    if (status < 200 || status > 299) return err("the server answered HTTP " + std::to_string(status));
    return ok();
  }

 private:
  UpdateHttpOptions options_;
};

}  // namespace

// The string is bounded by the limit that fetch() applies, and after a failure the part already
// collected is dropped.
Result<std::string> UpdateTransport::get(const std::string& url, size_t max_bytes,
                                         std::chrono::milliseconds timeout) {
  std::string body;
  SV_TRY(fetch(url, max_bytes, timeout, [&](std::string_view piece) -> Status {
    body.append(piece);
    return ok();
  }));
  return body;
}

std::shared_ptr<UpdateTransport> make_https_transport(UpdateHttpOptions options) {
  return std::make_shared<HttpsTransport>(std::move(options));
}

}  // namespace sv::updater
