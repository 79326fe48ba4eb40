/*
 * Exercises settings.json on a real disk, in temporary folders. Saving goes through
 * settings.json.tmp and a rename, so a failed or killed save leaves the earlier record or the new
 * one, whole. Loading hands back a record in every case tried: defaults for a missing file,
 * defaults plus a copy in settings.json.bad for text that does not decode, and defaults plus a
 * reason for a path that is not a regular file. The tests read the folder itself to confirm what
 * was written, kept aside or left alone.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "support/kill_rounds.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace sv::core {

namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A record with many fields filled in, used where a lost or mixed-up field has to show in a
// comparison.
Settings full_record() {
  Settings s;
  s.ui_locale = "fr";
  Prefs p = default_prefs("vi");
  p.source_lang = "en";
  p.font_size = 14;
  p.theme = Theme::Dark;
  p.recent_targets = {"vi", "ja"};
  p.bubble_style = BubbleStyle::Icon;
  // Tab, quotes, a control byte and a non-ASCII letter all need to survive the JSON escaping. The
  // space after \x01 ends the hex escape.
  p.bubble_excluded = {"code", "tab\there \"quoted\" \x01 đ"};
  s.prefs = p;
  s.onboarding_done = true;
  s.ai.mode = engine::AiMode::Personal;
  s.ai.provider = engine::Provider::Gemini;
  s.ai.model = "gemini-2.5-pro";
  s.ai.base_url = "http://127.0.0.1:8080/v1";
  s.show_in_dock = true;
  return s;
}

// Masks off the file type bits, so the result compares directly with a mode such as 0600. The
// struct starts zeroed, so a failed stat yields 0.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST(SettingsFile, MissingFileGivesTheDefaultRecord) {
  TempDir dir;
  EXPECT_EQ(load_settings(dir.path()), Settings{});
  // An absent file is not a damaged one, so nothing is set aside.
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.bad"));
}

TEST(SettingsFile, RoundTripKeepsEveryField) {
  TempDir dir;
  const Settings s = full_record();
  ASSERT_TRUE(save_settings(dir.path(), s).ok());
  EXPECT_EQ(load_settings(dir.path()), s);
}

TEST(SettingsFile, DefaultRecordIsWrittenIndentedInFieldOrder) {
  TempDir dir;
  ASSERT_TRUE(save_settings(dir.path(), Settings{}).ok());
  // The exact bytes matter: two-space indent, unset optionals written as null, and no newline
  // after the last brace.
  EXPECT_EQ(read_file(dir / "settings.json"),
            "{\n"
            "  \"ui_locale\": null,\n"
            "  \"prefs\": null,\n"
            "  \"onboarding_done\": false,\n"
            "  \"ai\": {\n"
            "    \"mode\": \"cloud\",\n"
            "    \"provider\": \"openai\",\n"
            "    \"model\": \"\",\n"
            "    \"base_url\": null\n"
            "  },\n"
            "  \"show_in_dock\": false\n"
            "}");
}

TEST(SettingsFile, PrefsListsAreIndentedAndEscaped) {
  Settings s;
  s.ui_locale = "vi";
  s.prefs = default_prefs("vi");
  s.prefs->bubble_excluded = {"a\"b\\c\x1f", "đ"};
  const std::string text = encode_settings(s);
  EXPECT_NE(text.find("    \"recent_targets\": [],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    \"bubble_excluded\": [\n"
                      "      \"a\\\"b\\\\c\\u001f\",\n"
                      "      \"đ\"\n"
                      "    ]\n"
                      "  },\n"),
            std::string::npos)
      << text;
}

TEST(SettingsFile, UndecodableFilesGiveDefaultsAndAreKeptAside) {
  const std::string good = R"({"ui_locale":"vi","onboarding_done":true})";
  // Leaves both the prefs object and the outer one open, so a case must end in two braces.
  // onboarding_done is true ahead of the fault, so a half-decoded record would differ from the
  // defaults.
  const std::string prefs_head =
      R"({"onboarding_done":true,"prefs":{"source_lang":"auto","target_lang":"vi",)";
  // Repeated keys are refused at the top level and inside prefs, as are a byte order mark and
  // anything after the closing brace. Null is refused for onboarding_done and ai, though ui_locale
  // and prefs accept it.
  const std::string bad[] = {
      "not json",
      R"({"ui_locale":"vi","onboarding_done":tr)",
      "\xEF\xBB\xBF" + good,
      good + good,
      good + " x",
      R"({"onboarding_done":true,"onboarding_done":false})",
      prefs_head + R"("font_size":16,"font_size":17}})",
      R"({"onboarding_done":"yes"})",
      R"({"onboarding_done":null})",
      R"({"show_in_dock":0})",
      R"({"ui_locale":7})",
      prefs_head + R"("font_size":300}})",
      prefs_head + R"("font_size":16.5}})",
      R"({"onboarding_done":true,"prefs":{"source_lang":"auto","target_lang":"vi"}})",
      R"({"onboarding_done":true,"ai":{"mode":"Cloud"}})",
      R"({"onboarding_done":true,"ai":null})",
      "[]",
      "",
  };
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    TempDir dir;
    // Made anew for each text, so the count below covers a single load.
    testing::LogCapture log;
    write_file(dir / "settings.json", text);
    EXPECT_EQ(load_settings(dir.path()), Settings{});
    // The copy holds the original bytes, so the user's text can still be recovered after the
    // defaults take over.
    EXPECT_EQ(read_file(dir / "settings.json.bad"), text);
    EXPECT_EQ(mode_of(dir / "settings.json.bad"), 0600u);
    EXPECT_EQ(log.lines().size(), 1u);
  }
}

TEST(SettingsFile, ToleratedVariations) {
  struct Case {
    const char* text;
    Settings expected;
  };
  Settings fr;
  fr.ui_locale = "fr";
  Settings done;
  done.onboarding_done = true;
  // Surrounding whitespace, null optionals and unknown keys decode normally, so no .bad copy may
  // appear.
  const Case cases[] = {
      {"{}", Settings{}},
      {" \n{ }\n\t", Settings{}},
      {R"({"ui_locale":null,"prefs":null})", Settings{}},
      {R"({"ui_locale":"fr"})", fr},
      {R"({"onboarding_done":true,"window":{"x":[1,2]},"zoom":null})", done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    write_file(dir / "settings.json", c.text);
    EXPECT_EQ(load_settings(dir.path()), c.expected);
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.bad"));
  }
}

TEST(SettingsFile, UnknownKeyIsDroppedByTheNextSave) {
  TempDir dir;
  write_file(dir / "settings.json", R"({"ui_locale":"fr","zoom":2})");
  // Settings has no place for zoom, so the key is lost on loading and the save cannot bring it
  // back.
  Settings s = load_settings(dir.path());
  ASSERT_TRUE(save_settings(dir.path(), s).ok());
  const std::string text = read_file(dir / "settings.json");
  EXPECT_EQ(text.find("zoom"), std::string::npos);
  EXPECT_NE(text.find("\"ui_locale\": \"fr\""), std::string::npos);
}

TEST(SettingsFile, FailedSaveLeavesTheOldFileWhole) {
  TempDir dir;
  ASSERT_TRUE(save_settings(dir.path(), full_record()).ok());
  const std::string before = read_file(dir / "settings.json");
  // A folder in the way: root may write read-only files, not into a folder.
  std::filesystem::create_directory(dir / "settings.json.tmp");
  auto saved = save_settings(dir.path(), Settings{});
  ASSERT_FALSE(saved.ok());
  // The error gives the file's name and the system's reason, without the path of the folder.
  EXPECT_EQ(saved.error(), "settings.json.tmp: Is a directory");
  EXPECT_EQ(read_file(dir / "settings.json"), before);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "settings.json.tmp"));  // not ours: left alone
}

// A save that fails after its temporary file was written removes it.
TEST(SettingsFile, FailedRenameLeavesNoTemporaryFile) {
  TempDir dir;
  // The temporary file can be written here, but a file cannot be renamed over a folder, so the
  // failure comes at the last step.
  std::filesystem::create_directories(dir / "settings.json" / "inside");
  auto saved = save_settings(dir.path(), full_record());
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "settings.json: Is a directory");
  EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.tmp"));
}

// A file that is there but cannot be read (here: not a regular file; mode
// 000 for a user other than root in the end-to-end tests) gives the
// defaults, says so once, and is never written over nor copied aside.
TEST(SettingsFile, UnreadableFileIsLeftAlone) {
  for (const char* kind : {"fifo", "folder"}) {
    SCOPED_TRACE(kind);
    TempDir dir;
    const auto path = dir / "settings.json";
    // An ordinary open of a fifo for reading waits for a writer, so a loader that did this before
    // checking the file type would hang here.
    if (std::string_view(kind) == "fifo")
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      std::filesystem::create_directory(path);
    sv::testing::LogCapture log;
    LoadedSettings loaded = read_settings_file(dir.path());
    EXPECT_EQ(loaded.settings, Settings{});
    ASSERT_TRUE(loaded.unreadable.has_value());
    EXPECT_EQ(*loaded.unreadable, "not a regular file");
    // Compares the whole log, so a second message would fail as well. The text in parentheses is
    // the same reason that unreadable holds.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Không đọc được settings.json (not a regular file); Sorvane "
                                       "dùng thiết lập mặc định và không ghi đè tệp này"});
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.json.bad"));
  }
  TempDir dir;
  // A missing file gives no reason, which keeps a first start apart from a file that must not be
  // written over.
  EXPECT_FALSE(read_settings_file(dir.path()).unreadable.has_value());
}

TEST(SettingsFile, DataFolderAndFileAreTheUsersAlone) {
  TempDir dir;
  // Neither folder exists yet, so the save has to create both.
  const auto data = dir / "share" / "com.sorvane.app";
  ASSERT_TRUE(save_settings(data, Settings{}).ok());
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "settings.json"), 0600u);
  EXPECT_FALSE(std::filesystem::exists(data / "settings.json.tmp"));
}

// A save killed at any moment leaves the old or the new record, whole.
TEST(SettingsFile, KillDuringSaveLeavesOneWholeRecord) {
  TempDir dir;
  Settings a = full_record();
  Settings b;
  b.ui_locale = "vi";
  b.prefs = default_prefs("vi");
  // At least 20,000 bytes of names, so this record is far longer than the other and a mix of the
  // two could not pass for either.
  b.prefs->bubble_excluded.assign(200, std::string(100, 'x'));
  // Must come before the first child: it might be killed before finishing any save, and the file
  // is expected to exist in round 0.
  ASSERT_TRUE(save_settings(dir.path(), a).ok());

  // A fixed seed repeats the same delays on each run, though how far the child gets in that time
  // still varies.
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  const int rounds = sv::testing::kill_rounds(60);
  for (int round = 0; round < rounds; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child loops until it is killed, so it does not return into gtest or remove the
      // temporary folder. It starts with b, then alternates.
      for (int i = 0;; ++i) (void)save_settings(dir.path(), i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(child, SIGKILL);
    // Waiting for the child to be gone means that no save is still running when the file is read.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "settings.json")) << "round " << round;
    // Decoded directly, because load_settings would turn a broken file into defaults and hide the
    // reason.
    auto left = decode_settings(read_file(dir / "settings.json"));
    ASSERT_TRUE(left.ok()) << "round " << round << ": " << left.error();
    EXPECT_TRUE(*left == a || *left == b) << "round " << round;
  }
}

}  // namespace
}  // namespace sv::core
