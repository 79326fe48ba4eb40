#include "ai/ai_run.hpp"

#include <exception>
#include <utility>
#include <variant>

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include "ai/result_history.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"
#include "engine/ai_request.hpp"
#include "engine/cloud_client.hpp"
#include "engine/language_detect.hpp"
#include "engine/prompts.hpp"
#include "engine/provider_request.hpp"
#include "engine/result_cache.hpp"

namespace sv::ai {

using core::App;
using core::AppState;
using core::arg_ok;
using core::Args;
using engine::AiMode;
using engine::AiSettings;
using engine::AppError;
using engine::build_system_prompt;
using engine::CacheEntry;
using engine::CacheKey;
using engine::CancelSignal;
using engine::cloud_stream;
using engine::delta_event;
using engine::detect_source_language;
using engine::done_event;
using engine::effective_target;
using engine::error_event_json;
using engine::ErrorCode;
using engine::load_provider_config;
using engine::parse_task;
using engine::PromptRequest;
using engine::Prompts;
using engine::send_event;
using engine::started_event;
using engine::stream_provider_answer;
using engine::Task;
using engine::validate_request;

namespace {

using namespace asio::experimental::awaitable_operators;

struct RunArgs {
  std::string task;
  std::string text;
  std::string source;
  std::string target;
  uint32_t request_id = 0;
  std::shared_ptr<platform::Channel> channel;
  std::string window;
};

// Once the request is cancelled nothing more reaches its window, even a
// piece that was on its way while ai_cancel ran.
class CancellableChannel final : public platform::Channel {
 public:
  CancellableChannel(std::shared_ptr<platform::Channel> channel,
                     std::shared_ptr<CancelSignal::Receiver> cancel)
      : channel_(std::move(channel)), cancel_(std::move(cancel)) {}
  Status send(std::string json_text) override {
    if (cancel_->fired) return err("request cancelled");
    return channel_->send(std::move(json_text));
  }

