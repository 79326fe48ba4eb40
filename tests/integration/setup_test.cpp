// Start-up of the whole application on the memory back end.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/event_handlers.hpp"
#include "app/run.hpp"
#include "app/tray_menu.hpp"
#include "support/app_harness.hpp"
#include "support/log_capture.hpp"

namespace sv::app {

using core::AppOptions;
using core::default_excluded_apps;
using core::Settings;
namespace {

using namespace std::chrono_literals;
using platform::memory::MemoryWindow;
using testing::AppHarness;
using testing::LogCapture;

// Starts the whole application on the memory back end, with settings files, environment, languages
// and failures scripted beforehand, and checks what start-up leaves behind: windows, tray,
// shortcuts, spawned threads, shared state and log lines. Scripting has to come before start() or
// run_app(), since both carry out the set-up. Tests that call start() inspect the application
// afterwards, while those that call run_app() check the exit code of the whole run. Tables of
// cases build a new application in each round, so no state passes from one case to the next.
std::vector<std::string> ids(const platform::Menu& menu) {
  std::vector<std::string> out;
  for (const auto& e : menu) out.push_back(e.kind == platform::MenuEntry::Kind::Separator ? "-" : e.id);
  return out;
}

void write_settings(AppHarness& h, std::string_view text) {
  // The tests write before start-up, when the data directory need not exist yet.
  std::filesystem::create_directories(h.data_dir);
  testing::write_file(h.data_dir / "settings.json", text);
}

TEST(Setup, FirstStartOnACleanMachine) {
  AppHarness h;
  // The first language decides: "vi_VN.UTF-8" gives the locale "vi" checked below, without its
  // region and encoding.
  h.desk.system.script_ui_languages({"vi_VN.UTF-8", "en_US.UTF-8"});
  ASSERT_TRUE(h.start().ok());

  for (const char* label : {"popup", "bubble"}) {
    ASSERT_TRUE(h.window(label)) << label;
    EXPECT_FALSE(h.window(label)->visible()) << label;
  }
  auto main = h.window("main");
  ASSERT_TRUE(main);
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"theme system", "show", "unminimize", "focus"}));

  auto tray = h.shell.memory_tray("main-tray");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->spec().tooltip, "Sorvane");
  EXPECT_FALSE(tray->spec().menu_on_left_click);
  EXPECT_EQ(ids(tray->menu()),
            (std::vector<std::string>{"open", "-", "translate-selection", "translate-screen",
                                      "translate-clipboard", "-", "settings", "-", "quit"}));
  EXPECT_EQ(tray->menu().front().label, "Mở Sorvane");
  // Separators take up an index, so entry 2 is "translate-selection": "open" is 0 and the first
  // "-" is 1.
  EXPECT_EQ(tray->menu()[2].accelerator, "Shift+CmdOrCtrl+1");

  ASSERT_TRUE(h.shell.memory_shortcuts());
  EXPECT_EQ(h.shell.memory_shortcuts()->registered(),
            (std::vector<platform::Shortcut>{kTranslateSelectionShortcut, kTranslateScreenShortcut}));
  // The names stand in the order of spawning. Other tests rely on these being exactly three when
  // they skip the start-up threads.
  EXPECT_EQ(h.desk.system.spawned_names(),
            (std::vector<std::string>{"update", "clipboard-watch", "bubble-watch"}));

  auto& state = h.state();
  EXPECT_EQ(state.locale_copy(), "vi");
  EXPECT_EQ(state.settings_copy(), Settings{});
  EXPECT_TRUE(state.double_copy_enabled->load());
  {
    // The bubble's settings have a mutex of their own, held here while several fields are read
    // together.
    std::lock_guard lock(state.bubble.settings_mu);
    EXPECT_TRUE(state.bubble.enabled);
    EXPECT_EQ(state.bubble.delay, std::chrono::milliseconds(150));
    EXPECT_FALSE(state.bubble.icon);
    EXPECT_EQ(state.bubble.excluded, default_excluded_apps());
  }
  EXPECT_TRUE(state.history);
  EXPECT_TRUE(h.shell.memory_deep_links().has_listener());
  EXPECT_TRUE(h.app.pending_update());

  struct stat st {};
  ASSERT_EQ(::stat(h.data_dir.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be 0700, access for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Starting with defaults does not write them to disk.
  EXPECT_FALSE(std::filesystem::exists(h.data_dir / "settings.json"));
}

// The terminals of Linux desktops, as their executables are named, keep the
// bubble away until the user stores a list of their own, which is kept as
// it is, even the identities of another system.
TEST(Setup, DefaultExclusionsAreTheLinuxTerminalsAndAStoredListIsKept) {
  const Json terminals = Json::array({"xterm", "gnome-terminal-server", "konsole", "xfce4-terminal",
                                      "mate-terminal", "lxterminal", "qterminal", "tilix", "alacritty",
                                      "kitty", "wezterm-gui", "foot", "urxvt", "urxvtd", "st", "kgx"});
  // A fragment without braces: each case closes the object itself, so it can add a bubble_excluded
  // member after these fields or leave it out.
  const std::string required = R"("source_lang":"auto","target_lang":"en","font_size":16)";
  struct Case {
    const char* what;
    std::optional<std::string> settings;
    Json excluded;
  };
  // A missing list and an empty one differ: without the member the defaults apply, while a stored
  // [] excludes nothing and must not be filled up with defaults.
  const Case cases[] = {
      {"no settings file", std::nullopt, terminals},
      {"preferences without the list", R"({"prefs":{)" + required + "}}", terminals},
      {"a stored list of another system's identities",
       R"({"prefs":{)" + required + R"(,"bubble_excluded":["com.apple.Terminal","dev.warp.Warp-Stable"]}})",
       Json::array({"com.apple.Terminal", "dev.warp.Warp-Stable"})},
      {"a stored empty list", R"({"prefs":{)" + required + R"(,"bubble_excluded":[]}})", Json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppHarness h;
    if (c.settings) write_settings(h, *c.settings);
    ASSERT_TRUE(h.start().ok());
    // The list is checked twice, as the view gets it from get_prefs and as the bubble's live state
    // holds it, since both must agree.
    EXPECT_EQ(h.call("get_prefs")["bubble_excluded"], c.excluded);
    // Declared after h, so the mutex is released before the application that owns it is destroyed.
    std::lock_guard lock(h.state().bubble.settings_mu);
    EXPECT_EQ(Json(h.state().bubble.excluded), c.excluded);
  }
}

TEST(Setup, LaterStartWithOnboardingDoneStaysHidden) {
  AppHarness h;
  write_settings(
      h, R"({"ui_locale":"en","onboarding_done":true,"prefs":{"source_lang":"auto","target_lang":"ja",)"
         R"("font_size":30,"theme":"dark","double_copy":false,"bubble":false,"bubble_delay":5000,)"
         R"("bubble_style":"icon","bubble_excluded":[]}})");
  // The system language differs from the stored "en", so the locale check below shows that the
  // stored one wins.
  h.desk.system.script_ui_languages({"vi-VN"});
  ASSERT_TRUE(h.start().ok());

  // Setting the theme is the one operation: no "show" or "focus" follows once onboarding is done.
  EXPECT_EQ(h.window("main")->operations(), (std::vector<std::string>{"theme dark"}));
  EXPECT_TRUE(h.shell.memory_tray("main-tray"));
  EXPECT_EQ(h.shell.memory_shortcuts()->registered().size(), 2u);

  auto& state = h.state();
  EXPECT_EQ(state.locale_copy(), "en");
  EXPECT_FALSE(state.double_copy_enabled->load());
  // Taken as stored, without normalising.
  std::lock_guard lock(state.bubble.settings_mu);
  EXPECT_FALSE(state.bubble.enabled);
  EXPECT_EQ(state.bubble.delay, std::chrono::milliseconds(5000));
  EXPECT_TRUE(state.bubble.icon);
  EXPECT_TRUE(state.bubble.excluded.empty());
  EXPECT_EQ(state.settings.prefs->font_size, 30);
}

TEST(Setup, InterfaceLocaleFromTheSystemWhenTheStoredOneIsNotUsable) {
  struct Case {
    const char* settings;
    std::vector<std::string> system;
    const char* locale;
  };
  // "fr" is not a usable locale, so the system's "VI-VN" decides, whatever its case. "pt-BR" or an
  // empty list ends in "en", and a stored "vi" beats the system's "en-US".
  const Case cases[] = {
      {R"({"ui_locale":"fr"})", {"VI-VN"}, "vi"},
      {"{}", {"vi_VN"}, "vi"},
      {"{}", {"pt-BR"}, "en"},
      {"{}", {}, "en"},
      {R"({"ui_locale":"vi"})", {"en-US"}, "vi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    AppHarness h;
    write_settings(h, c.settings);
    h.desk.system.script_ui_languages(c.system);
    ASSERT_TRUE(h.start().ok());
    EXPECT_EQ(h.state().locale_copy(), c.locale);
    // The last entry is "quit"; its label shows that the chosen locale reached the tray as well as
    // the state.
    EXPECT_EQ(h.shell.memory_tray("main-tray")->menu().back().label,
              std::string(c.locale) == "vi" ? "Thoát Sorvane" : "Quit Sorvane");
  }
  // The record keeps what the file held.
  AppHarness h;
  write_settings(h, R"({"ui_locale":"fr"})");
  ASSERT_TRUE(h.start().ok());
  EXPECT_EQ(h.state().settings_copy().ui_locale, "fr");
}

TEST(Setup, CloudAddressFromTheEnvironment) {
  struct Case {
    std::optional<std::string> env;
    const char* expected;
  };
  // All trailing slashes go, two here and one on the built-in address. A value of blanks counts
  // like an unset variable.
  const Case cases[] = {
      {"https://cloud.example.test//", "https://cloud.example.test"},
      {"   ", "https://builtin.example.test"},
      {std::nullopt, "https://builtin.example.test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env.value_or("(unset)"));
    AppOptions options;
    options.builtin_cloud_url = "https://builtin.example.test/";
    AppHarness h(options);
    h.desk.system.script_env("SV_SERVER_URL", c.env);
    ASSERT_TRUE(h.start().ok());
    EXPECT_EQ(h.state().cloud_base_url, c.expected);
  }
}

TEST(Setup, ShortcutHeldByAnotherProgramIsReportedAndStartUpGoesOn) {
  AppHarness h;
  LogCapture log;
  // Has to be scripted before start(), which is when the shortcuts are registered.
  h.shell.script_shortcut_owned_elsewhere(kTranslateSelectionShortcut);
  ASSERT_TRUE(h.start().ok());

  auto lines = log.starting_with("Không đăng ký được phím tắt ⇧⌘1: ");
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(log.lines());
  // Longer than the bare prefix, so a reason follows it, whatever its wording.
  EXPECT_GT(lines[0].size(), std::string("Không đăng ký được phím tắt ⇧⌘1: ").size());
  EXPECT_TRUE(log.starting_with("Không đăng ký được phím tắt ⇧⌘2").empty());
  EXPECT_EQ(h.shell.memory_shortcuts()->registered(),
            (std::vector<platform::Shortcut>{kTranslateScreenShortcut}));
  EXPECT_TRUE(h.app.try_state());
}

TEST(Setup, HistoryThatIsNotADatabaseFallsBackToMemory) {
  AppHarness h;
  LogCapture log;
  std::filesystem::create_directories(h.data_dir);
  // A run of x lacks the header that SQLite expects at the start of a database file, so the
  // history cannot be opened from it.
  testing::write_file(h.data_dir / "history.sqlite3", std::string(4096, 'x'));
  ASSERT_TRUE(h.start().ok());
  EXPECT_EQ(log.starting_with("Không mở được lịch sử: ").size(), 1u);
  // An assertion that ends the test, because the next line dereferences the pointer.
  ASSERT_TRUE(h.state().history);
  EXPECT_TRUE(h.state().history->in_memory());
}

TEST(Setup, FailuresThatStopStartUp) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the lambdas in the table capture nothing and work on
    // the harness passed to them.
    void (*script)(AppHarness&);
  };
  const Case cases[] = {
      {"data directory", [](AppHarness& h) { h.shell.script_data_dir(err("no home folder")); }},
      {"tray", [](AppHarness& h) { h.shell.script_tray_failure("no tray"); }},
      {"shortcut facility", [](AppHarness& h) { h.shell.script_shortcuts_failure("no X display"); }},
      {"watcher thread", [](AppHarness& h) { h.desk.system.script_spawn_failure("no threads"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AppHarness h;
    LogCapture log;
    c.script(h);
    EXPECT_EQ(run_app(h.app), 1);
    auto lines = log.starting_with("không khởi động được Sorvane: ");
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(log.lines());
  }
  AppHarness h;
  LogCapture log;
  h.shell.script_data_dir(err("no home folder"));
  EXPECT_EQ(run_app(h.app), 1);
  // Compares the whole log: one line, made of the prefix and the scripted reason unchanged.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"không khởi động được Sorvane: no home folder"}));
}

TEST(Setup, QuitFromTheTrayEndsTheLoopWithZeroAndLeavesTheClipboardToItsManager) {
  AppHarness h;
  // Posted before the application runs, when there is no tray yet. The task looks the tray up when
  // the loop reaches it, after set-up has created it.
  h.shell.memory_loop().post([&] { h.shell.memory_tray("main-tray")->click_item("quit"); });
  EXPECT_EQ(run_app(h.app), 0);
  // One request to the clipboard manager, with 1000 ms as its time limit.
  EXPECT_EQ(h.desk.clipboard.manager_saves(), (std::vector<std::chrono::milliseconds>{1000ms}));
}

TEST(Setup, ClosingTheMainWindowKeepsTheProgramRunning) {
  AppHarness h;
  ASSERT_TRUE(h.start().ok());
  // The true result means the request was dealt with here: the window is hidden but still exists,
  // so "open" can show it again below.
  EXPECT_TRUE(h.shell.fire_window_event("main", platform::WindowEventKind::CloseRequested));
  EXPECT_FALSE(h.window("main")->visible());
  EXPECT_TRUE(h.shell.memory_tray("main-tray"));
  // No exit code has been set, so the loop has not been told to end.
  EXPECT_FALSE(h.shell.memory_loop().exit_code());
  h.shell.memory_tray("main-tray")->click_item("open");
  EXPECT_TRUE(h.window("main")->visible());
}

TEST(Setup, TrayMenuRebuildBeforeTheStateExistsUsesEnglish) {
  // The update check may finish before setup registers the state.
  AppHarness h;
  platform::ShellCallbacks callbacks;
  callbacks.setup = [&] {
    // Created in Vietnamese on purpose: the English label at the end can then come only from the
    // refresh, which finds no state to take a locale from.
    auto tray = h.shell.create_tray(main_tray_spec(h.app, "vi"));
    if (!tray) return Status(err(tray.error()));
    return refresh_tray_menu(h.app);
  };
  ASSERT_TRUE(h.shell.build(config::builtin_context(), std::move(callbacks)).ok());
  EXPECT_EQ(h.shell.memory_tray("main-tray")->menu().front().label, "Open Sorvane");
}

}  // namespace
}  // namespace sv::app
