#include "core/commands.hpp"

#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "base/log.hpp"
#include "core/app.hpp"

namespace sv::core {

namespace {

std::string failure_text(std::string_view command, std::string_view what) {
  return "command `" + std::string(command) + "` failed: " + std::string(what);
}

// Only the command's name and the exception's own text go to the log: the
// arguments may carry a key.
void report_failure(std::string_view command, std::string_view what) {
  log::line("lệnh " + std::string(command) + " lỗi: " + std::string(what));
}

// The text of the exception being handled; called from a catch block.
std::string current_failure() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

void answer_failure(std::string_view command, const std::string& what, platform::Responder& reply) {
  report_failure(command, what);
  if (reply) reply.reject_text(failure_text(command, what));
}

void run_sync(const SyncCommand& handler, App& app, platform::Invocation& inv) {
  std::optional<std::string> failure;
  try {
    handler(app, inv);
  } catch (...) {
    failure = current_failure();
  }
  if (failure) {
    answer_failure(inv.command, *failure, inv.reply);
  } else if (inv.reply && !inv.reply.answered()) {
    inv.reply.reject_text(platform::kDroppedReply);
  }
}

// Runs an asynchronous command's coroutine; this frame answers the page
// when the coroutine throws.
asio::awaitable<void> run_async(asio::awaitable<void> body, std::string command,
                                std::shared_ptr<platform::Responder> page_reply) {
  std::optional<std::string> failure;
  try {
    co_await std::move(body);
  } catch (...) {
    failure = current_failure();
  }
  if (failure) answer_failure(command, *failure, *page_reply);
}

// The handler is called here, on the loop thread, and only the coroutine it
// returns runs on the run time: what the handler does before its coroutine
// (ai_run registers its request for ai_cancel) is done before the next
// command is dispatched.
void dispatch_async(const AsyncCommand& handler, App& app, platform::Invocation& inv, std::string_view name) {
  // The handler gets a responder of its own that forwards to the page's, so
  // the dispatcher can still answer when the handler throws.
  auto page_reply = std::make_shared<platform::Responder>(std::move(inv.reply));
  inv.reply = platform::Responder([page_reply](bool ok, std::string json) {
    if (ok) {
      page_reply->resolve(std::move(json));
    } else {
      page_reply->reject(std::move(json));
    }
  });
  std::string command = inv.command;
  try {
    app.runtime().spawn(run_async(handler(app, std::move(inv)), command, page_reply), name);
  } catch (...) {
    answer_failure(command, current_failure(), *page_reply);
  }
}

}  // namespace

void CommandTable::add_sync(std::string name, SyncCommand handler) {
  entries_[std::move(name)] = Entry{std::move(handler), {}};
}

void CommandTable::add_async(std::string name, AsyncCommand handler) {
  entries_[std::move(name)] = Entry{{}, std::move(handler)};
}

std::optional<RunMode> CommandTable::run_mode(std::string_view name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  return it->second.async ? RunMode::Async : RunMode::Sync;
}

bool CommandTable::dispatch(App& app, platform::Invocation& inv) const {
  auto it = entries_.find(inv.command);
  if (it == entries_.end()) return false;
  const Entry& entry = it->second;
  if (entry.async) {
    dispatch_async(entry.async, app, inv, it->first);
  } else {
    run_sync(entry.sync, app, inv);
  }
  return true;
}

// ---- arguments ------------------------------------------------------------

Args::Args(const platform::Invocation& inv) : inv_(inv) {}

std::string Args::error(std::string_view key, std::string_view detail) const {
  return platform::invalid_argument_error(inv_.command, key, detail);
}

Result<const Json*> Args::value(std::string_view key) const {
  if (!inv_.args.is_object()) return err(error(key, "missing"));
  auto it = inv_.args.find(key);
  if (it == inv_.args.end()) return err(error(key, "missing"));
  return &*it;
}

Result<std::string> Args::string(std::string_view key) const {
  auto v = value(key);
  if (!v) return err(v.error());
  if (!(*v)->is_string()) return err(error(key, "expected a string"));
  return (*v)->get<std::string>();
}

Result<bool> Args::boolean(std::string_view key) const {
  auto v = value(key);
  if (!v) return err(v.error());
  if (!(*v)->is_boolean()) return err(error(key, "expected a boolean"));
  return (*v)->get<bool>();
}

Result<uint32_t> Args::u32(std::string_view key) const {
  auto v = value(key);
  if (!v) return err(v.error());
  auto n = json_to_unsigned(**v, std::numeric_limits<uint32_t>::max());
  if (!n) return err(error(key, n.error()));
  return static_cast<uint32_t>(*n);
}

Result<int64_t> Args::i64(std::string_view key) const {
  auto v = value(key);
  if (!v) return err(v.error());
  auto n = json_to_integer(**v, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
  if (!n) return err(error(key, n.error()));
  return *n;
}

Result<std::shared_ptr<platform::Channel>> Args::channel(std::string_view key) const {
  auto v = value(key);
  if (!v) return err(v.error());
  if (!inv_.open_channel) return err(error(key, "expected a channel"));
  auto ch = inv_.open_channel(**v);
  if (!ch) return err(error(key, ch.error()));
  return std::move(ch).value();
}

}  // namespace sv::core