 private:
  std::shared_ptr<platform::Channel> channel_;
  std::shared_ptr<CancelSignal::Receiver> cancel_;
};

struct Work {
  Task task;
  PromptRequest request;
  AiSettings ai;
  std::string output;
};

// The personal mode: the user's provider, key and model. Succeeds with the
// model name.
asio::awaitable<Result<std::string, AppError>> personal_work(App& app, Work& w, platform::Channel& channel) {
  auto config = load_provider_config(*app.desktop().credentials, w.ai);
  if (!config) co_return err(std::move(config).error());
  Prompts prompts = build_system_prompt(w.task, w.request);
  auto read =
      co_await stream_provider_answer(*app.state().provider_http, *config, prompts,
                                      {app.options().anthropic_retry_delay}, [&](const std::string& piece) {
                                        w.output += piece;
                                        send_event(channel, delta_event(piece));
                                      });
  if (!read) co_return err(std::move(read).error());
  co_return config->model;
}

// The cloud mode: the Sorvane service streams the answer into `w.output`,
// sending each piece on `channel`, and names the model at the end.
asio::awaitable<Result<std::string, AppError>> cloud_work(App& app, Work& w, platform::Channel& channel) {
  co_return co_await cloud_stream(*app.state().cloud, w.request, w.task, [&](std::string_view piece) {
    w.output += piece;
    send_event(channel, delta_event(piece));
  });
}

asio::awaitable<Result<std::string, AppError>> run_work(App& app, Work& w, platform::Channel& channel) {
  try {
    if (w.ai.mode == AiMode::Personal) co_return co_await personal_work(app, w, channel);
    co_return co_await cloud_work(app, w, channel);
  } catch (const std::exception& e) {
    co_return err(AppError{ErrorCode::Internal, e.what()});
  }
}

asio::awaitable<void> wait_fired(std::shared_ptr<CancelSignal::Receiver> cancel) {
  bool lost = false;  // the work ended first
  while (!lost && !cancel->fired) lost = co_await cancel->wakeup.wait();
  co_return;
}

// Registers the request under (window, id), replacing and so cancelling an
// earlier one registered there.
std::shared_ptr<CancelSignal::Receiver> register_request(AppState& state, const RunArgs& a) {
  auto signal = std::make_shared<CancelSignal>();
  auto receiver = signal->receiver();
  std::shared_ptr<CancelSignal> replaced;
  {
    std::lock_guard lock(state.running_mu);
    auto& slot = state.running[{a.window, a.request_id}];
    replaced = std::exchange(slot, std::move(signal));
  }
  return receiver;  // `replaced` fires as it goes, outside the lock
}

// Removes the entry only while it is still this request's: a newer request
// under the same id keeps running.
void unregister_request(AppState& state, const RunArgs& a,
                        const std::shared_ptr<CancelSignal::Receiver>& mine) {
  std::shared_ptr<CancelSignal> own;
  {
    std::lock_guard lock(state.running_mu);
    auto it = state.running.find({a.window, a.request_id});
    if (it != state.running.end() && it->second->receiver() == mine) {
      it->second->retire();
      own = std::move(it->second);
      state.running.erase(it);
    }
  }
}

// The request from its arguments to its last event; it was registered when
// ai_run was invoked.
asio::awaitable<void> serve_request(App& app, const RunArgs& a,
                                    const std::shared_ptr<CancelSignal::Receiver>& cancel) {
  AppState& state = app.state();
  // Nothing of a cancelled request reaches its window, its first event
  // included: a request cancelled before it got here never starts.
  CancellableChannel channel(a.channel, cancel);
  if (cancel->fired) co_return;
  auto task = parse_task(a.task);
  if (!task) {
    send_event(channel, error_event_json({ErrorCode::UnknownTask, a.task}));
    co_return;
  }
  const std::string locale = state.locale_copy();
  std::optional<std::string> detected;
  std::string source = a.source;
  if (a.source == "auto") {
    detected = detect_source_language(a.text);
    if (detected) source = *detected;
  }
  const std::string target = effective_target(detected, a.target, locale);
  send_event(channel, started_event(detected, target));

  Work w{*task, PromptRequest{a.text, target, source, std::nullopt}, state.settings_copy().ai, {}};
  if (auto invalid = validate_request(a.text, source, target)) {
    send_event(channel, error_event_json(*invalid));
    co_return;
  }

  CacheKey key{*task, a.text, source, target};
  std::optional<CacheEntry> hit;
  {
    std::lock_guard lock(state.cache_mu);
    hit = state.cache->get(key);
  }
  if (hit) {
    if (cancel->fired) co_return;
    record_history(state, a.text, source, target, *task, hit->output, hit->model);
    send_event(channel, delta_event(hit->output));
    send_event(channel, done_event(hit->model, true));
    co_return;
  }

  if (cancel->fired) co_return;
  auto outcome = co_await (wait_fired(cancel) || run_work(app, w, channel));
  if (outcome.index() == 0 || cancel->fired) co_return;

  auto& result = std::get<1>(outcome);
  if (!result) {
    send_event(channel, error_event_json(result.error()));
    co_return;
  }
  record_history(state, a.text, source, target, *task, w.output, *result);
  {
    std::lock_guard lock(state.cache_mu);
    state.cache->put(std::move(key), CacheEntry{w.output, *result});
  }
  send_event(channel, done_event(*result, false));
}

asio::awaitable<void> run_request(App& app, RunArgs a, std::shared_ptr<CancelSignal::Receiver> cancel) {
  co_await serve_request(app, a, cancel);
  unregister_request(app.state(), a, cancel);
}

// The request's own strand keeps its events in order and lets the cancel
// race end the work between two of them, never in the middle of one.
asio::awaitable<void> run_registered(App& app, platform::Invocation inv, RunArgs a,
                                     std::shared_ptr<CancelSignal::Receiver> cancel) {
  auto strand = asio::make_strand(app.runtime().executor());
  co_await asio::co_spawn(strand, run_request(app, std::move(a), std::move(cancel)), asio::use_awaitable);
  // The invocation settles when the request has ended.
  inv.reply.resolve_null();
}

asio::awaitable<void> answered() { co_return; }

Result<RunArgs> read_run_args(const platform::Invocation& inv) {
  Args args(inv);
  RunArgs a;
  SV_TRY_ASSIGN(a.task, args.string("task"));
  SV_TRY_ASSIGN(a.text, args.string("text"));
  SV_TRY_ASSIGN(a.source, args.string("sourceLang"));
  SV_TRY_ASSIGN(a.target, args.string("targetLang"));
  SV_TRY_ASSIGN(a.request_id, args.u32("requestId"));
  SV_TRY_ASSIGN(a.channel, args.channel("onEvent"));
  a.window = inv.window;
  return a;
}

}  // namespace

// Not a coroutine: the dispatcher calls it on the loop thread, so the request
// is registered before the next command (an ai_cancel sent at once, or a newer
// request under the same id) is dispatched.
asio::awaitable<void> ai_run(App& app, platform::Invocation inv) {
  auto args = read_run_args(inv);
  if (!arg_ok(inv, args)) return answered();
  auto cancel = register_request(app.state(), *args);
  return run_registered(app, std::move(inv), std::move(*args), std::move(cancel));
}

void ai_cancel(App& app, platform::Invocation& inv) {
  auto id = Args(inv).u32("requestId");
  if (!arg_ok(inv, id)) return;
  std::shared_ptr<CancelSignal> signal;
  {
    AppState& state = app.state();
    std::lock_guard lock(state.running_mu);
    auto it = state.running.find({inv.window, *id});
    if (it != state.running.end()) {
      signal = std::move(it->second);
      state.running.erase(it);
    }
  }
  if (signal) signal->send();
  inv.reply.resolve_null();
}

}  // namespace sv::ai
