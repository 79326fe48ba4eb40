#include "capture/popup_commands.hpp"

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "capture/clipboard_access.hpp"
#include "capture/foreground_app.hpp"
#include "capture/popup_window.hpp"
#include "capture/selection_capture.hpp"
#include "capture/thread_stack.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"
#include "core/main_window.hpp"

namespace sv::capture {

using core::App;

namespace {

void take_pending(App& app, platform::Invocation& inv) {
  std::optional<PopupPayload> pending;
  {
    auto& popup = app.state().popup;
    std::lock_guard lock(popup.content_mu);
    pending.swap(popup.content.pending);
  }
  if (pending) {
    inv.reply.resolve(popup_payload_json(*pending));
  } else {
    inv.reply.resolve_null();
  }
}

void present(App& app, platform::Invocation& inv) {
  present_popup(app);
  inv.reply.resolve_null();
}

void hide(App& app, platform::Invocation& inv) {
  hide_popup(app);
  inv.reply.resolve_null();
}

void set_pinned(App& app, platform::Invocation& inv) {
  auto pinned = core::Args(inv).boolean("pinned");
  if (!core::arg_ok(inv, pinned)) return;
  auto& popup = app.state().popup;
  popup.pinned.store(*pinned);
  set_escape_shortcut(app, !*pinned && popup.visible.load());
  inv.reply.resolve_null();
}

void copy(App& app, platform::Invocation& inv) {
  auto text = core::Args(inv).string("text");
  if (!core::arg_ok(inv, text)) return;
  mark_own_clipboard_change(app, kPopupCopyMark);
  app.desktop().clipboard->write_text(*text);
  inv.reply.resolve_null();
}

void expand(App& app, platform::Invocation& inv) {
  auto text = core::Args(inv).string("text");
  if (!core::arg_ok(inv, text)) return;
  hide_popup(app);
  core::show_main_window(app);
  (void)core::emit_open_translation(app, *text);
  inv.reply.resolve_null();
}

// The keys and the pauses block, so the work runs on a thread of its own and
// answers from there; the loop and the run time's workers stay free.
asio::awaitable<void> replace(App& app, platform::Invocation inv) {
  auto text = core::Args(inv).string("text");
  if (!core::arg_ok(inv, text)) co_return;
  hide_popup(app);
  std::optional<uint32_t> source;
  {
    auto& popup = app.state().popup;
    std::lock_guard lock(popup.content_mu);
    source = popup.content.source_pid;
  }
  auto reply = std::make_shared<platform::Responder>(std::move(inv.reply));
  auto started = app.desktop().system->spawn_thread(
      "popup-replace", kThreadStack, [&app, reply, text = std::move(*text), source] {
        try {
          auto replaced = replace_selection(app, text, source);
          if (replaced) {
            reply->resolve_null();
          } else {
            reply->reject(Json(replaced.error()));
          }
        } catch (const std::exception& e) {
          reply->reject_text(std::string("popup_replace: ") + e.what());
        }
      });
  if (!started) reply->reject_text("popup_replace: " + started.error());
}

}  // namespace

void register_popup_commands(core::CommandTable& table) {
  table.add_sync("popup_take_pending", take_pending);
  table.add_sync("popup_present", present);
  table.add_sync("popup_hide", hide);
  table.add_sync("popup_set_pinned", set_pinned);
  table.add_sync("popup_copy", copy);
  table.add_sync("popup_expand", expand);
  table.add_async("popup_replace", replace);
}

Status replace_selection(App& app, std::string_view text, std::optional<uint32_t> source_pid) {
  const auto& desktop = app.desktop();
  // Without input synthesis nothing would be pasted; say so instead of
  // reporting a replace that never happened.
  if (!desktop.input->can_send_keys()) return err("no_permission");
  auto& capture = app.state().capture;
  auto& clock = app.clock();
  if (source_pid) {
    std::optional<ForegroundWindow> recorded;
    {
      std::lock_guard lock(capture.foreground_mu);
      recorded = capture.last_foreground_window;
    }
    if (recorded && recorded->pid == *source_pid) (void)desktop.windows->activate_window(recorded->window);
    clock.sleep_for(kReplaceTimes.refocus);
  }
  // The paste goes to the window in front now; a terminal would get a
  // literal ^V.
  std::optional<uint32_t> in_front;
  if (auto window = desktop.windows->foreground_window()) in_front = desktop.windows->window_pid(*window);
  if (is_terminal(app, in_front) || (source_pid && is_terminal(app, source_pid)))
    return err("the program in front is a terminal: nothing was pasted");
  std::lock_guard transaction(capture.clipboard_transaction);
  mark_own_clipboard_change(app, kReplaceMark);
  auto saved = desktop.clipboard->read_text();
  desktop.clipboard->write_text(text);
  send_copy_keys(app, platform::KeyName::V);
  clock.sleep_for(kReplaceTimes.paste);
  if (saved) desktop.clipboard->write_text(*saved);
  return ok();
}

}  // namespace sv::capture
