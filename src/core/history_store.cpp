/*
 * Stores finished results in an SQLite table, one row per task, target and input, and lists,
 * deletes and clears them. Opening tries the file in the data folder and falls back to a database
 * in memory, keeping the reason for the status call. Each public call that touches the database
 * takes the history lock, fetches a cached prepared statement, binds it, steps it and leaves it
 * reset. Errors travel as SQLite's message text, copied before another call on the connection can
 * replace it.
 */
#include "core/history_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "base/log.hpp"
#include "base/text.hpp"
#include "core/private_files.hpp"

namespace sv::core {

namespace {

constexpr int64_t kKeptRows = 1000;
constexpr uint32_t kMaxListed = 500;

// Runs at every open, so each step must tolerate a database that already has it. The unique index
// is also what the upsert's ON CONFLICT clause refers to; without it that statement would not
// prepare.
constexpr const char* kSchema =
    "PRAGMA journal_mode = WAL;"
    "CREATE TABLE IF NOT EXISTS history ("
    "id INTEGER PRIMARY KEY,"
    "created_at INTEGER NOT NULL,"
    "task TEXT NOT NULL,"
    "source TEXT,"
    "target TEXT NOT NULL,"
    "input TEXT NOT NULL,"
    "output TEXT NOT NULL,"
    "model TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE UNIQUE INDEX IF NOT EXISTS history_key ON history(task, target, input);"
    "CREATE INDEX IF NOT EXISTS history_time ON history(created_at DESC);";

// These values index both kSql and the cached statements, so their order must match the order of
// the SQL texts.
enum Statement { kUpsert, kCutBack, kList, kDelete, kDeleteAll, kStatementCount };

// Storing the same task, target and input again keeps the row's id but renews its time, which
// moves it to the top of the list. The id breaks ties between equal times, so listing and cutting
// back agree on which rows are newest.
constexpr std::array<const char*, kStatementCount> kSql = {
    "INSERT INTO history (created_at, task, source, target, input, output, model) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
    "ON CONFLICT(task, target, input) DO UPDATE SET "
    "created_at = excluded.created_at, source = excluded.source, "
    "output = excluded.output, model = excluded.model",
    "DELETE FROM history WHERE id NOT IN "
    "(SELECT id FROM history ORDER BY created_at DESC, id DESC LIMIT ?1)",
    "SELECT id, created_at, task, source, target, input, output, model FROM history "
    "WHERE input LIKE ?1 ESCAPE '\\' OR output LIKE ?1 ESCAPE '\\' "
    "ORDER BY created_at DESC, id DESC LIMIT ?2",
    "DELETE FROM history WHERE id = ?1",
    "DELETE FROM history",
};

// Leaves a statement ready for its next use, whatever happened to this one.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  // A statement that is not reset stays active and refuses new bindings. Resetting alone keeps the
  // old parameter values, hence the second call.
  ~Use() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  sqlite3_stmt* s_;
};

// SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of like_pattern
// may be passed.
void bind_text(sqlite3_stmt* s, int index, std::string_view text) {
  sqlite3_bind_text64(s, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Makes the query match literally, anywhere in the text: "50%_a" becomes "%50\%\_a%". An empty
// query becomes "%%", which matches every row.
std::string like_pattern(std::string_view query) {
  // Backslashes go first; done later, this would double the ones added before "%" and "_".
  std::string q = text::replace_all(text::trim(query), "\\", "\\\\");
  q = text::replace_all(q, "%", "\\%");
  q = text::replace_all(q, "_", "\\_");
  return "%" + q + "%";
}

class SqliteHistory final : public HistoryStore {
 public:
  // `open_error`: why the file could not be opened, for the in-memory
  // stand-in.
  SqliteHistory(sqlite3* db, Clock& clock, std::optional<std::string> open_error)
      : db_(db), clock_(clock), open_error_(std::move(open_error)) {}
  ~SqliteHistory() override {
    // Statements are finalized before their connection is closed. Slots never prepared are null,
    // which sqlite3_finalize accepts.
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close_v2(db_);
  }

  Status record(const HistoryEntry& e) override {
    // A blank result is skipped and counts as success; an earlier write error stays as it was.
    if (text::is_blank(e.output)) return ok();
    std::lock_guard lock(mu_);
    // The row's time comes from the clock; the entry's own id and created_at are not used.
    const int64_t now = clock_.unix_ms();
    auto stored = execute(kUpsert, [&](sqlite3_stmt* s) {
      sqlite3_bind_int64(s, 1, now);
      bind_text(s, 2, e.task);
      // A missing, empty or "auto" source is stored as NULL and comes back from list as no source.
      if (e.source && !e.source->empty() && *e.source != "auto") {
        bind_text(s, 3, *e.source);
      } else {
        sqlite3_bind_null(s, 3);
      }
      bind_text(s, 4, e.target);
      bind_text(s, 5, e.input);
      bind_text(s, 6, e.output);
      bind_text(s, 7, e.model);
    });
    // The history view tells the user while results are not being kept.
    if (!stored) {
      write_error_ = stored.error();
      return stored;
    }
    // Cleared before the cut-back, so a failure there reaches the caller but does not appear in
    // status.
    write_error_.reset();
    // Separate from the store: a failed cut-back keeps the stored row.
    return execute(kCutBack, [](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, kKeptRows); });
  }

  Result<std::vector<HistoryEntry>> list(std::string_view query, uint32_t limit) override {
    std::lock_guard lock(mu_);
    auto s = statement(kList);
    if (!s) return err(std::move(s).error());
    Use use(*s);
    bind_text(*s, 1, like_pattern(query));
    // A limit of 2000 becomes 500, and 0 returns no rows.
    sqlite3_bind_int64(*s, 2, std::min(limit, kMaxListed));
    std::vector<HistoryEntry> rows;
    for (;;) {
      const int rc = sqlite3_step(*s);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) return err(message());
      // One row with an unexpected column type fails the whole listing.
      auto row = read_row(*s);
      if (!row) return err(std::move(row).error());
      rows.push_back(std::move(*row));
    }
    return rows;
  }

  Status remove(int64_t id) override {
    std::lock_guard lock(mu_);
    // An id that is not in the table deletes nothing and still succeeds.
    return execute(kDelete, [id](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, id); });
  }

