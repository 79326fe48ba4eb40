/*
 * Carries out HTTP requests with libcurl on one background thread and hands the replies to
 * coroutines. send() checks the request, builds a Transfer and queues it to the Engine, whose
 * thread drives libcurl; on_header and on_body store the head and the body bytes in the Transfer
 * and wake the reader. The reader takes the bytes with next_chunk() or read_body(). Reader and
 * curl thread share the Transfer under its own mutex, while adding, cancelling and resuming go
 * through the Engine's command queue, so that a multi handle in use is touched by one thread,
 * apart from wakeups.
 */
#include "providers/http_client.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <curl/curl.h>

#include "base/text.hpp"
#include "providers/wakeup.hpp"

namespace sv::providers {

namespace detail {

static HttpError cancelled() { return {HttpErrorKind::Cancelled, "request cancelled"}; }

// One request and its reply, held jointly by the reader and the engine. The fields above `mu` are
// filled in before the transfer is queued; those below it change while both sides look on, so they
// are guarded. Once queued, `easy` is the curl thread's to use until the transfer has left the
// multi handle.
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
  // Body bytes received and not yet read; next_chunk() takes them all at once.
  std::string pending;
  // Set by on_body when it refuses data. Whoever clears it must also queue a Resume, or the
  // transfer stays stalled.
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
    // Freed after the easy handle, which keeps a pointer to this list rather than a copy.
    curl_slist_free_all(header_list);
  }

  // Wakes the reader; `lock` holds `mu` and is released.
  void wake(std::unique_lock<std::mutex>& lock) {
    // Unlocked first, so that a reader woken at once does not run into a held mutex.
    lock.unlock();
    wakeup.notify();
  }

  // Records how the transfer ended; no error means the body is complete. The first outcome stands:
  // a cancel that arrives after normal completion changes nothing.
  void finish(std::optional<HttpError> e) {
    std::unique_lock lock(mu);
    if (finished) return;
    finished = true;
    error = std::move(e);
    wake(lock);
  }
};

// Owns the multi handle and its thread. Other threads only queue commands and wake the poll;
// `active_` and the attached easy handles are left to run() and what it calls, which is why
// `active_` needs no lock.
class Engine {
 public:
  static Result<std::shared_ptr<Engine>> start() {
    CURLM* multi = curl_multi_init();
    if (!multi) return err("libcurl could not create a multi handle");
    auto engine = std::shared_ptr<Engine>(new Engine(multi));
    try {
      // The thread gets a raw pointer: a shared one would keep the engine alive from its own
      // thread, and the destructor that stops the thread would not run.
      engine->thread_ = std::thread([raw = engine.get()] { raw->run(); });
    } catch (const std::exception& e) {
      return err(std::string("could not start the HTTP thread: ") + e.what());
    }
    return engine;
  }

  ~Engine() {
    // Joins the thread before the multi handle goes; by then run() has detached every active
    // transfer.
    stop();
    curl_multi_cleanup(multi_);
  }

  void add(std::shared_ptr<Transfer> t) { push({Op::Add, std::move(t)}); }
  void cancel(std::shared_ptr<Transfer> t) { push({Op::Cancel, std::move(t)}); }
  void resume(std::shared_ptr<Transfer> t) { push({Op::Resume, std::move(t)}); }

