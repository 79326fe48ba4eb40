// What the program adds to a streamed answer: the time from the fake
// provider writing a piece to its "delta" event being posted on the page's
// channel (loopback TCP, libcurl, the event-stream reader, the chunk decoder
// and ai_run), over 1000 pieces sent 2 ms apart; and the time from invoking
// ai_run to the "done" of an answer found in the result cache.
//
//   build/release/bench/bench_sse_delta_latency

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "config/context.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "fakes/fake_http_server.hpp"
#include "platform/memory/memory_desktop.hpp"
#include "platform/memory/memory_shell.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Measures latency by carrying the send time inside the data: the fake provider writes the current
// time as each piece's text, and the channel notes when the resulting event arrives. Both stamps
// come from one steady clock in one process, so they can be subtracted directly. The first ai_run
// streams from the provider and must finish before the second part, which repeats the same request
// under new ids to time cached answers.
int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Notes when each message reaches it.
class TimingChannel final : public sv::platform::Channel {
 public:
  sv::Status send(std::string json_text) override {
    // Read before taking the lock, so time spent waiting for it is not counted.
    const int64_t at = now_ns();
    std::lock_guard lock(mu_);
    messages_.emplace_back(at, std::move(json_text));
    cv_.notify_all();
    return sv::ok();
  }
  // Looks through all messages kept so far, so one that arrived before the call counts too. It
  // searches the raw JSON text and therefore needs the form "kind":"done" without spaces. False
  // means the timeout passed.
  bool wait_for_kind(const std::string& kind, std::chrono::seconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] {
      return std::any_of(messages_.begin(), messages_.end(), [&](const auto& m) {
        return m.second.find("\"kind\":\"" + kind + "\"") != std::string::npos;
      });
    });
  }
  // Returns a copy, so the caller can walk it without holding the lock.
  std::vector<std::pair<int64_t, std::string>> messages() {
    std::lock_guard lock(mu_);
    return messages_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<int64_t, std::string>> messages_;
};

// Runs ai_run as the page would, with `channel` as its onEvent.
void invoke_ai_run(sv::core::App& app, const std::shared_ptr<TimingChannel>& channel, uint32_t id) {
  sv::platform::Invocation inv;
  inv.command = "ai_run";
  inv.window = "main";
  inv.args = {{"task", "translate"}, {"text", "Hello world"}, {"sourceLang", "en"},
              {"targetLang", "vi"},  {"requestId", id},       {"onEvent", {{"__sv_channel", 1}}}};
  inv.reply = sv::platform::Responder([](bool, std::string) {});
  // The lambda shares ownership of the channel and hands it out whatever channel id the arguments
  // name.
  inv.open_channel = [channel](const sv::Json&) -> sv::Result<std::shared_ptr<sv::platform::Channel>> {
    return std::shared_ptr<sv::platform::Channel>(channel);
  };
  sv::app::command_table().dispatch(app, inv);
}

void report(const char* what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  // Rounds the position down: with 1000 samples, p95 is index 949 (0.95 * 999 = 949.05). Needs at
  // least one sample.
  auto at = [&](double q) { return us[static_cast<size_t>(q * static_cast<double>(us.size() - 1))]; };
  std::printf("%s: n=%zu median %.0f us, p95 %.0f us, max %.0f us\n", what, us.size(), at(0.5), at(0.95),
              us.back());
}

}  // namespace

int main() {
  constexpr int kPieces = 1000;
  sv::fakes::FakeHttpServer provider;
  sv::fakes::Reply stream;
  stream.content_type = "text/event-stream";
  stream.streamed = true;
  // One entry more than kPieces, for the closing [DONE]; make_piece supplies the texts.
  stream.pieces.assign(kPieces + 1, sv::fakes::Piece{"", 2ms});
  stream.make_piece = [](size_t i) -> std::string {
    if (i == kPieces) return "data: [DONE]\n\n";
    // The semicolon ends the number, so if pieces were joined, as in "123;456;", parsing would
    // stop at the first stamp.
    return "data: {\"choices\":[{\"index\":0,\"delta\":{\"content\":\"" + std::to_string(now_ns()) +
           ";\"},\"finish_reason\":null}]}\n\n";
  };
  provider.on("POST", "/v1/chat/completions", stream);

  // A writable array, because mkdtemp replaces the X's in place.
  char dir_pattern[] = "/tmp/sv-bench-XXXXXX";
  if (!::mkdtemp(dir_pattern)) return 1;
  const std::filesystem::path dir = dir_pattern;

  // The shell, desktop and runtime are declared before the app that uses them, so they are
  // destroyed after it.
  sv::platform::memory::MemoryShell shell;
  sv::platform::memory::MemoryDesktop desk;
  sv::Runtime runtime{4};
  sv::core::App app(shell, desk.desktop(), runtime);
  shell.script_data_dir(dir / "com.sorvane.app");
  if (!shell.build(sv::config::builtin_context(), sv::app::make_shell_callbacks(app)).ok()) return 1;
  (void)desk.credentials.write("api-key-openai", "k");
  {
    auto& state = app.state();
    // Held only for this block, so it is released before ai_run is invoked.
    std::lock_guard lock(state.settings_mu);
    state.settings.ai = {sv::engine::AiMode::Personal, sv::engine::Provider::OpenAi, "",
                         provider.url() + "/v1"};
  }

  auto channel = std::make_shared<TimingChannel>();
  invoke_ai_run(app, channel, 1);
  // 1001 pieces 2 ms apart take about 2 s, so 60 s is reached only when something is stuck.
  if (!channel->wait_for_kind("done", 60s)) {
    std::fprintf(stderr, "the stream did not finish\n");
    return 1;
  }
  std::vector<double> added;
  for (const auto& [at, message] : channel->messages()) {
    auto event = sv::parse_json_strict(message);
    if (!event.ok() || (*event)["kind"] != "delta") continue;
    const int64_t sent = std::stoll((*event)["text"].get<std::string>());
    added.push_back(static_cast<double>(at - sent) / 1000.0);
  }
  report("server write to delta on the channel", added);

  std::vector<double> cached;
  for (uint32_t id = 2; id < 202; ++id) {
    // A new channel each time, so an earlier run's "done" cannot end this wait.
    auto again = std::make_shared<TimingChannel>();
    const int64_t start = now_ns();
    invoke_ai_run(app, again, id);
    if (!again->wait_for_kind("done", 10s)) return 1;
    // Uses the last message's arrival time, relying on "done" being the final one.
    cached.push_back(static_cast<double>(again->messages().back().first - start) / 1000.0);
  }
  report("cached answer, invoke to done", cached);

  std::error_code ec;
  // With an error code, a failed cleanup does not throw.
  std::filesystem::remove_all(dir, ec);
  return 0;
}
