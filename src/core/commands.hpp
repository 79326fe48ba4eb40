#pragma once
// The command table and the way commands run. A synchronous command runs on
// the loop thread and answers before the dispatcher returns; an asynchronous
// one's handler is called by the dispatcher too, and the coroutine it returns
// runs detached on the run time. Either way the
// invocation is answered exactly once: an exception or a handler that drops
// its reply is answered with an error.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/runtime.hpp"
#include "platform/bridge.hpp"

namespace sv::core {

class App;

using SyncCommand = std::function<void(App& app, platform::Invocation& inv)>;
using AsyncCommand = std::function<asio::awaitable<void>(App& app, platform::Invocation inv)>;

enum class RunMode { Sync, Async };

class CommandTable {
 public:
  void add_sync(std::string name, SyncCommand handler);
  void add_async(std::string name, AsyncCommand handler);

  // How the named command runs; none when the table has no such command.
  std::optional<RunMode> run_mode(std::string_view name) const;

  // The dispatcher: exact name match; false when the name is not in the
  // table (the shell answers then).
  bool dispatch(App& app, platform::Invocation& inv) const;

 private:
  struct Entry {
    SyncCommand sync;
    AsyncCommand async;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

// Reads the arguments of one invocation. Every failure is the shell's
// invalid-argument error naming the key and the command; `fail` answers the
// invocation with it.
class Args {
 public:
  explicit Args(const platform::Invocation& inv);

  Result<std::string> string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<uint32_t> u32(std::string_view key) const;
  Result<int64_t> i64(std::string_view key) const;
  // The member itself (for records decoded by their own readers).
  Result<const Json*> value(std::string_view key) const;
  Result<std::shared_ptr<platform::Channel>> channel(std::string_view key) const;

  // An error for `key` in the shell's form.
  std::string error(std::string_view key, std::string_view detail) const;

 private:
  const platform::Invocation& inv_;
};

// Answers `inv` with the invalid-argument error text and returns false when
// `r` failed; true otherwise.
template <class T>
bool arg_ok(platform::Invocation& inv, const Result<T>& r) {
  if (r.ok()) return true;
  inv.reply.reject_text(r.error());
  return false;
}

}  // namespace sv::core
