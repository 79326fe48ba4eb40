/*
 * Runs a libcurl multi handle on one thread and carries out the commands that other threads queue.
 * push() adds a command under the mutex and wakes the poll; run() swaps the queue out, applies it
 * in order, lets libcurl move data and then gathers completed transfers. active_ keeps running
 * transfers alive and is used by that thread alone, so it has no lock. Once stopping, whatever is
 * queued, running or pushed later is finished as cancelled.
 */
#include "engine/http_driver.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "engine/http_transfer.hpp"

namespace sv::engine::detail {

namespace {

HttpError shut_down() { return {HttpErrorKind::Cancelled, "the HTTP client has shut down"}; }

HttpError describe(const Transfer& t, CURLcode code) {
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

void complete(Transfer& t, CURLcode code) {
  if (code == CURLE_OK) {
    std::unique_lock lock(t.mu);
    // A result of CURLE_OK does not prove that a head was recorded, and a sender still waiting for
    // one needs an error to report.
    if (t.head_done) {
      // finish() locks the same mutex, which is not recursive.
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

}  // namespace

Result<std::shared_ptr<Driver>> Driver::start() {
  CURLM* multi = curl_multi_init();
  if (!multi) return err("libcurl could not create a multi handle");
  auto driver = std::shared_ptr<Driver>(new Driver(multi));
  try {
    // The thread gets a raw pointer, because a shared one would keep the driver alive from inside
    // its own loop. The destructor joins the thread before the object goes away.
    driver->thread_ = std::thread([raw = driver.get()] { raw->run(); });
  } catch (const std::exception& e) {
    return err(std::string("could not start the HTTP thread: ") + e.what());
  }
  return driver;
}

Driver::~Driver() {
  stop();
  curl_multi_cleanup(multi_);
}

void Driver::stop() {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    stopping_ = true;
  }
  // Without this the thread could sleep in curl_multi_poll for up to a second before it sees the
  // flag.
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
}

void Driver::push(Command c) {
  bool queued = false;
  {
    std::lock_guard lock(mu_);
    // Tested under the lock that guards the queue, so a command is either queued in time for the
    // final drain in run() or finished below; no waiter is left asleep.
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

void Driver::run() {
  for (;;) {
    std::vector<Command> commands;
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
      commands.swap(commands_);
    }
    for (auto& c : commands) apply(c);
    int running = 0;
    curl_multi_perform(multi_, &running);
    collect_done();
    long wait_ms = -1;
    curl_multi_timeout(multi_, &wait_ms);
    // A negative value means libcurl has no timer set. So -1 and 5000 both become 1000, while 200
    // stays.
    if (wait_ms < 0 || wait_ms > 1000) wait_ms = 1000;
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(wait_ms), nullptr);
  }
  std::vector<Command> left;
  {
    std::lock_guard lock(mu_);
    left.swap(commands_);
  }
  for (auto& c : left) c.transfer->finish(shut_down());
  for (auto& [easy, t] : active_) {
    curl_multi_remove_handle(multi_, easy);
    t->finish(shut_down());
  }
  active_.clear();
}

void Driver::apply(Command& c) {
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
      // Nothing is erased when the transfer has already completed; finish() then changes nothing
      // and the first outcome stands.
      if (active_.erase(t.easy) > 0) {
        // Removing an unfinished transfer closes its connection.
        curl_multi_remove_handle(multi_, t.easy);
      }
      t.finish(cancelled());
      break;
    case Op::Resume:
      // The transfer may have ended between the reader's request and this point, and then there is
      // nothing to unpause.
      if (active_.count(t.easy) > 0) curl_easy_pause(t.easy, CURLPAUSE_CONT);
      break;
  }
}

void Driver::collect_done() {
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Both fields are copied out first, because the message is no longer valid after
    // curl_multi_remove_handle.
    CURL* easy = msg->easy_handle;
    CURLcode code = msg->data.result;
    auto it = active_.find(easy);
    if (it == active_.end()) continue;
    // Taking the pointer over keeps the transfer alive after the erase, which may drop the last
    // other reference.
    std::shared_ptr<Transfer> t = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    complete(*t, code);
  }
}

}  // namespace sv::engine::detail
