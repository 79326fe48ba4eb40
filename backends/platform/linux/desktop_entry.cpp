/*
 * Builds and edits the text of desktop entries and mimeapps.list as plain strings;
 * write_file_atomically is the one function here that touches the disk. Both entry builders put
 * their own keys after the shared entry_head, and every name, comment and path passes through
 * escape_string_value on its way in. The two functions that read existing text walk it line by
 * line, tracking the current group, because a key counts only inside its own group.
 */
#include "platform/linux/desktop_entry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text.hpp"

namespace sv::platform::linux_desktop {
namespace {

// The string-value escapes of the key file format.
std::string escape_string_value(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string single_line(std::string_view s) {
  std::string out;
  for (char c : s) out += (c == '\n' || c == '\r') ? ' ' : c;
  return out;
}

// Carriage returns are trimmed too, so headers and keys still match in text with CRLF line ends.
std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool is_group_header(std::string_view line) {
  line = trim_ascii(line);
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The key of a "key=value" line, or empty for comments and other lines.
std::string_view line_key(std::string_view line) {
  std::string_view t = trim_ascii(line);
  if (t.empty() || t.front() == '#') return {};
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return {};
  return trim_ascii(t.substr(0, eq));
}

std::string_view line_value(std::string_view line) {
  // Splits at the first '=', so any later one stays part of the value.
  size_t eq = line.find('=');
  return eq == std::string_view::npos ? std::string_view{} : trim_ascii(line.substr(eq + 1));
}

// Line breaks become spaces before escaping, so a value cannot start a new line and add keys of
// its own; tabs and backslashes are left for the escaping.
std::string string_value(std::string_view s) { return escape_string_value(single_line(s)); }

std::string entry_head(const DesktopEntryText& entry) {
  std::string head = "[Desktop Entry]\nType=Application\nName=" + string_value(entry.name) + "\n";
  if (!entry.comment.empty()) head += "Comment=" + string_value(entry.comment) + "\n";
  for (const auto& [locale, text] : entry.translated_comments)
    head += "Comment[" + string_value(locale) + "]=" + string_value(text) + "\n";
  return head;
}

}  // namespace

DesktopEntryText program_entry_text(const config::Context& context, std::filesystem::path executable) {
  DesktopEntryText entry{context.product_name, std::move(executable), context.description, {}};
  for (const config::TranslatedText& t : context.translated_descriptions)
    entry.translated_comments.emplace_back(t.locale, t.text);
  return entry;
}

// Two layers, and their order matters: quoting for the command line first, then escaping for the
// key file, which a reader undoes in reverse. A '$' becomes \$ and then \\$; a single backslash
// ends up as four.
std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // a field code otherwise
  }
  quoted += '"';
  return escape_string_value(quoted);
}

std::string scheme_handler_entry(const DesktopEntryText& entry, std::string_view scheme) {
  // %u stays outside the quoted argument, so the launcher sees it as a field code and puts the
  // link there.
  return entry_head(entry) + "Exec=" + desktop_exec_argument(entry.executable.string()) +
         " %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/" + std::string(scheme) + ";\n";
}

std::string autostart_entry(const DesktopEntryText& entry) {
  return entry_head(entry) + "Exec=" + desktop_exec_argument(entry.executable.string()) +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::string with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_id) {
  const std::string_view kGroup = "[Default Applications]";
  std::string setting = std::string(mime_type) + "=" + std::string(desktop_id);
  std::vector<std::string_view> lines = text::split_lines(mimeapps);
  std::string out;
  bool in_group = false, group_seen = false, written = false;
  // Adds the setting at the end of the group when no line in it had the key. It must run at each
  // header, before in_group changes, and once more after the last line, as the group may be the
  // last one.
  auto finish_group = [&] {
    if (in_group && !written) {
      out += setting + "\n";
      written = true;
    }
  };
  for (std::string_view line : lines) {
    if (is_group_header(line)) {
      finish_group();
      in_group = trim_ascii(line) == kGroup;
      group_seen = group_seen || in_group;
      out += std::string(line) + "\n";
      continue;
    }
    // The first line with this key is replaced in place and later duplicates are dropped, so the
    // setting appears once even if the group occurs twice.
    if (in_group && line_key(line) == mime_type) {
      if (!written) out += setting + "\n";
      written = true;
      continue;
    }
    out += std::string(line) + "\n";
  }
  finish_group();
  // Without the group, it is appended after a blank line; empty input yields just the header and
  // the setting.
  if (!group_seen) {
    if (!out.empty() && out.back() != '\n') out += "\n";
    if (!out.empty()) out += "\n";
    out += std::string(kGroup) + "\n" + setting + "\n";
  }
  return out;
}

bool autostart_entry_enabled(std::string_view text) {
  bool in_entry = false;
  // Enabled unless a key says otherwise, so text with neither key, even empty text, counts as
  // enabled.
  bool enabled = true;
  for (std::string_view line : text::split_lines(text)) {
    if (is_group_header(line)) {
      in_entry = trim_ascii(line) == "[Desktop Entry]";
      continue;
    }
    if (!in_entry) continue;
    std::string_view key = line_key(line);
    std::string_view value = line_value(line);
    if (key == "Hidden" && value == "true") enabled = false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
  }
  return enabled;
}

Status write_file_atomically(const std::filesystem::path& file, std::string_view content) {
  std::error_code ec;
  std::filesystem::path folder = file.parent_path();
  if (!std::filesystem::exists(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec) return err("could not create " + folder.string() + ": " + ec.message());
    // Only a folder created here is narrowed, and a failure to do so is ignored; an existing
    // folder keeps its mode.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  // Staying in the same folder keeps the rename within one file system, where it replaces the
  // target in one step: readers see the old content or the new, never a part.
  std::string temp = file.string() + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return err("could not write " + temp + ": " + std::strerror(errno));
  size_t done = 0;
  // write may take fewer bytes than asked or be interrupted by a signal, so the loop continues
  // from what is done.
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Copied first, since close and unlink may change errno.
      std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return err("could not write " + temp + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  // Synced before the rename, so that a crash does not leave the final name on data that never
  // reached the disk.
  bool synced = ::fsync(fd) == 0;
  std::string why = synced ? "" : std::strerror(errno);
  // A close error is reported only if fsync succeeded; otherwise the earlier reason stands.
  if (::close(fd) != 0 && synced) {
    synced = false;
    why = std::strerror(errno);
  }
  if (!synced) {
    ::unlink(temp.c_str());
    return err("could not write " + temp + ": " + why);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return err("could not write " + file.string() + ": " + why);
  }
  return ok();
}

}  // namespace sv::platform::linux_desktop
