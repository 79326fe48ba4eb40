// The XDG files the program writes for itself: the scheme handler with its
// mimeapps.list default, and the autostart entry.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/xdg_integration.hpp"
#include "support/temp_dir.hpp"

namespace sv::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Each path is compared with the exact text in the file. The quotes are there even for a path that
// needs none, so the result can go straight after Exec= without a look at the path.
TEST(DesktopExec, ArgumentsAreQuotedAndEscaped) {
  struct Case {
    const char* path;
    const char* exec;  // as written in the file
  };
  // Two layers of escaping stack up here. Inside the quotes a dollar sign, backtick, double quote
  // or backslash takes a backslash, and then each backslash is doubled because the value is itself
  // an escaped string. So $HOME becomes \$HOME and then \\$HOME, and a single backslash ends up as
  // four. A percent sign is doubled instead, since a lone one would start a field code such as %u.
  const Case cases[] = {
      {"/usr/bin/sorvane", R"("/usr/bin/sorvane")"},
      {"/home/a b/sorvane", R"("/home/a b/sorvane")"},
      {"/opt/100%/sorvane", R"("/opt/100%%/sorvane")"},
      {"/opt/$HOME/`x`/sorvane", R"("/opt/\\$HOME/\\`x\\`/sorvane")"},
      {"/opt/say \"hi\"/sorvane", R"("/opt/say \\"hi\\"/sorvane")"},
      {"/opt/back\\slash/sorvane", R"("/opt/back\\\\slash/sorvane")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktop_exec_argument(c.path), c.exec);
  }
}

// One DesktopEntryText feeds both entries. The handler's Exec line ends in %u to receive the link,
// while the autostart line ends at the closing quote.
TEST(DesktopEntries, SchemeHandlerAndAutostartStartTheExecutable) {
  DesktopEntryText entry = program_entry_text(config::builtin_context(), "/opt/sorvane app/sorvane");
  std::string handler = scheme_handler_entry(entry, "sorvane");
  // The newline at both ends of the searched text makes the match a whole line. Without the last
  // one, the autostart check below would also pass for an Exec line with something after the path.
  EXPECT_NE(handler.find("\nExec=\"/opt/sorvane app/sorvane\" %u\n"), std::string::npos) << handler;
  EXPECT_NE(handler.find("\nMimeType=x-scheme-handler/sorvane;\n"), std::string::npos) << handler;
  EXPECT_TRUE(handler.starts_with("[Desktop Entry]\n"));
  std::string autostart = autostart_entry(entry);
  // No extra arguments: a start at sign-in is a start by hand.
  EXPECT_NE(autostart.find("\nExec=\"/opt/sorvane app/sorvane\"\n"), std::string::npos) << autostart;
  EXPECT_TRUE(autostart_entry_enabled(autostart));

  // The tooltip, in both languages, points at the tray, never at a menu bar.
  for (const std::string& text : {handler, autostart}) {
    EXPECT_NE(text.find("\nName=Sorvane\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nComment=Translate any text with one shortcut, from the system tray\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("\nComment[vi]=Dịch nhanh mọi đoạn chữ chỉ với một phím tắt, ngay từ khay hệ thống\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("menu"), std::string::npos) << text;
  }
}

TEST(DesktopEntries, MimeappsKeepsEveryOtherLine) {
  struct Case {
    const char* name;
    const char* before;
    const char* after;
  };
  // The key counts only inside [Default Applications] and only under its full name. A missing
  // group is added at the end after a blank line, or without one when the text is empty. An
  // existing key is replaced where it stands. Otherwise the new line goes right before the next
  // group header, which in the third case puts it after the blank line that closed the group.
  const Case cases[] = {
      {"empty", "", "[Default Applications]\nx-scheme-handler/sorvane=com.sorvane.app.desktop\n"},
      {"other groups only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/sorvane=com.sorvane.app.desktop\n"},
      {"appended to the group",
       "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=eog.desktop;\n",
       "[Default "
       "Applications]\ntext/html=firefox.desktop\n\nx-scheme-handler/sorvane=com.sorvane.app.desktop\n"
       "[Added Associations]\nimage/png=eog.desktop;\n"},
      {"replaced in place",
       "# mine\n[Default Applications]\nx-scheme-handler/sorvane=old.desktop\ntext/html=firefox.desktop\n",
       "# mine\n[Default Applications]\nx-scheme-handler/sorvane=com.sorvane.app.desktop\n"
       "text/html=firefox.desktop\n"},
      {"another group's key stays",
       "[Added Associations]\nx-scheme-handler/sorvane=other.desktop;\n[Default Applications]\n",
       "[Added Associations]\nx-scheme-handler/sorvane=other.desktop;\n[Default Applications]\n"
       "x-scheme-handler/sorvane=com.sorvane.app.desktop\n"},
      {"a longer key is not ours", "[Default Applications]\nx-scheme-handler/sorvanex=a.desktop\n",
       "[Default Applications]\nx-scheme-handler/sorvanex=a.desktop\n"
       "x-scheme-handler/sorvane=com.sorvane.app.desktop\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(with_default_application(c.before, "x-scheme-handler/sorvane", "com.sorvane.app.desktop"),
              c.after);
  }
}

TEST(DesktopEntries, AutostartSwitchesThatTurnItOff) {
  struct Case {
    const char* text;
    bool enabled;
  };
  // A switch counts in the [Desktop Entry] group only, so Hidden=true under [Desktop Action x]
  // leaves the entry on. No switch at all means on, and spaces around the equals sign make no
  // difference.
  const Case cases[] = {
      {"[Desktop Entry]\nExec=sorvane\n", true},
      {"[Desktop Entry]\nExec=sorvane\nHidden=true\n", false},
      {"[Desktop Entry]\nExec=sorvane\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n", false},
      {"[Desktop Entry]\nExec=sorvane\n[Desktop Action x]\nHidden=true\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(autostart_entry_enabled(c.text), c.enabled);
  }
}

TEST(XdgFiles, AutostartReadsBackWhatWasSet) {
  testing::TempDir dir;
  fs::path file = dir / "config" / "autostart" / "sorvane.desktop";
  XdgAutostart autostart(file, DesktopEntryText{"Sorvane", "/usr/bin/sorvane"});
  // value_or gets the opposite of the expected answer, so a failed read fails the check rather
  // than looking like the right state.
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  EXPECT_TRUE(autostart.disable().ok()) << "turning off what was never on is no error";
  ASSERT_TRUE(autostart.enable().ok());
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
  ASSERT_TRUE(autostart.disable().ok());
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  EXPECT_FALSE(fs::exists(file));

  // Turned off by the desktop's own settings: the entry stays, but is off.
  write_file(file, "[Desktop Entry]\nExec=\"/usr/bin/sorvane\"\nHidden=true\n");
  EXPECT_EQ(autostart.is_enabled().value_or(true), false);
  // The file exists at this point, so enable has to undo Hidden=true in it; seeing the file and
  // returning early would leave the entry off.
  ASSERT_TRUE(autostart.enable().ok());
  EXPECT_EQ(autostart.is_enabled().value_or(false), true);
}

TEST(XdgFiles, AutostartFailureIsReported) {
  testing::TempDir dir;
  fs::create_directories(dir / "blocked");
  // A regular file in the folder's place makes creating the entry fail for any user, root
  // included, which a read-only folder would not.
  write_file(dir / "blocked" / "autostart", "a file where the folder should be");
  XdgAutostart autostart(dir / "blocked" / "autostart" / "sorvane.desktop",
                         DesktopEntryText{"Sorvane", "/x"});
  auto enabled = autostart.enable();
  EXPECT_FALSE(enabled.ok());
}

TEST(XdgFiles, SchemeRegistrationWritesOnlyOurEntries) {
  testing::TempDir dir;
  SchemeRegistration where{dir / "data" / "applications", dir / "config" / "mimeapps.list",
                           "com.sorvane.app.desktop", "sorvane"};
  DesktopEntryText entry{"Sorvane", "/usr/bin/sorvane"};
  // Only the folder of mimeapps.list is made here; the registration has to create
  // data/applications by itself.
  fs::create_directories(where.mimeapps_file.parent_path());
  write_file(where.mimeapps_file, "[Default Applications]\ntext/html=firefox.desktop\n");
  ASSERT_TRUE(register_scheme_handler(where, entry).ok());
  EXPECT_EQ(read_file(where.mimeapps_file),
            "[Default "
            "Applications]\ntext/html=firefox.desktop\nx-scheme-handler/sorvane=com.sorvane.app.desktop\n");
  EXPECT_EQ(read_file(where.applications_dir / "com.sorvane.app.desktop"),
            scheme_handler_entry(entry, "sorvane"));

  // Unchanged files are not rewritten.
  struct stat before {
  }, after{};
  // A file written anew and renamed into place gets another inode, so an equal number means the
  // second call left the existing file where it was.
  ASSERT_EQ(stat(where.mimeapps_file.c_str(), &before), 0);
  ASSERT_TRUE(register_scheme_handler(where, entry).ok());
  ASSERT_EQ(stat(where.mimeapps_file.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);

  // A moved executable updates the entry.
  entry.executable = "/opt/sorvane/sorvane";
  // Only the executable differs from the last call, so an entry file that merely exists is no
  // reason to skip the write.
  ASSERT_TRUE(register_scheme_handler(where, entry).ok());
  EXPECT_NE(
      read_file(where.applications_dir / "com.sorvane.app.desktop").find("Exec=\"/opt/sorvane/sorvane\" %u"),
      std::string::npos);
}

}  // namespace
}  // namespace sv::platform::linux_desktop
