/*
 * Tests the history store on real SQLite files in a temporary folder, with a clock set by hand.
 * Most tests open the store through the fixture, record entries and read them back through the
 * store or a separate SQLite connection. Others put something unusable in the file's place, or
 * hold its write lock, and check the fallback to memory, the log and the status. The last one
 * kills a writing process again and again and compares the file with the rows that process had
 * confirmed.
 */
#include "core/history_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "platform/memory/memory_desktop.hpp"
#include "support/kill_rounds.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace sv::core {

namespace {

namespace fs = std::filesystem;
using platform::memory::ManualClock;

// Each test gets a fresh folder, log and clock, but no store until it calls open(), so it can
// prepare the folder first.
class History : public ::testing::Test {
 protected:
  void TearDown() override { store.reset(); }

  // A second call closes the store and opens the same folder again, as a new run of the program
  // would. The ASSERT leaves only this helper, so after a failure the test goes on with a null
  // store.
  void open() {
    store.reset();
    auto opened = open_history(dir, clock);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = std::move(*opened);
  }

  // A second connection, as another program would read the file.
  int64_t column_of_file(const char* sql) {
    sqlite3* db = nullptr;
    // Read-only, so a missing file is an error rather than being created, and the check cannot
    // alter what it measures.
    EXPECT_EQ(sqlite3_open_v2((dir / "history.sqlite3").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    const int64_t v = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
  }

  // The store reads this clock when it records, so a call here dates the rows that follow:
  // at_ms(3000) shows up as created_at 3000.
  void at_ms(int64_t ms) { clock.set_wall(Clock::Wall(std::chrono::milliseconds(ms))); }

  void record(std::string input, std::string output, std::string target = "vi",
              std::optional<std::string> source = "en", std::string task = "translate",
              std::string model = "m") {
    HistoryEntry e;
    e.task = std::move(task);
    e.source = std::move(source);
    e.target = std::move(target);
    e.input = std::move(input);
    e.output = std::move(output);
    e.model = std::move(model);
    ASSERT_TRUE(store->record(e).ok());
  }

  // A failed query is reported and gives an empty list, so callers must check the size before they
  // index.
  std::vector<HistoryEntry> list(std::string_view query = "", uint32_t limit = 500) {
    auto rows = store->list(query, limit);
    EXPECT_TRUE(rows.ok()) << rows.error();
    return rows.ok() ? *rows : std::vector<HistoryEntry>{};
  }

  sv::testing::TempDir root;
  fs::path dir = root / "data";
  sv::testing::LogCapture log;
  ManualClock clock;
  // Declared last and so destroyed first, before the clock and the folder it was opened with.
  std::unique_ptr<HistoryStore> store;
};

// The first and third requests share task, input and target, and become one row although source,
// output and model differ. The second has another target and keeps its own row.
TEST_F(History, RepeatedRequestRefreshesItsRowAndMovesItToTheTop) {
  open();
  at_ms(1000);
  record("hello", "xin chào", "vi", "en", "translate", "m1");
  at_ms(2000);
  record("hello", "hello", "fr");
  at_ms(3000);
  record("hello", "chào bạn", "vi", "de", "translate", "m2");

  auto rows = list();
  ASSERT_EQ(rows.size(), 2u);
  // The id stays while the time moves on, so the list is ordered by time: row 1 now stands above
  // the newer id.
  EXPECT_EQ(rows[0].id, 1);
  EXPECT_EQ(rows[0].created_at, 3000);
  EXPECT_EQ(rows[0].source, "de");
  EXPECT_EQ(rows[0].output, "chào bạn");
  EXPECT_EQ(rows[0].model, "m2");
  EXPECT_EQ(rows[1].target, "fr");
}

TEST_F(History, StoredAsGivenWithAutoAsNull) {
  open();
  record("a", "out  \n", "vi", "auto");
  record("b", " \n\t\u3000");  // blank: not stored
  // An empty source is stored as null, just like "auto".
  record("c", "x", "vi", "");
  auto rows = list();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(
      dump_compact(encode_history_entry(rows[1])),
      R"({"id":1,"created_at":)" + std::to_string(rows[1].created_at) +
          R"(,"task":"translate","source":null,"target":"vi","input":"a","output":"out  \n","model":"m"})");
  EXPECT_EQ(rows[0].source, std::nullopt);
}

TEST_F(History, KeepsTheThousandNewestAndListsAtMostFiveHundred) {
  open();
  // The first two share a millisecond: the one with the smaller id is older.
  at_ms(5000);
  record("t0", "o");
  record("t1", "o");
  for (int i = 2; i <= 1000; ++i) {
    at_ms(5000 + i);
    record("t" + std::to_string(i), "o");
  }
  // Counted in the file itself, as the store lists at most 500. Of the 1001 rows recorded, t0 with
  // id 1 is gone and t1, from the same millisecond, remains.
  EXPECT_EQ(column_of_file("SELECT count(*) FROM history"), 1000);
  EXPECT_EQ(column_of_file("SELECT min(id) FROM history"), 2);

  auto all = store->list("", 100000);
  ASSERT_TRUE(all.ok());
  EXPECT_EQ(all->size(), 500u);
  auto newest = list("", 200);
  ASSERT_EQ(newest.size(), 200u);
  EXPECT_EQ(newest.front().input, "t1000");
  // The 200 newest run from t1000 down to t801.
  EXPECT_EQ(newest.back().input, "t801");
  EXPECT_TRUE(list("", 0).empty());
}

TEST_F(History, QueryMatchesLiterallyInInputOrOutput) {
  open();
  const char* inputs[] = {"50% off", "500 off", "a_b", "axb", "back\\slash", "backslash", "Word", "đường"};
  for (const char* in : inputs) record(in, "-");
  record("other", "needle here");

  struct Case {
    const char* query;
    std::set<std::string> found;
  };
  // As a raw LIKE pattern, "50%" would also find "500 off", and "a_b" would find "axb". The query
  // is trimmed, and case is ignored for ASCII letters only, so "ĐƯỜNG" does not find "đường".
  const std::vector<Case> cases = {
      {"50%", {"50% off"}}, {"a_b", {"a_b"}}, {"\\", {"back\\slash"}}, {"  word \n", {"Word"}},
      {"WORD", {"Word"}},   {"ĐƯỜNG", {}},    {"NEEDLE", {"other"}},   {"%", {"50% off"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    std::set<std::string> found;
    for (auto& r : list(c.query)) found.insert(r.input);
    EXPECT_EQ(found, c.found);
  }
  EXPECT_EQ(list("").size(), std::size(inputs) + 1);
}

TEST_F(History, DeleteAndClear) {
  open();
  record("a", "1");
  record("b", "2");
  // Removing an id that does not exist counts as success.
  EXPECT_TRUE(store->remove(42).ok());
  EXPECT_TRUE(store->remove(1).ok());
  auto rows = list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].input, "b");

  ASSERT_TRUE(store->clear().ok());
  EXPECT_TRUE(list().empty());
  record("c", "3");
  // Clearing also restarts the numbering, so an id kept from before may later name another row.
  EXPECT_EQ(list().at(0).id, 1);
}

TEST_F(History, FileIsPrivateAndKeepsItsRowsAcrossRuns) {
  open();
  record("kept", "yes");
  EXPECT_FALSE(store->in_memory());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir / "history.sqlite3").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  open();
  ASSERT_EQ(list().size(), 1u);
  // Neither opening logged anything; a fallback to memory would have left a line.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(History, FileThatIsNotADatabaseFallsBackToMemory) {
  fs::create_directories(dir);
  // SQLite would take an empty file for a new database, so the file needs content that is not a
  // database header.
  sv::testing::write_file(dir / "history.sqlite3", std::string(4096, 'x'));
  open();
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Không mở được lịch sử: ", 0), 0u) << lines[0];
  EXPECT_TRUE(store->in_memory());
  record("a", "b");
  EXPECT_EQ(list().size(), 1u);

  // The broken file is left as it was.
  EXPECT_EQ(sv::testing::read_file(dir / "history.sqlite3"), std::string(4096, 'x'));
}

// A FIFO (or a folder) in the file's place would block SQLite's open for
// ever: it is refused at once, like a file that cannot be opened.
TEST_F(History, SomethingOtherThanAFileFallsBackToMemoryAtOnce) {
  for (const char* kind : {"fifo", "folder"}) {
    SCOPED_TRACE(kind);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "history.sqlite3";
    if (std::string_view(kind) == "fifo")
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      fs::create_directory(path);
    // The log keeps the lines of the previous kind, so only the growth is compared.
    const size_t before = log.lines().size();
    open();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "Không mở được lịch sử: history.sqlite3 is not a regular file");
    EXPECT_TRUE(store->in_memory());
    const HistoryStatus status = store->status();
    EXPECT_EQ(status.problem, HistoryStatus::Problem::NotOpened);
    EXPECT_EQ(status.detail, "history.sqlite3 is not a regular file");
    record("a", "b");
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(fs::status(path).type(),
              std::string_view(kind) == "fifo" ? fs::file_type::fifo : fs::file_type::directory);
  }
}

// A store that fails shows in the status until one succeeds again.
TEST_F(History, StatusFollowsTheLastStore) {
  open();
  EXPECT_EQ(store->status().problem, HistoryStatus::Problem::None);
  record("a", "1");

  // Another program holds the write lock: the store fails once it has waited.
  store.reset();
  // Waits one millisecond for a lock, so the failure below comes quickly.
  auto opened = open_history(dir, clock, std::chrono::milliseconds(1));
  ASSERT_TRUE(opened.ok());
  store = std::move(*opened);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "history.sqlite3").c_str(), &other), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, without any write of its own.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  HistoryEntry e;
  e.task = "translate";
  e.target = "vi";
  e.input = "b";
  e.output = "2";
  // Called directly, because the fixture's helper insists on success.
  EXPECT_FALSE(store->record(e).ok());
  HistoryStatus status = store->status();
  EXPECT_EQ(status.problem, HistoryStatus::Problem::NotWritten);
  EXPECT_EQ(status.detail, "database is locked");

  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  record("b", "2");
  EXPECT_EQ(store->status().problem, HistoryStatus::Problem::None);
  EXPECT_EQ(list().size(), 2u);
}