  void stop() {
    {
      std::lock_guard lock(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  enum class Op { Add, Cancel, Resume };
  struct Command {
    Op op;
    std::shared_ptr<Transfer> transfer;
  };

  explicit Engine(CURLM* multi) : multi_(multi) {}

  static HttpError shut_down() { return {HttpErrorKind::Cancelled, "the HTTP client has shut down"}; }

  // After stop() has begun nobody would apply a new command, so its transfer is finished here
  // instead and the reader does not wait for ever. The flag and the queue share `mu_`, so a
  // command is either seen by run() or refused.
  void push(Command c) {
    bool queued = false;
    {
      std::lock_guard lock(mu_);
      if (!stopping_) {
        commands_.push_back(c);
        queued = true;
      }
    }
    if (queued) {
      curl_multi_wakeup(multi_);
    } else {
      c.transfer->finish(shut_down());
    }
  }

  void run() {
    for (;;) {
      std::vector<Command> commands;
      {
        std::lock_guard lock(mu_);
        if (stopping_) break;
        // Takes the whole batch, so commands are applied without `mu_` and callers can go on
        // queueing meanwhile.
        commands.swap(commands_);
      }
      for (auto& c : commands) apply(c);
      int running = 0;
      curl_multi_perform(multi_, &running);
      collect_done();
      long wait_ms = -1;
      curl_multi_timeout(multi_, &wait_ms);
      // libcurl gives -1 when it has no timer, which becomes 1000 ms, as does 5000; 20 stays 20.
      // New commands need not wait that long, as curl_multi_wakeup ends the poll early, even when
      // it is called just before the poll starts.
      if (wait_ms < 0 || wait_ms > 1000) wait_ms = 1000;
      curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait_ms), nullptr);
    }
    // Commands queued after the last swap but before `stopping_` was set; their readers must still
    // get an answer.
    std::vector<Command> left;
    {
      std::lock_guard lock(mu_);
      left.swap(commands_);
    }
    for (auto& c : left) c.transfer->finish(shut_down());
    for (auto& [easy, t] : active_) {
      // Detached before active_.clear(), which may drop the last reference and with it clean up
      // the easy handle.
      curl_multi_remove_handle(multi_, easy);
      t->finish(shut_down());
    }
    active_.clear();
  }

  void apply(Command& c) {
    Transfer& t = *c.transfer;
    switch (c.op) {
      case Op::Add:
        if (curl_multi_add_handle(multi_, t.easy) != CURLM_OK) {
          t.finish(HttpError{HttpErrorKind::Transport, "libcurl refused the transfer"});
        } else {
          active_.emplace(t.easy, c.transfer);
        }
        break;
      case Op::Cancel:
        // The transfer may have completed already and so be absent here. Erasing the entry does
        // not destroy it, since the command still holds a reference.
        if (active_.erase(t.easy) > 0) {
          // Removing an unfinished transfer closes its connection.
          curl_multi_remove_handle(multi_, t.easy);
        }
        t.finish(cancelled());
        break;
      case Op::Resume:
        // Lifting the pause can call on_body from inside this call, so `t.mu` must not be held
        // here.
        if (active_.count(t.easy) > 0) curl_easy_pause(t.easy, CURLPAUSE_CONT);
        break;
    }
  }

  void collect_done() {
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* easy = msg->easy_handle;
      // The result is read before the handle is removed, because removal invalidates the message.
      CURLcode code = msg->data.result;
      auto it = active_.find(easy);
      if (it == active_.end()) continue;
      std::shared_ptr<Transfer> t = std::move(it->second);
      active_.erase(it);
      curl_multi_remove_handle(multi_, easy);
      complete(*t, code);
    }
  }

  // Success for libcurl is not enough: without a response head, send() would have no status to
  // return, so that case ends as a transport error.
  static void complete(Transfer& t, CURLcode code) {
    if (code == CURLE_OK) {
      std::unique_lock lock(t.mu);
      if (t.head_done) {
        lock.unlock();
        t.finish(std::nullopt);
        return;
      }
      lock.unlock();
      t.finish(HttpError{HttpErrorKind::Transport, "the server sent no response head"});
      return;
    }
    t.finish(describe(t, code));
  }

  // Sorts libcurl's codes into the kinds callers tell apart; whatever is not listed stays
  // Transport.
  static HttpError describe(const Transfer& t, CURLcode code) {
    HttpErrorKind kind = HttpErrorKind::Transport;
    switch (code) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        kind = HttpErrorKind::Connect;
        break;
      case CURLE_OPERATION_TIMEDOUT:
        kind = HttpErrorKind::Timeout;
        break;
      case CURLE_UNSUPPORTED_PROTOCOL:
      case CURLE_URL_MALFORMAT:
        kind = HttpErrorKind::Refused;
        break;
      default:
        break;
    }
    std::string message = curl_easy_strerror(code);
    std::string_view detail(t.errbuf);
    // curl's own detail is kept unless it repeats the address.
    if (!detail.empty() && detail.find(t.url) == std::string_view::npos) {
      while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.remove_suffix(1);
      message += ": ";
      message += detail;
    }
    return {kind, std::move(message)};
  }

  CURLM* multi_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // the curl thread's
};

}  // namespace detail