  Status clear() override {
    std::lock_guard lock(mu_);
    // The DELETE is finished and reset when execute returns, as VACUUM cannot run beside an active
    // statement. If VACUUM then fails, the caller gets an error although the rows are gone.
    SV_TRY(execute(kDeleteAll, [](sqlite3_stmt*) {}));
    // Gives the freed pages back to the file system.
    if (sqlite3_exec(db_, "VACUUM;", nullptr, nullptr, nullptr) != SQLITE_OK) return err(message());
    return ok();
  }

  // Needs no lock, since open_error_ is set by the constructor and not changed later.
  bool in_memory() const override { return open_error_.has_value(); }

  HistoryStatus status() override {
    std::lock_guard lock(mu_);
    if (open_error_) return {HistoryStatus::Problem::NotOpened, *open_error_};
    if (write_error_) return {HistoryStatus::Problem::NotWritten, *write_error_};
    // SQLite may open a write-protected file read-only without an error, so this finds the problem
    // before a store has failed.
    if (sqlite3_db_readonly(db_, "main") == 1)
      return {HistoryStatus::Problem::NotWritten, "history.sqlite3 can only be read"};
    return {};
  }

 private:
  std::string message() const { return sqlite3_errmsg(db_); }

  // Statements are prepared on first use and kept: a database left with an
  // older table still opens, and only the statements it cannot serve fail.
  Result<sqlite3_stmt*> statement(Statement which) {
    // A reference to the cache slot, so a successful prepare fills the cache directly. After a
    // failure the slot is null and the next call tries again.
    sqlite3_stmt*& s = statements_[which];
    if (!s && sqlite3_prepare_v3(db_, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
      s = nullptr;
      return err(message());
    }
    return s;
  }

  // Runs a statement that returns no rows, with the parameters `bind` sets.
  template <class Bind>
  Status execute(Statement which, Bind bind) {
    auto s = statement(which);
    if (!s) return err(std::move(s).error());
    Use use(*s);
    bind(*s);
    // The message is copied into the result before the Use destructor resets the statement.
    if (sqlite3_step(*s) != SQLITE_DONE) return err(message());
    return ok();
  }

  static Result<std::string> text_column(sqlite3_stmt* s, int i) {
    // The type is checked before the value is read, because sqlite3_column_text would convert a
    // number to text instead of failing.
    if (sqlite3_column_type(s, i) != SQLITE_TEXT) {
      return err(std::string("history row: column `") + sqlite3_column_name(s, i) + "` is not text");
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    // The byte count is asked for after the text, so it belongs to the UTF-8 form, and embedded
    // zero bytes are kept.
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i)));
  }

  static Result<int64_t> integer_column(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) != SQLITE_INTEGER) {
      return err(std::string("history row: column `") + sqlite3_column_name(s, i) + "` is not an integer");
    }
    return static_cast<int64_t>(sqlite3_column_int64(s, i));
  }

  // Column numbers follow the SELECT list of kList; a change there must be repeated here.
  static Result<HistoryEntry> read_row(sqlite3_stmt* s) {
    HistoryEntry e;
    auto id = integer_column(s, 0);
    if (!id) return err(std::move(id).error());
    e.id = *id;
    auto created = integer_column(s, 1);
    if (!created) return err(std::move(created).error());
    e.created_at = *created;
    std::array<std::string*, 5> texts = {&e.task, &e.target, &e.input, &e.output, &e.model};
    // Pairs with texts by position: target, at index 1, is read from column 4. Column 3, the
    // source, is left out because it alone may be NULL.
    std::array<int, 5> columns = {2, 4, 5, 6, 7};
    for (size_t k = 0; k < texts.size(); ++k) {
      auto t = text_column(s, columns[k]);
      if (!t) return err(std::move(t).error());
      *texts[k] = std::move(*t);
    }
    if (sqlite3_column_type(s, 3) != SQLITE_NULL) {
      auto source = text_column(s, 3);
      if (!source) return err(std::move(source).error());
      e.source = std::move(*source);
    }
    return e;
  }

  std::mutex mu_;  // the history lock
  sqlite3* db_;
  Clock& clock_;
  std::optional<std::string> open_error_;
  std::optional<std::string> write_error_;  // of the last store, if it failed
  std::array<sqlite3_stmt*, kStatementCount> statements_{};
};