// A writer killed at any moment leaves a sound database that holds every row
// the store had acknowledged.
TEST(HistoryKill, KilledWriterLosesNoAcknowledgedRow) {
  sv::testing::TempDir root;
  const fs::path dir = root / "data";
  const int rounds = sv::testing::kill_rounds(20);
  // The fixed seed repeats the same delays in each run, though the row being written at the kill
  // still varies.
  std::mt19937 rng(4242);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  for (int round = 0; round < rounds; ++round) {
    int acks[2];
    ASSERT_EQ(::pipe(acks), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(acks[0]);
      ManualClock clock;
      auto store = open_history(dir, clock);
      // A store in memory would confirm rows that never reach the file, so the child gives up with
      // a code the parent rejects.
      if (!store || (*store)->in_memory()) ::_exit(3);
      // Rows of this round only, fewer than the thousand kept.
      for (int32_t i = 0; i < 900; ++i) {
        HistoryEntry e;
        e.task = "translate";
        e.target = "vi";
        e.input = std::to_string(round) + ":" + std::to_string(i);
        e.output = std::string(200, 'o');
        if (!(*store)->record(e).ok()) ::_exit(4);
        // Sent only after record() succeeded, so a number in the pipe means that its row was
        // acknowledged.
        if (::write(acks[1], &i, sizeof i) != sizeof i) ::_exit(5);
      }
      ::_exit(0);
    }
    ::close(acks[1]);
    // Killed while writing: after its first row, at a moment that varies.
    int32_t acked = -1;
    // Blocks until the first row is confirmed. If the child ends before that, the pipe closes, the
    // read returns 0 and the round fails.
    ASSERT_EQ(::read(acks[0], &acked, sizeof acked), static_cast<ssize_t>(sizeof acked)) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child may also have finished its 900 rows before the signal came; its error codes 3 to 5
    // fail the round.
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "round " << round;
    // Confirmations sent before the kill are still in the pipe. They are read up to its end, which
    // comes because the child's writing end closed when it died.
    for (int32_t i; ::read(acks[0], &i, sizeof i) == sizeof i;) acked = i;
    ::close(acks[0]);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "history.sqlite3").c_str(), &db), SQLITE_OK);
    auto one = [&](const std::string& sql) {
      sqlite3_stmt* s = nullptr;
      EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
      // Copied before the statement is finalized, which frees the text SQLite returned.
      std::string v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      sqlite3_finalize(s);
      return v;
    };
    EXPECT_EQ(one("PRAGMA integrity_check"), "ok") << "round " << round;
    const std::string prefix = std::to_string(round) + ":";
    // Numbers start at 0, so a last confirmation of 41 means 42 rows, or 43 if the kill fell
    // between storing a row and confirming it. The colon keeps round 1 from counting the rows of
    // round 10.
    const int kept = std::stoi(one("SELECT count(*) FROM history WHERE input LIKE '" + prefix + "%'"));
    // Every acknowledged row is there; at most the one in flight beyond them.
    EXPECT_GE(kept, acked + 1) << "round " << round;
    EXPECT_LE(kept, acked + 2) << "round " << round;
    // Empties the table, so the next round's 900 rows stay below the limit of a thousand and none
    // is trimmed.
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM history", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace sv::core
