/*
 * Swaps the process's log sink for one that stores each line, and puts the old sink back on
 * destruction. Nested captures must therefore end in reverse order. A mutex guards the stored
 * lines, so logging threads and readers can overlap.
 */
#pragma once
// Collects the standard-error lines written while it lives.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.hpp"

namespace sv::testing {

class LogCapture {
 public:
  LogCapture() {
    previous_ = log::set_sink([this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~LogCapture() { log::set_sink(std::move(previous_)); }
  // The sink holds `this`, so a copy would not receive any lines.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }
  // Lines that begin with `prefix`.
  std::vector<std::string> starting_with(std::string_view prefix) const {
    // Filters the copy made by lines(), so the lock is not held here.
    std::vector<std::string> out;
    for (const auto& l : lines()) {
      if (std::string_view(l).substr(0, prefix.size()) == prefix) out.push_back(l);
    }
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  log::Sink previous_;
};

}  // namespace sv::testing
