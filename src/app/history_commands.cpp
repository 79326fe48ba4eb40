#include "app/history_commands.hpp"

#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"

namespace sv::app {

namespace {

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

void register_history_commands(CommandTable& table) {
  table.add_sync("history_list", history_list);
  table.add_sync("history_delete", history_delete);
  table.add_sync("history_clear", history_clear);
}

}  // namespace sv::app
