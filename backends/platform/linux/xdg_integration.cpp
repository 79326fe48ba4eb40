#include "platform/linux/xdg_integration.hpp"

#include <fstream>
#include <optional>
#include <sstream>

namespace sv::platform::linux_desktop {
namespace {

// The file's text; none when it does not exist.
Result<std::optional<std::string>> read_text_file(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (ec) return err("could not read " + file.string() + ": " + ec.message());
    return std::optional<std::string>{};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return err("could not read " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return err("could not read " + file.string());
  return std::optional<std::string>{text.str()};
}

Status write_if_changed(const std::filesystem::path& file, const std::optional<std::string>& old,
                        const std::string& text) {
  if (old && *old == text) return ok();
  return write_file_atomically(file, text);
}

}  // namespace

Result<bool> XdgAutostart::is_enabled() {
  auto text = read_text_file(file_);
  if (!text) return err(text.error());
  if (!*text) return false;
  return autostart_entry_enabled(**text);
}

Status XdgAutostart::enable() {
  auto old = read_text_file(file_);
  return write_if_changed(file_, old ? *old : std::nullopt, autostart_entry(entry_));
}

Status XdgAutostart::disable() {
  std::error_code ec;
  std::filesystem::remove(file_, ec);
  if (ec) return err("could not remove " + file_.string() + ": " + ec.message());
  return ok();
}

Status register_scheme_handler(const SchemeRegistration& where, const DesktopEntryText& entry) {
  std::filesystem::path desktop_file = where.applications_dir / where.desktop_id;
  auto old_entry = read_text_file(desktop_file);
  if (!old_entry) return err(old_entry.error());
  SV_TRY(write_if_changed(desktop_file, *old_entry, scheme_handler_entry(entry, where.scheme)));

  auto old_list = read_text_file(where.mimeapps_file);
  if (!old_list) return err(old_list.error());
  std::string list =
      with_default_application(old_list->value_or(""), "x-scheme-handler/" + where.scheme, where.desktop_id);
  return write_if_changed(where.mimeapps_file, *old_list, list);
}

}  // namespace sv::platform::linux_desktop
