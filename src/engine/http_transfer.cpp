/*
 * Turns a request into a configured libcurl handle and receives the response through two
 * callbacks. build_transfer() checks the URL and headers before it creates the handle, then ties
 * the handle to a Transfer that owns the memory libcurl points into. While the transfer runs,
 * on_header() gathers fields privately and publishes the complete head in one step, and on_body()
 * appends to the pending buffer. Both publish under the mutex and then wake the reader.
 */
#include "engine/http_transfer.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace sv::engine::detail {

HttpError cancelled() { return {HttpErrorKind::Cancelled, "request cancelled"}; }

namespace {

// Ignored lines also return the full count, because libcurl fails the transfer on any other
// number.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t total = size * count;
  std::string_view line(data, total);
  {
    std::lock_guard lock(t.mu);
    if (t.head_done) return total;  // trailers
  }
  HeadLine head = read_head_line(line);
  if (head.kind == HeadLine::Kind::End) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) {
      t.building.clear();  // an interim response; the real head follows
      return total;
    }
    // Status and headers are stored in the same locked step that sets head_done, since the
    // response reads them without a lock afterwards.
    std::unique_lock lock(t.mu);
    t.status = static_cast<uint16_t>(std::clamp<long>(code, 0, 65535));
    t.headers = std::move(t.building);
    t.head_done = true;
    t.wake(lock);
    return total;
  }
  // A status line opens a new head, so fields gathered for an earlier one are dropped.
  if (head.kind == HeadLine::Kind::Status) t.building.clear();
  if (head.kind == HeadLine::Kind::Field) t.building.push_back(std::move(head.field));
  return total;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t total = size * count;
  std::unique_lock lock(t.mu);
  // Taking 0 bytes of a non-empty piece makes libcurl abort, so a cancel can take effect before
  // the driver reaches its command.
  if (t.cancel_requested) return 0;
  // With a cap of 100 and 80 bytes pending, 30 more pause the transfer. An empty buffer accepts a
  // piece of any size; otherwise one larger than the cap would pause with nothing for the reader
  // to take, and no resume would follow.
  if (!t.pending.empty() && t.pending.size() + total > t.buffer_cap) {
    t.paused = true;
    // Nothing is stored here, because libcurl delivers the same bytes again after the resume.
    return CURL_WRITEFUNC_PAUSE;
  }
  t.pending.append(data, total);
  t.wake(lock);
  return total;
}

HttpError refused(std::string message) { return {HttpErrorKind::Refused, std::move(message)}; }

Result<void, HttpError> check_url(const std::string& url) {
  CURLU* u = curl_url();
  if (!u) return err(refused("invalid URL: out of memory"));
  // With no flags set libcurl does not guess a scheme, so "example.com/x" is refused.
  CURLUcode rc = curl_url_set(u, CURLUPART_URL, url.c_str(), 0);
  std::string scheme;
  if (rc == CURLUE_OK) {
    char* part = nullptr;
    rc = curl_url_get(u, CURLUPART_SCHEME, &part, 0);
    if (part) scheme = part;
    curl_free(part);
  }
  curl_url_cleanup(u);
  if (rc != CURLUE_OK) return err(refused(std::string("invalid URL: ") + curl_url_strerror(rc)));
  if (scheme != "http" && scheme != "https")
    return err(refused("unsupported URL scheme: only http and https"));
  return {};
}

// Rounds down but not below 1: 90000 ms gives 90, 1500 ms gives 1 and 200 ms also gives 1.
long whole_seconds(std::chrono::milliseconds d) {
  return std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
}

}  // namespace

Result<std::shared_ptr<Transfer>, HttpError> build_transfer(const HttpClientOptions& options,
                                                            HttpRequest& request) {
  SV_TRY(check_url(request.url));
  for (const auto& h : request.headers) {
    if (!is_valid_header_name(h.name)) return err(refused("invalid header name"));
    if (!is_valid_header_value(h.value))
      return err(refused("invalid value for header `" + h.name + "`: only printable ASCII and tab"));
  }

  auto t = std::make_shared<Transfer>();
  t->easy = curl_easy_init();
  if (!t->easy) return err(refused("libcurl could not create a transfer"));
  t->url = request.url;
  t->buffer_cap = std::max<size_t>(1, options.stream_buffer_bytes);
  t->body_cap = options.max_body_bytes;
  CURL* e = t->easy;

  auto append = [&](const std::string& line) {
    t->header_list = curl_slist_append(t->header_list, line.c_str());
  };
  for (const auto& h : request.headers) append(h.name + ": " + h.value);
  // A name with nothing after the colon removes libcurl's own header. Otherwise a larger POST
  // could hold its body back while waiting for a 100 response.
  append("Expect:");

  curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Behind a proxy the tunnel's own reply ("200 Connection established")
  // would otherwise reach on_header first and pass for the server's head.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Keeps libcurl from using signals for time-outs, which does not work well with several threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  auto timeout = request.timeout.value_or(options.request_timeout);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  if (options.keepalive.count() > 0) {
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, whole_seconds(options.keepalive));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, whole_seconds(options.keepalive));
  }
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, whole_seconds(options.idle_timeout));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  // The callbacks get a raw pointer; the driver's active_ map keeps the Transfer alive while they
  // can run.
  curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());

  if (request.method == HttpMethod::Post) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    if (request.body) {
      t->request_body = std::move(*request.body);
    } else {
      append("Content-Type:");  // libcurl would announce a form
    }
    // libcurl does not copy these bytes, so request_body must stay unchanged until the transfer
    // ends. The explicit size lets a body contain zero bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request_body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request_body.size()));
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  // Set last, once the list is complete. libcurl keeps only the pointer, so the Transfer frees the
  // list after the handle.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);
  return t;
}

}  // namespace sv::engine::detail
