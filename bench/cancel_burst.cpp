// A burst of translations that the user supersedes at once, as a page does
// when 1000 translate links arrive together: every run but the last is
// cancelled right after it was started (ai_run, then ai_cancel of the same
// id). The fake cloud service streams each answer for about a second. Counted
// 1 s and 20 s after the burst: the connections to the service still open,
// the requests it received and the history rows stored. One run per process:
// it leaves at once after printing, without waiting for what is still in
// flight.
//
//   for i in 1 2 3; do build/release/bench/bench_cancel_burst; done

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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
#include "fakes/fake_cloud.hpp"
#include "platform/memory/memory_desktop.hpp"
#include "platform/memory/memory_shell.hpp"

namespace {

using namespace std::chrono_literals;

// The page's channel; the burst's events are not looked at.
class NullChannel final : public sv::platform::Channel {
 public:
  sv::Status send(std::string) override { return sv::ok(); }
};

void invoke(sv::core::App& app, std::string command, sv::Json args) {
  sv::platform::Invocation inv;
  inv.command = std::move(command);
  inv.window = "popup";
  inv.args = std::move(args);
  inv.reply = sv::platform::Responder([](bool, std::string) {});
  inv.open_channel = [](const sv::Json&) -> sv::Result<std::shared_ptr<sv::platform::Channel>> {
    return std::shared_ptr<sv::platform::Channel>(std::make_shared<NullChannel>());
  };
  sv::app::command_table().dispatch(app, inv);
}

struct Counts {
  size_t open = 0;
  size_t requests = 0;
  size_t rows = 0;
};

Counts count(sv::core::App& app, sv::fakes::FakeCloud& cloud) {
  Counts c;
  c.open = cloud.server().open_connections();
  c.requests = cloud.requests("/v1/ai/translate").size();
  auto rows = app.state().history->list("", 100000);
  c.rows = rows.ok() ? rows->size() : 0;
  return c;
}

int one_run() {
  constexpr uint32_t kLinks = 1000;
  sv::fakes::FakeCloud cloud;
  cloud.set_answer(std::vector<std::string>(10, "x"), 100ms);
  cloud.set_daily_limit(1000000);

  char dir_pattern[] = "/tmp/sv-bench-XXXXXX";
  if (!::mkdtemp(dir_pattern)) return 1;
  const std::filesystem::path dir = dir_pattern;
  sv::platform::memory::MemoryShell shell;
  sv::platform::memory::MemoryDesktop desk;
  desk.system.script_env("SV_SERVER_URL", cloud.url());
  sv::Runtime runtime{4};
  sv::core::App app(shell, desk.desktop(), runtime);
  shell.script_data_dir(dir / "com.sorvane.app");
  if (!shell.build(sv::config::builtin_context(), sv::app::make_shell_callbacks(app)).ok()) return 1;

  for (uint32_t id = 1; id <= kLinks; ++id) {
    invoke(app, "ai_run",
           {{"task", "translate"},
            {"text", "link number " + std::to_string(id)},
            {"sourceLang", "en"},
            {"targetLang", "vi"},
            {"requestId", id},
            {"onEvent", {{"__sv_channel", id}}}});
    if (id < kLinks) invoke(app, "ai_cancel", {{"requestId", id}});
  }
  const auto burst = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(burst + 1s);
  const Counts at_1s = count(app, cloud);
  std::this_thread::sleep_until(burst + 20s);
  const Counts at_20s = count(app, cloud);
  std::printf(
      "after 1 s: %zu connections open, %zu requests, %zu rows; "
      "after 20 s: %zu connections open, %zu requests, %zu rows\n",
      at_1s.open, at_1s.requests, at_1s.rows, at_20s.open, at_20s.requests, at_20s.rows);
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  // What is still in flight would outlive the objects above.
  std::_Exit(0);
}

}  // namespace

int main() { return one_run(); }
