// The history commands invoked by name with the arguments the page sends,
// and the recording of results, on the application built on the memory back
// end with a real database file.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "ai/result_history.hpp"
#include "app/history_commands.hpp"
#include "support/app_harness.hpp"
#include "support/log_capture.hpp"

namespace sv::app {

using core::default_prefs;
using core::Prefs;
namespace {

using engine::Task;

// Runs the whole application for each test. Rows go in through `record`, which calls the same
// function directly that stores results, and come back through the `history_list` command, so both
// ends are covered.
struct HistoryCommands : ::testing::Test {
  sv::testing::AppHarness h;
  void SetUp() override { ASSERT_TRUE(h.start().ok()); }

  // Target, task and model are fixed; rows differ only in input, output and source.
  void record(std::string_view input, std::string_view output, std::string_view source = "en") {
    ai::record_history(h.state(), input, source, "vi", Task::Translate, output, "gpt-4o-mini");
  }
  Json list(std::string_view query = "", uint32_t limit = 50) {
    return h.call("history_list", {{"query", query}, {"limit", limit}});
  }
  // Replaces the stored preferences as a whole with the English defaults plus this flag, under the
  // mutex that guards the settings.
  void set_save_history(bool on) {
    std::lock_guard lock(h.state().settings_mu);
    Prefs p = default_prefs("en");
    p.save_history = on;
    h.state().settings.prefs = p;
  }
  // Another program changes the file behind the running one.
  void run_on_file(const char* sql) {
    // A second connection to the same file; the application's own connection stays open meanwhile.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((h.data_dir / "history.sqlite3").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
};

TEST_F(HistoryCommands, ResultsAreListedNewestFirstAndCleared) {
  record("one", "một", "auto");
  // Gives the two rows different times, so that newest first has one clear result.
  h.desk.clock.advance(std::chrono::milliseconds(5));
  record("two", "hai");

  Json rows = list();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["input"], "two");
  // The older row was recorded with the source "auto", which is listed as null.
  EXPECT_EQ(rows[1]["source"], nullptr);
  // The expected names are not in alphabetical order, so this fixes the order in which the page
  // receives the keys as well as their names.
  std::vector<std::string> keys;
  for (auto& [k, v] : rows[0].items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "created_at", "task", "source", "target", "input", "output",
                                            "model"}));

  EXPECT_EQ(h.call("history_delete", {{"id", rows[0]["id"]}}), nullptr);
  // Deleting an id that does not exist is no error and removes nothing: one of the two rows is
  // left after both calls.
  EXPECT_EQ(h.call("history_delete", {{"id", 999}}), nullptr);
  EXPECT_EQ(list().size(), 1u);
  EXPECT_EQ(h.call("history_clear"), nullptr);
  EXPECT_EQ(list(), Json::array());
}

TEST_F(HistoryCommands, RecordsOnlyWhileTheUserKeepsAHistory) {
  // No preferences stored yet: kept.
  record("kept", "x");
  // Switching off affects only what is recorded from now on: "kept" stays listed, and switching on
  // again does not bring "dropped" back.
  set_save_history(false);
  record("dropped", "y");
  set_save_history(true);
  record("kept too", "z");
  Json rows = list();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["input"], "kept too");
  EXPECT_EQ(rows[1]["input"], "kept");
}

TEST_F(HistoryCommands, ArgumentsOfTheWrongTypeAreRefused) {
  struct Case {
    const char* command;
    Json args;
    const char* key;
  };
  // `limit` must fit a u32, so 4294967296 (2^32) is one too many; `id` must fit an i64, so
  // 9223372036854775808 (2^63) is one too many. A missing `query` is refused like one of the wrong
  // type.
  const Case cases[] = {
      {"history_list", {{"query", ""}, {"limit", -1}}, "limit"},
      {"history_list", {{"query", ""}, {"limit", 2.5}}, "limit"},
      {"history_list", {{"query", ""}, {"limit", 4294967296}}, "limit"},
      {"history_list", {{"limit", 5}}, "query"},
      {"history_list", {{"query", 5}, {"limit", 5}}, "query"},
      {"history_delete", {{"id", 1.5}}, "id"},
      {"history_delete", {{"id", "1"}}, "id"},
      {"history_delete", {{"id", 9223372036854775808u}}, "id"},
  };
  // A row that must survive: the count of 1 at the end shows that no refused delete removed it.
  record("stays", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const std::string e = h.fail(c.command, c.args);
    EXPECT_NE(e.find(std::string("`") + c.key + "`"), std::string::npos) << e;
    EXPECT_NE(e.find(c.command), std::string::npos) << e;
  }
  EXPECT_EQ(list().size(), 1u);
}

// A failing list reports SQLite's message to the page. A failing store has no page to answer, so
// it leaves one log line, which must contain neither the input nor the output.
TEST_F(HistoryCommands, DatabaseErrorsAnswerTheirTextAndStoresFailQuietly) {
  sv::testing::LogCapture log;
  run_on_file("DROP TABLE history");
  EXPECT_NE(h.fail("history_list", {{"query", ""}, {"limit", 5}}).find("no such table"), std::string::npos);

  record("secret request text", "its result");
  auto lines = log.starting_with("Không ghi được lịch sử: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("secret request text"), std::string::npos);
  EXPECT_EQ(lines[0].find("its result"), std::string::npos);
}

TEST_F(HistoryCommands, StatusTellsWhetherResultsAreKept) {
  EXPECT_EQ(h.call("history_status"), (Json{{"kept", true}, {"reason", nullptr}, {"detail", nullptr}}));
  sv::testing::LogCapture log;
  run_on_file("DROP TABLE history");
  // The status turns only after a write has been tried, so a row is recorded before each further
  // query. The failed write gives "not_written" with SQLite's message.
  record("a", "b");
  EXPECT_EQ(h.call("history_status"),
            (Json{{"kept", false}, {"reason", "not_written"}, {"detail", "no such table: history"}}));
  run_on_file(
      "CREATE TABLE history (id INTEGER PRIMARY KEY, created_at INTEGER NOT NULL, task TEXT NOT NULL,"
      " source TEXT, target TEXT NOT NULL, input TEXT NOT NULL, output TEXT NOT NULL,"
      " model TEXT NOT NULL DEFAULT '');"
      "CREATE UNIQUE INDEX history_key ON history(task, target, input);");
  // With the table back, one successful write is enough to report the history as kept again,
  // without a restart.
  record("a", "b");
  EXPECT_EQ(h.call("history_status")["kept"], true);
}

// Does not use the fixture, because the obstacle must be in place before the application starts. A
// named pipe takes the path of the database file; starting still succeeds, and the status explains
// why nothing is kept.
TEST(HistoryStatusCommand, InMemoryStandInIsNotKept) {
  sv::testing::AppHarness h;
  std::filesystem::create_directories(h.data_dir);
  ASSERT_EQ(::mkfifo((h.data_dir / "history.sqlite3").c_str(), 0600), 0);
  sv::testing::LogCapture log;
  ASSERT_TRUE(h.start().ok());
  EXPECT_EQ(
      h.call("history_status"),
      (Json{{"kept", false}, {"reason", "not_opened"}, {"detail", "history.sqlite3 is not a regular file"}}));
}

}  // namespace
}  // namespace sv::app
