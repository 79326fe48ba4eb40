// Executable names, display names and the running-application list.

#include <gtest/gtest.h>

#include "capture/running_apps.hpp"
#include "platform/memory/memory_desktop.hpp"

namespace sv::capture {
namespace {

TEST(RunningApps, ExeNameFromPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Program Files\\App\\Editor.EXE", "editor.exe"},
      {"C:/Program Files/App/Editor.EXE", "editor.exe"},
      {"/usr/lib/firefox-esr/firefox-esr (deleted)", "firefox-esr"},
      {"/usr/bin/XTerm", "xterm"},
      {"Bare", "bare"},
      {"/opt/ΟΔΟΣ", "οδος"},  // the final sigma
      {"/opt/\xff"
       "App",
       "\xef\xbf\xbd"
       "app"},  // invalid UTF-8 made valid
      {"/opt/ÉBÈNE.EXE", "ébène.exe"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(exe_name_from_path(path), name) << path;
}

TEST(RunningApps, DisplayName) {
  const std::pair<const char*, const char*> cases[] = {
      {"notepad.exe", "Notepad"},     {"winword.exe", "Winword"},
      {"setup.exe.exe", "Setup"},     {".exe", ""},
      {"ßtool.exe", "SStool"},        {"ébène.exe", "Ébène"},
      {"firefox-esr", "Firefox-esr"}, {"my.exe.app", "My.exe.app"},
  };
  for (const auto& [exe, name] : cases) EXPECT_EQ(running_app_name(exe), name) << exe;
}

TEST(RunningApps, WindowsGiveTheirProcessOncePerVisibleTitledWindow) {
  const std::vector<platform::TopLevelWindow> windows = {
      {1, 30, true, "a"}, {2, 30, true, "b"}, {3, 10, false, "hidden"},
      {4, 20, true, ""},  {5, 30, true, "c"}, {6, 4242, true, "ours"},
  };
  EXPECT_EQ(collect_window_process_ids(windows), (std::vector<uint32_t>{30, 30, 30, 4242}));
}

TEST(RunningApps, ListSkipsTheUnreadableAndOurselvesSortsAndFolds) {
  platform::memory::MemoryDesktop d;
  d.processes.script_own_pid(4242);
  d.processes.script_executable(4242, "/usr/bin/sorvane");
  d.processes.script_executable(7, "/usr/bin/sorvane");  // another copy of us
  d.processes.script_executable(30, "C:\\Windows\\NOTEPAD.EXE");
  d.processes.script_executable(31, "/usr/bin/notepad.exe");
  d.processes.script_executable(12, "/usr/bin/Zed");
  d.processes.script_executable(11, "/usr/bin/zed");
  d.processes.script_executable(50, "/usr/bin/ark");
  d.windows.script_windows({{1, 50, true, "w"},
                            {2, 30, true, "w"},
                            {3, 31, true, "w"},
                            {4, 12, true, "w"},
                            {5, 11, true, "w"},
                            {6, 4242, true, "w"},
                            {7, 7, true, "w"},
                            {8, 99, true, "gone"},
                            {9, 30, true, "second window"}});
  auto apps = list_running_apps(d.windows, d.processes);
  EXPECT_EQ(apps, (std::vector<RunningApp>{{"ark", "Ark"}, {"notepad.exe", "Notepad"}, {"zed", "Zed"}}));
  EXPECT_EQ(dump_compact(running_apps_json({apps[0]})), R"([{"bundle_id":"ark","name":"Ark"}])");
}

}  // namespace
}  // namespace sv::capture