struct OpenError {
  bool at_schema = false;  // opened, but the schema could not be put in place
  std::string message;     // SQLite's text
};

// On success the caller owns the connection; on failure it is closed here, after its message has
// been copied.
Result<sqlite3*, OpenError> open_database(const std::string& name, std::chrono::milliseconds busy_timeout) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; it
    // is null when SQLite could not allocate one.
    OpenError e{false, db ? sqlite3_errmsg(db) : "out of memory"};
    sqlite3_close_v2(db);
    return err(std::move(e));
  }
  // Set before the schema runs, so that step too waits for a lock held by another connection.
  sqlite3_busy_timeout(db, static_cast<int>(busy_timeout.count()));
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    OpenError e{true, sqlite3_errmsg(db)};
    sqlite3_close_v2(db);
    return err(std::move(e));
  }
  return db;
}

// The history holds the user's texts: the file (and with it the log and
// shared-memory files SQLite gives the same mode) is private to the user.
// Opened without blocking and checked: a FIFO in its place would hang the
// start-up in SQLite's open.
Status create_private_file(const std::filesystem::path& path) {
  struct stat st {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd >= 0) {
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return err(path.filename().string() + " is not a regular file");
  } else if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // Reached by, for example, a socket, which open refuses but stat can still describe.
    return err(path.filename().string() + " is not a regular file");
  }
  return ok();  // otherwise SQLite's open says what is wrong
}

}  // namespace

Json encode_history_entry(const HistoryEntry& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["created_at"] = e.created_at;
  j["task"] = e.task;
  // The key is present even without a source, with null as its value.
  j["source"] = e.source ? Json(*e.source) : Json(nullptr);
  j["target"] = e.target;
  j["input"] = e.input;
  j["output"] = e.output;
  j["model"] = e.model;
  return j;
}

// Fails only if the in-memory database cannot be opened either; otherwise the caller gets a
// working store, and in_memory tells which kind.
Result<std::unique_ptr<HistoryStore>> open_history(const std::filesystem::path& data_dir, Clock& clock,
                                                   std::chrono::milliseconds busy_timeout) {
  // A folder that cannot be made shows as a file that cannot be opened.
  (void)ensure_private_dir(data_dir);
  const std::filesystem::path path = data_dir / "history.sqlite3";
  std::string why;
  // Runs before SQLite's open, so a new file already has its private mode; when it refuses the
  // path, SQLite does not touch it.
  if (auto file = create_private_file(path); !file) {
    why = file.error();
  } else {
    auto db = open_database(path.string(), busy_timeout);
    if (db) return std::unique_ptr<HistoryStore>(std::make_unique<SqliteHistory>(*db, clock, std::nullopt));
    why = db.error().message;
  }
  log::line("Không mở được lịch sử: " + why);

  // Entries kept here last only as long as the store object.
  auto memory = open_database(":memory:", busy_timeout);
  if (!memory) {
    return err((memory.error().at_schema ? "tạo bảng lịch sử: " : "mở SQLite trong bộ nhớ: ") +
               memory.error().message);
  }
  return std::unique_ptr<HistoryStore>(std::make_unique<SqliteHistory>(*memory, clock, std::move(why)));
}

}  // namespace sv::core