using detail::cancelled;
using detail::Transfer;

namespace {

void global_init_once() {
  static std::once_flag once;
  // curl_global_init must not run twice at the same time, so concurrent create() calls wait for
  // the first one.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds capitals to small letters: 'A' (0x41) becomes 'a' (0x61). '[' (0x5B)
  // becomes '{' (0x7B), past 'z', and is not let through.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Line ends are cut at the back only: " text/html \r\n" gives "text/html".
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// libcurl calls this on the curl thread with one header line at a time. Returning less than
// `total` would abort the transfer, so ignored lines are reported as consumed too.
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
    // With a 103 followed by a 200, the blank line after the 103 lands here: its fields are
    // dropped and the reader is not woken until the 200's head is complete.
    if (code >= 100 && code < 200) {
      t.building.clear();  // an interim response; the real head follows
      return total;
    }
    std::unique_lock lock(t.mu);
    t.status = static_cast<uint16_t>(std::clamp<long>(code, 0, 65535));
    // Filled in under the same lock that sets `head_done`, so a reader that sees the flag sees the
    // complete head.
    t.headers = std::move(t.building);
    t.head_done = true;
    t.wake(lock);
    return total;
  }
  if (head.kind == HeadLine::Kind::Status) t.building.clear();
  if (head.kind == HeadLine::Kind::Field) t.building.push_back(std::move(head.field));
  return total;
}

// Stores body bytes for the reader and holds the server back when the reader is slow. A pause
// consumes nothing: libcurl delivers the same bytes again after the resume.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t total = size * count;
  std::unique_lock lock(t.mu);
  // Taking 0 bytes makes libcurl abort the transfer, even before the queued Cancel is applied.
  if (t.cancel_requested) return 0;
  // With a cap of 10 and 8 bytes waiting, 4 more make 12 and pause the transfer. An empty buffer
  // accepts a piece of any size; otherwise one larger than the cap could never get through.
  if (!t.pending.empty() && t.pending.size() + total > t.buffer_cap) {
    t.paused = true;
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
  // With no flags set, libcurl does not guess a missing scheme, so "example.com/x" is an error.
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

// Rounds down but never below 1: 1500 ms gives 1, and so does 400 ms, which would otherwise become
// 0.
long whole_seconds(std::chrono::milliseconds d) {
  return std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(d).count()));
}

// Checks the request and sets up an easy handle for it, not yet attached to the engine. The body
// is moved out of `request`. On an early return the Transfer's destructor frees whatever was built
// so far.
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
  // A name with nothing after the colon removes libcurl's own header, here the "Expect:
  // 100-continue" that could delay a larger POST.
  append("Expect:");

  curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed; the caller gets the 3xx reply itself.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Behind a proxy the tunnel's own reply ("200 Connection established")
  // would otherwise reach on_header first and pass for the server's head.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  auto timeout = request.timeout.value_or(options.request_timeout);
  // Limits the whole transfer, reading the body included, so time spent paused for a slow reader
  // counts as well.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  if (options.keepalive.count() > 0) {
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, whole_seconds(options.keepalive));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, whole_seconds(options.keepalive));
  }
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, whole_seconds(options.idle_timeout));
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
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
    // libcurl does not copy these bytes, so they live in the Transfer. The size is given
    // separately, as a body may contain zero bytes.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->request_body.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request_body.size()));
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  // Set after the last append(), so the list is complete, with the Content-Type line of a POST
  // without a body.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list);
  return t;
}

}  // namespace

bool is_valid_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](char c) { return is_token_char(static_cast<unsigned char>(c)); });
}

// Rejecting CR and LF keeps a value from starting another header line. An empty value passes.
bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b >= 32 && b <= 126) || b == '\t';
  });
}

// The status line is tested before the colon, since its reason text may contain one. Fields split
// at the first colon: "Date: 10:30" gives "Date" and "10:30".
HeadLine read_head_line(std::string_view line) {
  HeadLine head;
  if (line == "\r\n" || line == "\n") {
    head.kind = HeadLine::Kind::End;
  } else if (line.substr(0, 5) == "HTTP/") {
    head.kind = HeadLine::Kind::Status;
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    head.kind = HeadLine::Kind::Field;
    head.field = {std::string(trim_ows(line.substr(0, colon))),
                  std::string(trim_ows(line.substr(colon + 1)))};
  }
  return head;
}

