/*
 * Gets the selected text on a thread of its own and ends in the popup. capture_selection tries
 * PRIMARY first, gives up for a terminal, and otherwise simulates Ctrl+C under the clipboard lock
 * and writes the earlier text back. Each way that yields no text ends in the same "no_selection"
 * popup.
 */
#include "capture/selection_capture.hpp"

#include <mutex>

#include "base/log.hpp"
#include "base/text.hpp"
#include "capture/clipboard_access.hpp"
#include "capture/foreground_app.hpp"
#include "capture/popup_window.hpp"
#include "capture/thread_stack.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"

namespace sv::capture {

using core::App;

namespace {

using platform::KeyName;

// Until the shortcut's keys are up, the grab that delivered it takes the
// synthesized keys back to us; a held digit would repeat into the program.
void wait_for_shortcut_keys_up(App& app) {
  auto* input = app.desktop().input;
  auto& clock = app.clock();
  // The wait is bounded: once the limit has passed, the copy goes ahead even if a key is still
  // held.
  const auto deadline = clock.now() + kSelectionTimes.keys_up_limit;
  auto held = [input] {
    for (KeyName k : {KeyName::Digit1, KeyName::ShiftLeft, KeyName::ShiftRight, KeyName::Control}) {
      if (input->is_key_down(k)) return true;
    }
    return false;
  };
  while (held() && clock.now() < deadline) clock.sleep_for(kSelectionTimes.keys_up_poll);
}

// Copies the selection with Ctrl+C and puts the clipboard's text back.
std::optional<std::string> copy_selection(App& app, core::AppState& state) {
  auto* clipboard = app.desktop().clipboard;
  auto& clock = app.clock();
  // Held from the wait for the keys until the text is back, so that no other holder of this lock
  // sees or changes the clipboard halfway.
  std::lock_guard transaction(state.capture.clipboard_transaction);
  wait_for_shortcut_keys_up(app);

  mark_own_clipboard_change(app, kSelectionCaptureMark);
  // Both are read before the keys are sent: a program that copies at once would otherwise already
  // be part of the starting number, and the user's text would be lost.
  const uint64_t start = clipboard->sequence();
  auto saved = clipboard->read_text();
  send_copy_keys(app, KeyName::C);

  const auto deadline = clock.now() + kSelectionTimes.copy_deadline;
  for (;;) {
    // Checked before the sleep, so each sleep is followed by a look at the sequence. With 450 ms
    // and 15 ms that makes at most 30 looks, the last one at about 450 ms.
    if (clock.now() >= deadline) return std::nullopt;  // nothing copied, nothing to put back
    clock.sleep_for(kSelectionTimes.copy_poll);
    if (clipboard->sequence() != start) break;
  }
  clock.sleep_for(kSelectionTimes.copy_settle);
  auto copied = clipboard->read_text();
  // Put back before the copied text is judged, so that a blank copy restores the clipboard too.
  if (saved) clipboard->write_text(*saved);
  if (!copied || text::is_blank(*copied)) return std::nullopt;
  return std::move(copied).value();
}

}  // namespace

std::optional<std::string> read_focused_selection(App& app, std::optional<uint32_t> foreground_pid) {
  // A pid of 0 counts as unknown; it must not match an owner that is reported as 0.
  if (!foreground_pid || *foreground_pid == 0) return std::nullopt;
  auto* clipboard = app.desktop().clipboard;
  auto owner = clipboard->primary_owner_pid();
  if (!owner || *owner != *foreground_pid) return std::nullopt;
  auto text = clipboard->read_primary();
  if (!text || text::is_blank(*text)) return std::nullopt;
  return text;
}

// Held modifiers go up first, or the program would see another shortcut, such as Ctrl+Shift+C.
// With the left Shift down and key C the strokes are ShiftLeft up, Control down, C down, C up,
// Control up. The released modifiers are not pressed again.
std::vector<platform::KeyStroke> copy_chord(platform::Input& input, KeyName key) {
  std::vector<platform::KeyStroke> strokes;
  for (KeyName m :
       {KeyName::ShiftLeft, KeyName::ShiftRight, KeyName::Alt, KeyName::SuperLeft, KeyName::SuperRight}) {
    if (input.is_key_down(m)) strokes.push_back({m, false});
  }
  strokes.push_back({KeyName::Control, true});
  strokes.push_back({key, true});
  strokes.push_back({key, false});
  strokes.push_back({KeyName::Control, false});
  return strokes;
}

void send_copy_keys(App& app, KeyName key) {
  auto* input = app.desktop().input;
  input->send_keys(copy_chord(*input, key));
}

void capture_selection(App& app) {
  auto state = app.try_state();
  if (!state) return;
  // The foreground pid itself (ours included) decides whose PRIMARY counts.
  auto foreground = foreground_process_id(app);
  const auto source = other_program(app, foreground);

  PopupPayload payload;
  payload.origin = PopupOrigin::Selection;
  // The order matters: PRIMARY needs neither keys nor the clipboard, and the terminal check must
  // come before copy_selection because Ctrl+C interrupts the program running in a terminal.
  if (auto selected = read_focused_selection(app, foreground)) {
    payload.text = std::move(*selected);
  } else if (is_terminal(app, foreground)) {
    payload.error = "no_selection";  // its PRIMARY was the only safe way
  } else if (auto copied = copy_selection(app, *state)) {
    payload.text = std::move(*copied);
  } else {
    payload.error = "no_selection";
  }
  show_popup(app, payload, source);
}

void start_selection_capture(App& app) {
  // The thread keeps a reference to app, so app must outlive it.
  auto started = app.desktop().system->spawn_thread("selection-capture", kThreadStack,
                                                    [&app] { capture_selection(app); });
  if (!started) log::line("Không tạo được luồng chụp văn bản: " + started.error());
}

}  // namespace sv::capture
