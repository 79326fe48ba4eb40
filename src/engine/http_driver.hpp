#pragma once
// The thread that drives one client's libcurl multi handle. Other threads
// hand it transfers to start, cancel or resume; it alone touches the multi
// handle. Private to the HTTP client.

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

#include "base/result.hpp"
#include "engine/http_request.hpp"

namespace sv::engine::detail {

struct Transfer;

class Driver {
 public:
  static Result<std::shared_ptr<Driver>> start();
  ~Driver();

  void add(std::shared_ptr<Transfer> t) { push({Op::Add, std::move(t)}); }
  void cancel(std::shared_ptr<Transfer> t) { push({Op::Cancel, std::move(t)}); }
  void resume(std::shared_ptr<Transfer> t) { push({Op::Resume, std::move(t)}); }

  // Ends every transfer still running (Cancelled) and joins the thread.
  void stop();

 private:
  enum class Op { Add, Cancel, Resume };
  struct Command {
    Op op;
    std::shared_ptr<Transfer> transfer;
  };

  explicit Driver(CURLM* multi) : multi_(multi) {}

  void push(Command c);
  void run();
  void apply(Command& c);
  void collect_done();

  CURLM* multi_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Command> commands_;
  bool stopping_ = false;
  std::unordered_map<CURL*, std::shared_ptr<Transfer>> active_;  // the curl thread's
};

}  // namespace sv::engine::detail
