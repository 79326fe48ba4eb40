#pragma once
// The history database "history.sqlite3": finished results, newest first.
// Thread-safe: one lock (the history lock) guards the connection.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace sv::core {

struct HistoryEntry {
  int64_t id = 0;
  int64_t created_at = 0;  // ms since 1970
  std::string task;
  std::optional<std::string> source;  // none when the source was "auto"
  std::string target;
  std::string input;
  std::string output;
  std::string model;
};

Json encode_history_entry(const HistoryEntry& e);

// Whether results are being kept on disk, and why not.
struct HistoryStatus {
  enum class Problem { None, NotOpened, NotWritten };
  Problem problem = Problem::None;
  std::string detail;  // the database's error text
};

class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  // Stores or refreshes the row of one result (the id and created_at of `e`
  // are ignored; the time is now) and keeps only the newest 1000 rows.
  virtual Status record(const HistoryEntry& e) = 0;
  virtual Result<std::vector<HistoryEntry>> list(std::string_view query, uint32_t limit) = 0;
  virtual Status remove(int64_t id) = 0;
  virtual Status clear() = 0;
  virtual bool in_memory() const = 0;
  // NotOpened while the in-memory stand-in is used; NotWritten while the
  // file can only be read or the last store failed.
  virtual HistoryStatus status() = 0;
};

// Opens "history.sqlite3" in the data directory (created if needed); when the
// file cannot be opened or prepared (or is not a regular file), writes "Không mở được lịch sử: " and the
// error to standard error and opens an in-memory database. Fails only when
// the in-memory database fails too. A statement that finds the file locked by
// another program retries for `busy_timeout`.
Result<std::unique_ptr<HistoryStore>> open_history(
    const std::filesystem::path& data_dir, Clock& clock,
    std::chrono::milliseconds busy_timeout = std::chrono::seconds(5));

}  // namespace sv::core
