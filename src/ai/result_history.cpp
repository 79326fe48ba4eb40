#include "ai/result_history.hpp"

#include <mutex>

#include "base/log.hpp"
#include "core/app_state.hpp"

namespace sv::ai {

using engine::Task;
using engine::task_word;

namespace {

bool history_saving_on(core::AppState& state) {
  std::lock_guard lock(state.settings_mu);
  return !state.settings.prefs || state.settings.prefs->save_history;
}

}  // namespace

void record_history(core::AppState& state, std::string_view input, std::string_view source,
                    std::string_view target, Task task, std::string_view output, std::string_view model) {
  if (!history_saving_on(state)) return;
  core::HistoryEntry e;
  e.task = task_word(task);
  e.source = std::string(source);
  e.target = target;
  e.input = input;
  e.output = output;
  e.model = model;
  auto stored = state.history->record(e);
  if (!stored) log::line("Không ghi được lịch sử: " + stored.error());
}

}  // namespace sv::ai
