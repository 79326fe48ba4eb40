/*
 * Turns the preferences record into JSON and back and brings its values into range. decode_prefs
 * checks types, enum words and integer widths, but lets an unknown language code or an odd font
 * size through; normalize_prefs repairs those without reporting anything. A record from outside
 * therefore goes through decoding first and normalising second. encode_prefs writes the same keys
 * that decode_prefs reads, so the two have to change together.
 */
#include "core/prefs.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/text.hpp"
#include "engine/languages.hpp"

namespace sv::core {

namespace {

constexpr size_t kRecentTargets = 4;

std::optional<Theme> parse_theme(std::string_view w) {
  if (w == "system") return Theme::System;
  if (w == "dark") return Theme::Dark;
  if (w == "light") return Theme::Light;
  return std::nullopt;
}

std::optional<BubbleStyle> parse_bubble_style(std::string_view w) {
  if (w == "text") return BubbleStyle::Text;
  if (w == "icon") return BubbleStyle::Icon;
  return std::nullopt;
}

// A missing member keeps the default; a present one, null included, must
// have the member's type.
template <class T, class Read>
Status read_optional(const JsonFields& f, std::string_view key, T& out, Read read) {
  if (!f.has(key)) return ok();
  auto v = read(key);
  if (!v) return err(std::move(v).error());
  // Narrows the reader's integer to the member's type. The bounds passed to the reader must fit
  // that type, or the value would wrap here.
  out = static_cast<T>(*v);
  return ok();
}

// Like read_optional, for an enum stored as a word. An unknown word fails the whole decode instead
// of falling back to the default.
template <class Enum, class Parse>
Status read_word(const JsonFields& f, std::string_view key, Enum& out, Parse parse) {
  if (!f.has(key)) return ok();
  auto w = f.string(key);
  if (!w) return err(std::move(w).error());
  auto e = parse(*w);
  if (!e) return err(field_error(key, "unknown variant `" + *w + "`"));
  out = *e;
  return ok();
}

// System leaves the switch and shares the last return, so the result is a word parse_theme accepts
// even for a value outside the enum.
std::string_view theme_word(Theme t) {
  switch (t) {
    case Theme::Dark:
      return "dark";
    case Theme::Light:
      return "light";
    case Theme::System:
      break;
  }
  return "system";
}

std::string_view bubble_style_word(BubbleStyle s) { return s == BubbleStyle::Icon ? "icon" : "text"; }

}  // namespace

const std::vector<std::string>& default_excluded_apps() {
  // The terminals of Linux desktops, named as the bubble names a program:
  // the last part of its executable's path. Terminals that run as a script
  // (Terminator, Guake) show up as their interpreter and cannot be named
  // here without excluding every program of that language.
  static const std::vector<std::string> apps{"xterm",
                                             "gnome-terminal-server",
                                             "konsole",
                                             "xfce4-terminal",
                                             "mate-terminal",
                                             "lxterminal",
                                             "qterminal",
                                             "tilix",
                                             "alacritty",
                                             "kitty",
                                             "wezterm-gui",
                                             "foot",
                                             "urxvt",
                                             "urxvtd",
                                             "st",
                                             "kgx"};
  return apps;
}

// The locale becomes the target language without a check, so the caller must pass a valid language
// code.
Prefs default_prefs(std::string_view ui_locale) {
  Prefs p;
  p.target_lang = std::string(ui_locale);
  p.bubble_excluded = default_excluded_apps();
  return p;
}

Prefs normalize_prefs(Prefs p, std::string_view ui_locale) {
  // "auto" is accepted for the source only; a target of "auto" gives way to the locale unless
  // is_language_code accepts it.
  if (p.source_lang != "auto" && !engine::is_language_code(p.source_lang)) p.source_lang = "auto";
  if (!engine::is_language_code(p.target_lang)) p.target_lang = std::string(ui_locale);
  // Out-of-range numbers move to the nearest bound: a font size of 8 becomes 12 and one of 40
  // becomes 20. The delay has an upper bound only, so 0 stays.
  p.font_size = std::clamp<uint8_t>(p.font_size, 12, 20);
  p.speech_rate = std::clamp<uint8_t>(p.speech_rate, 50, 200);
  p.bubble_delay = std::min<uint16_t>(p.bubble_delay, 1000);

  std::vector<std::string> excluded;
  for (auto& e : p.bubble_excluded) {
    if (text::is_blank(e)) continue;
    // Compares with the last kept name only: "kitty", "", "kitty" gives one "kitty", since the
    // blank is skipped first, while "kitty", "foot", "kitty" keeps all three.
    if (!excluded.empty() && excluded.back() == e) continue;
    excluded.push_back(std::move(e));
  }
  p.bubble_excluded = std::move(excluded);

  std::vector<std::string> recent;
  for (auto& code : p.recent_targets) {
    if (!engine::is_language_code(code)) continue;
    // The first occurrence wins, which keeps the newest-first order that push_recent_target
    // builds.
    if (std::find(recent.begin(), recent.end(), code) != recent.end()) continue;
    recent.push_back(std::move(code));
  }
  // Cut only after filtering, so that unknown and repeated codes take no place: six codes with one
  // unknown and one repeat still leave four.
  if (recent.size() > kRecentTargets) recent.resize(kRecentTargets);
  p.recent_targets = std::move(recent);
  return p;
}

// Moves `code` to the front or inserts it there, dropping the oldest beyond four: vi, en, ja, ko
// with ja gives ja, vi, en, ko; with fr it gives fr, vi, en, ja. `code` must not view a string of
// this list, because the erase shifts the strings before it is copied.
void push_recent_target(Prefs& p, std::string_view code) {
  auto& list = p.recent_targets;
  list.erase(std::remove(list.begin(), list.end(), code), list.end());
  list.insert(list.begin(), std::string(code));
  if (list.size() > kRecentTargets) list.resize(kRecentTargets);
}

Result<Prefs> decode_prefs(const Json& value) {
  JsonFields f(value);
  SV_TRY(f.check_object());
  Prefs p;
  // These three members are read without asking has() first, so unlike the rest they have no
  // default to fall back on.
  SV_TRY_ASSIGN(p.source_lang, f.string("source_lang"));
  SV_TRY_ASSIGN(p.target_lang, f.string("target_lang"));
  SV_TRY_ASSIGN(auto font, f.integer("font_size", 0, 255));
  p.font_size = static_cast<uint8_t>(font);

  auto boolean = [&](std::string_view k) { return f.boolean(k); };
  auto byte = [&](std::string_view k) { return f.integer(k, 0, 255); };
  auto list = [&](std::string_view k) { return f.string_list(k); };
  // Set before reading, so a record without this member gets the terminals, while an empty list in
  // the record replaces them and stays empty.
  p.bubble_excluded = default_excluded_apps();
  SV_TRY(read_word(f, "theme", p.theme, parse_theme));
  SV_TRY(read_optional(f, "double_copy", p.double_copy, boolean));
  SV_TRY(read_optional(f, "ocr_copy", p.ocr_copy, boolean));
  SV_TRY(read_optional(f, "speech_rate", p.speech_rate, byte));
  SV_TRY(read_optional(f, "save_history", p.save_history, boolean));
  SV_TRY(read_optional(f, "recent_targets", p.recent_targets, list));
  SV_TRY(read_optional(f, "bubble", p.bubble, boolean));
  SV_TRY(read_optional(f, "bubble_delay", p.bubble_delay,
                       [&](std::string_view k) { return f.integer(k, 0, 65535); }));
  SV_TRY(read_word(f, "bubble_style", p.bubble_style, parse_bubble_style));
  SV_TRY(read_optional(f, "bubble_excluded", p.bubble_excluded, list));
  return p;
}

Json encode_prefs(const Prefs& p) {
  Json j = Json::object();
  j["source_lang"] = p.source_lang;
  j["target_lang"] = p.target_lang;
  j["font_size"] = p.font_size;
  j["theme"] = theme_word(p.theme);
  j["double_copy"] = p.double_copy;
  j["ocr_copy"] = p.ocr_copy;
  j["speech_rate"] = p.speech_rate;
  j["save_history"] = p.save_history;
  j["recent_targets"] = p.recent_targets;
  j["bubble"] = p.bubble;
  j["bubble_delay"] = p.bubble_delay;
  j["bubble_style"] = bubble_style_word(p.bubble_style);
  j["bubble_excluded"] = p.bubble_excluded;
  return j;
}

}  // namespace sv::core
