/*
 * Holds the user's choices as a plain value whose member initialisers are the defaults. They leave
 * target_lang and bubble_excluded empty; default_prefs fills these from the locale and the
 * terminal list.
 */
#pragma once
// The preferences record (13 fields), its JSON form, defaults and
// normalisation.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"

namespace sv::core {

enum class Theme : uint8_t { System, Dark, Light };
enum class BubbleStyle : uint8_t { Text, Icon };

struct Prefs {
  std::string source_lang = "auto";
  std::string target_lang;
  uint8_t font_size = 16;
  Theme theme = Theme::System;
  bool double_copy = true;
  bool ocr_copy = true;
  uint8_t speech_rate = 100;
  bool save_history = true;
  // Newest first; after normalize_prefs at most four known codes without repeats.
  std::vector<std::string> recent_targets;
  bool bubble = true;
  // normalize_prefs caps this at 1000, well below what the type holds.
  uint16_t bubble_delay = 150;
  BubbleStyle bubble_style = BubbleStyle::Text;
  std::vector<std::string> bubble_excluded;
  bool operator==(const Prefs&) const = default;
};

const std::vector<std::string>& default_excluded_apps();
Prefs default_prefs(std::string_view ui_locale);
Prefs normalize_prefs(Prefs p, std::string_view ui_locale);
void push_recent_target(Prefs& p, std::string_view code);

Result<Prefs> decode_prefs(const Json& value);
Json encode_prefs(const Prefs& p);

}  // namespace sv::core
