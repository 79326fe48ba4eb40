#include "capture/clipboard_capture.hpp"

#include "base/text.hpp"
#include "capture/foreground_app.hpp"
#include "capture/popup_window.hpp"
#include "core/app.hpp"

namespace sv::capture {

using core::App;

void capture_clipboard(App& app) {
  PopupPayload payload;
  payload.origin = PopupOrigin::Clipboard;
  auto text = app.desktop().clipboard->read_text();
  if (text && !text::is_blank(*text)) {
    payload.text = std::move(*text);
  } else {
    payload.error = "empty_clipboard";
  }
  show_popup(app, payload, source_process(app));
}

}  // namespace sv::capture
