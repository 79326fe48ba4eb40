/*
 * Answers the history calls of a window by passing each one to the store held in the application
 * state and turning its outcome into a single reply. A handler checks its arguments first, then
 * calls the store, and rejects with the store's own error text when the call fails. The handlers
 * keep nothing between calls.
 */
#include "app/history_commands.hpp"

#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"

namespace sv::app {

using core::App;
using core::arg_ok;
using core::Args;
using core::CommandTable;
using core::encode_history_entry;
using core::HistoryEntry;
using core::HistoryStatus;

namespace {

void history_list(App& app, platform::Invocation& inv) {
  Args args(inv);
  auto query = args.string("query");
  // Each argument is checked before the next is read, so a call with two bad ones stops at the
  // query.
  if (!arg_ok(inv, query)) return;
  auto limit = args.u32("limit");
  if (!arg_ok(inv, limit)) return;
  auto rows = app.state().history->list(*query, *limit);
  if (!rows) return inv.reply.reject_text(rows.error());
  // Starts as an array so that a search without matches gives [] and not null.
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

// {"kept": true, "reason": null, "detail": null} while results reach the
// file; otherwise "not_opened" (the in-memory stand-in: rows last until the
// program ends) or "not_written", with the database's text.
void history_status(App& app, platform::Invocation& inv) {
  // One copy serves all three fields, so they describe the same moment.
  const HistoryStatus status = app.state().history->status();
  Json reply = Json::object();
  reply["kept"] = status.problem == HistoryStatus::Problem::None;
  switch (status.problem) {
    case HistoryStatus::Problem::None:
      reply["reason"] = nullptr;
      break;
    case HistoryStatus::Problem::NotOpened:
      reply["reason"] = "not_opened";
      break;
    case HistoryStatus::Problem::NotWritten:
      reply["reason"] = "not_written";
      break;
  }
  // A failed write with the text "disk full" gives kept false, reason "not_written" and detail
  // "disk full".
  reply["detail"] = status.problem == HistoryStatus::Problem::None ? Json(nullptr) : Json(status.detail);
  inv.reply.resolve(reply);
}

}  // namespace

void register_history_commands(CommandTable& table) {
  table.add_sync("history_list", history_list);
  table.add_sync("history_delete", history_delete);
  table.add_sync("history_clear", history_clear);
  table.add_sync("history_status", history_status);
}

}  // namespace sv::app
