#include "platform/linux/x11_clipboard.hpp"

#include <gtk/gtk.h>

#include <algorithm>

#include "base/text.hpp"
#include "platform/dib_image.hpp"
#include "platform/linux/png_image.hpp"
#include "platform/linux/x11_connection.hpp"

namespace sv::platform::linux_desktop {

std::string clean_selection_text(std::string_view bytes, bool latin1) {
  bytes = bytes.substr(0, bytes.find('\0'));
  return latin1 ? latin1_to_utf8(bytes) : text::sanitize_utf8(bytes);
}

namespace {

// Text that one of our own windows (a page's copy) put on a selection,
// when GTK holds it; none when GTK does not.
std::optional<Result<std::string>> read_from_our_gtk(Selection which) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkAtom atom = which == Selection::Clipboard ? GDK_SELECTION_CLIPBOARD : GDK_SELECTION_PRIMARY;
  if (!gdk_selection_owner_get_for_display(display, atom)) return std::nullopt;
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get_for_display(display, atom));
  if (!text) return Result<std::string>(err("the clipboard holds no text"));
  std::string out(text);
  g_free(text);
  return Result<std::string>(clean_selection_text(out, false));
}

}  // namespace

Result<std::string> X11Clipboard::read_selection_text(Selection which, size_t max_bytes) {
  // What we own is answered here: no round trip, no wait on ourselves.
  if (auto own = selections_.owned_now(which)) {
    if (!own->text) return err("the clipboard holds no text");
    if (own->text->size() > max_bytes) return err("the selection is too large");
    return clean_selection_text(*own->text, false);
  }
  if (loop_ && loop_->is_loop_thread()) {
    if (auto ours = read_from_our_gtk(which)) return std::move(*ours);
  }
  max_bytes = std::min(max_bytes, limits_.max_text_bytes);
  auto data = selections_.read(which, "UTF8_STRING", max_bytes);
  if (!data && data.error().kind == SelectionError::Kind::Refused)
    data = selections_.read(which, "STRING", max_bytes);
  if (!data) {
    switch (data.error().kind) {
      case SelectionError::Kind::NoOwner:
      case SelectionError::Kind::Refused:
        return err("the clipboard holds no text");
      case SelectionError::Kind::Busy:
        return err("the clipboard is busy");
      default:
        return err(data.error().text);
    }
  }
  return clean_selection_text(data->bytes, data->type == "STRING");
}

Result<std::string> X11Clipboard::read_text() {
  return read_selection_text(Selection::Clipboard, limits_.max_text_bytes);
}

void X11Clipboard::write_text(std::string_view text) {
  SelectionContent content;
  content.text = std::string(text);
  (void)selections_.own(Selection::Clipboard, std::move(content));
}

Result<RgbaImage> X11Clipboard::read_image() {
  if (auto own = selections_.owned_now(Selection::Clipboard)) {
    if (!own->png) return err("the clipboard holds no image");
    return decode_png(*own->png);
  }
  auto targets = selections_.targets(Selection::Clipboard);
  if (!targets)
    return err(targets.error().kind == SelectionError::Kind::Busy ? "the clipboard is busy"
                                                                  : "the clipboard holds no image");
  auto has = [&](const char* name) {
    return std::find(targets->begin(), targets->end(), name) != targets->end();
  };
  // A PNG that does not decode is not followed by a try of the bitmap.
  for (const char* format : {"image/png", "image/bmp"}) {
    if (!has(format)) continue;
    auto data = selections_.read(Selection::Clipboard, format, limits_.max_image_bytes);
    if (!data) return err(data.error().text);
    return std::string_view(format) == "image/png" ? decode_png(data->bytes) : decode_bmp(data->bytes);
  }
  return err("the clipboard holds no image");
}

uint64_t X11Clipboard::sequence() { return selections_.sequence(Selection::Clipboard); }

bool X11Clipboard::wait_for_change(uint64_t seen, std::chrono::milliseconds limit) {
  (void)selections_.wait_for_change(Selection::Clipboard, seen, limit);
  return true;
}

std::optional<std::string> X11Clipboard::read_primary(size_t max_bytes) {
  auto text = read_selection_text(Selection::Primary, max_bytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<uint32_t> X11Clipboard::primary_owner_pid() {
  return primary_owner_pid_ ? primary_owner_pid_() : std::nullopt;
}

uint64_t X11Clipboard::primary_sequence() { return selections_.sequence(Selection::Primary); }

bool X11Clipboard::save_to_manager(std::chrono::milliseconds limit) {
  return selections_.save_clipboard(limit);
}

}  // namespace sv::platform::linux_desktop
