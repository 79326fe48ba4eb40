/*
 * Holds a fixed table of language codes and English names, and serves it whole or through a linear
 * search by code. Names and codes are views of string literals, so what both functions return
 * stays valid for the whole run.
 */
#include "engine/languages.hpp"

#include <array>

#include "base/text.hpp"

namespace sv::engine {

namespace {

// The size has to follow the rows: a surplus row fails to compile, while a missing one leaves a
// last entry with empty code and name.
constexpr std::array<Language, 45> kLanguages = {{
    {"ar", "Arabic"},
    {"bg", "Bulgarian"},
    {"bn", "Bengali"},
    {"cs", "Czech"},
    {"da", "Danish"},
    {"de", "German"},
    {"el", "Greek"},
    {"en", "English"},
    {"es", "Spanish"},
    {"et", "Estonian"},
    {"fa", "Persian"},
    {"fi", "Finnish"},
    {"fr", "French"},
    {"he", "Hebrew"},
    {"hi", "Hindi"},
    {"hr", "Croatian"},
    {"hu", "Hungarian"},
    {"id", "Indonesian"},
    {"it", "Italian"},
    {"ja", "Japanese"},
    {"km", "Khmer"},
    {"ko", "Korean"},
    {"lo", "Lao"},
    {"lt", "Lithuanian"},
    {"lv", "Latvian"},
    {"ms", "Malay"},
    {"nl", "Dutch"},
    {"no", "Norwegian"},
    {"pl", "Polish"},
    {"pt-BR", "Portuguese (Brazil)"},
    {"pt-PT", "Portuguese (Portugal)"},
    {"ro", "Romanian"},
    {"ru", "Russian"},
    {"sk", "Slovak"},
    {"sl", "Slovenian"},
    {"sr", "Serbian"},
    {"sv", "Swedish"},
    {"sw", "Swahili"},
    {"th", "Thai"},
    {"tl", "Filipino"},
    {"tr", "Turkish"},
    {"uk", "Ukrainian"},
    {"vi", "Vietnamese"},
    {"zh-Hans", "Chinese (Simplified)"},
    {"zh-Hant", "Chinese (Traditional)"},
}};

}  // namespace

std::span<const Language> language_table() { return kLanguages; }

std::optional<std::string_view> language_name(std::string_view code) {
  for (const Language& l : kLanguages) {
    // "PT-br" gives "Portuguese (Brazil)", but plain "pt" gives none.
    if (text::ascii_iequals(l.code, code)) return l.name;
  }
  return std::nullopt;
}

}  // namespace sv::engine