// ---- HttpResponse ----

HttpResponse::HttpResponse(std::shared_ptr<Transfer> transfer, std::shared_ptr<detail::Engine> engine)
    : transfer_(std::move(transfer)), engine_(std::move(engine)) {}
// Leaves the source without a transfer, so its destructor cancels nothing; its other methods,
// cancel() aside, must not be used after that.
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&& other) noexcept {
  if (this != &other) {
    // The transfer being replaced would otherwise run on with no reader.
    cancel();
    transfer_ = std::move(other.transfer_);
    engine_ = std::move(other.engine_);
  }
  return *this;
}
HttpResponse::~HttpResponse() { cancel(); }

// Read without the lock: send() hands out a response only after seeing `head_done` under it, and
// the head does not change after that.
uint16_t HttpResponse::status() const { return transfer_->status; }
const std::vector<HttpHeader>& HttpResponse::headers() const { return transfer_->headers; }

// Returns the first match, ignoring ASCII case. The view points into the transfer's headers and
// lasts no longer than they do.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& h : transfer_->headers) {
    if (text::ascii_iequals(h.name, name)) return std::string_view(h.value);
  }
  return std::nullopt;
}

// May be called repeatedly; only the first call on an unfinished transfer queues a Cancel. Bytes
// still waiting are given up, since next_chunk() tests the flag first.
void HttpResponse::cancel() {
  if (!transfer_) return;
  bool running;
  {
    std::lock_guard lock(transfer_->mu);
    running = !transfer_->finished && !transfer_->cancel_requested;
    transfer_->cancel_requested = true;
  }
  if (running) engine_->cancel(transfer_);
}

// Gives the next body bytes, or an empty optional at the end of the body. Waiting bytes come
// before the outcome, so what arrived ahead of a failure is delivered first and the error on a
// later call.
asio::awaitable<Result<std::optional<std::string>, HttpError>> HttpResponse::next_chunk() {
  for (;;) {
    bool resume = false;
    std::string chunk;
    {
      std::lock_guard lock(transfer_->mu);
      if (transfer_->cancel_requested) co_return err(cancelled());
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
      // Queued after the lock is released. The curl thread applies it, so it cannot overtake the
      // on_body call that is still returning the pause.
      if (resume) engine_->resume(transfer_);
      co_return std::optional<std::string>(std::move(chunk));
    }
    // True means the wait itself was cancelled, so the transfer is stopped too. Otherwise the loop
    // checks the state again, as a wakeup does not say what changed.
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
    // Tested before appending, so `body` never exceeds the cap: with a cap of 10, 8 bytes plus 2
    // are accepted, 8 plus 4 are not.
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
  auto engine = detail::Engine::start();
  if (!engine) return err(std::move(engine).error());
  return std::shared_ptr<HttpClient>(new HttpClient(std::move(options), std::move(*engine)));
}

HttpClient::HttpClient(HttpClientOptions options, std::shared_ptr<detail::Engine> engine)
    : options_(std::move(options)), engine_(std::move(engine)) {}

// Responses may outlive the client and hold the engine, so it is stopped here explicitly; their
// unfinished transfers then end with the shut-down error.
HttpClient::~HttpClient() { engine_->stop(); }

// Returns once the response head is there; the body is still arriving and is read through the
// response.
asio::awaitable<Result<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) {
  auto built = build_transfer(options_, request);
  if (!built) co_return err(std::move(built).error());
  std::shared_ptr<Transfer> t = std::move(*built);
  // The client may be dropped while this runs; the engine stays with the response.
  HttpResponse response(t, engine_);
  // Queued only once `response` exists, so that leaving this coroutine early cancels the transfer
  // through its destructor.
  engine_->add(t);
  for (;;) {
    {
      std::lock_guard lock(t->mu);
      // Tested before `finished`: a short reply may have ended already, and a failure after the
      // head is reported by next_chunk() instead.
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

}  // namespace sv::providers
