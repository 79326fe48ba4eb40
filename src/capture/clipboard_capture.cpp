// The clipboard capture: the clipboard's text, or "empty_clipboard", in the
// popup (declared in services.hpp).

#include "base/text.hpp"
#include "capture/foreground_app.hpp"
#include "capture/services.hpp"
#include "core/app.hpp"

namespace sv::capture {

void show_clipboard_popup(App& app) {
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
