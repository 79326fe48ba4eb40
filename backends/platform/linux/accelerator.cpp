/*
 * Turns a menu accelerator into GTK's spelling by cutting it at each '+'. The last part has to be
 * a key and the parts before it modifiers; one unknown part makes the whole result none, so a
 * half-translated text never comes out. The two lookup functions compare lower-cased words, so
 * case in the input doesn't matter.
 */
#include "platform/linux/accelerator.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/text.hpp"

namespace sv::platform::linux_desktop {
namespace {

// Both "cmdorctrl" and "ctrl" give Control, while plain "cmd" gives Super.
std::optional<std::string_view> modifier(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kModifiers{{
      {"shift", "<Shift>"},
      {"cmdorctrl", "<Control>"},
      {"commandorcontrol", "<Control>"},
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
      {"super", "<Super>"},
      {"meta", "<Super>"},
      {"cmd", "<Super>"},
      {"command", "<Super>"},
  }};
  std::string lower = text::ascii_lower(word);
  for (const auto& [name, gtk] : kModifiers)
    if (name == lower) return gtk;
  return std::nullopt;
}

std::optional<std::string> key(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kNamed{{
      {",", "comma"},
      {".", "period"},
      {"-", "minus"},
      {"=", "equal"},
      {"/", "slash"},
      {";", "semicolon"},
      {"plus", "plus"},
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"esc", "Escape"},
      {"escape", "Escape"},
  }};
  std::string lower = text::ascii_lower(word);
  for (const auto& [name, gtk] : kNamed)
    if (name == lower) return std::string(gtk);
  // Letters come back in lower case, so "K" gives "k". A lone "f" ends here as a letter and
  // doesn't reach the function keys below.
  if (word.size() == 1 && ((word[0] >= '0' && word[0] <= '9') || (lower[0] >= 'a' && lower[0] <= 'z')))
    return lower;
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    int n = 0;
    for (char c : lower.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    // "F12" builds 1, then 12, and gives "F12"; "F0" and "F25" fall through to none.
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> gtk_accelerator_text(std::string_view accelerator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // With `<=` an empty text or a trailing '+' still yields a last, empty part, which is refused
  // below. "Ctrl++" is therefore none, and the plus key has to be written "Ctrl+plus".
  while (start <= accelerator.size()) {
    size_t plus = accelerator.find('+', start);
    if (plus == std::string_view::npos) plus = accelerator.size();
    parts.push_back(accelerator.substr(start, plus - start));
    start = plus + 1;
  }
  if (parts.empty() || parts.back().empty()) return std::nullopt;
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto m = modifier(parts[i]);
    if (!m) return std::nullopt;
    // Aliases of one modifier appear once: "Ctrl+CmdOrCtrl+K" gives "<Control>k".
    if (out.find(*m) == std::string::npos) out += *m;
  }
  auto k = key(parts.back());
  if (!k) return std::nullopt;
  return out + *k;
}

}  // namespace sv::platform::linux_desktop
