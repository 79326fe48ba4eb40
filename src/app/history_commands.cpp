#include "app/history_commands.hpp"

#include <mutex>

#include "app/commands.hpp"
#include "base/log.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::app {

namespace {

bool history_saving_on(AppState& state) {
  std::lock_guard lock(state.settings_mu);
  return !state.settings.prefs || state.settings.prefs->save_history;
}

void history_list(App& app, platform::Invocation& inv) {
  Args args(inv);
  auto query = args.string("query");
  if (!arg_ok(inv, query)) return;
  auto limit = args.u32("limit");
  if (!arg_ok(inv, limit)) return;
  auto rows = app.state().history->list(*query, *limit);
  if (!rows) return inv.reply.reject_text(rows.error());
  Json list = Json::array();
  for (const HistoryEntry& e : *rows) list.push_back(encode_history_entry(e));
  inv.reply.resolve(list);
}

void history_delete(App& app, platform::Invocation& inv) {
  auto id = Args(inv).i64("id");
  if (!arg_ok(inv, id)) return;
  auto done = app.state().history->remove(*id);
  if (!done) return inv.reply.reject_text(done.error());
  inv.reply.resolve_null();
}

void history_clear(App& app, platform::Invocation& inv) {
  auto done = app.state().history->clear();
  if (!done) return inv.reply.reject_text(done.error());
  inv.reply.resolve_null();
}

}  // namespace

void record_history(AppState& state, std::string_view input, std::string_view source, std::string_view target,
                    providers::Task task, std::string_view output, std::string_view model) {
  if (!history_saving_on(state)) return;
  HistoryEntry e;
  e.task = providers::task_word(task);
  e.source = std::string(source);
  e.target = target;
  e.input = input;
  e.output = output;
  e.model = model;
  auto stored = state.history->record(e);
  if (!stored) log::line("Không ghi được lịch sử: " + stored.error());
}

void register_history_commands(CommandTable& table) {
  table.add_sync("history_list", history_list);
  table.add_sync("history_delete", history_delete);
  table.add_sync("history_clear", history_clear);
}

}  // namespace sv::app
