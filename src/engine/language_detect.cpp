#include "engine/language_detect.hpp"

#include <array>
#include <utility>

// CLD2's header needs <cstdio> first.
#include <cstdio>

#include <cld2/public/compact_lang_det.h>

namespace CLD2 {
// Exported by libcld2 but declared only in its internal headers.
const char* LanguageCode(Language lang);
}  // namespace CLD2

namespace sv::engine {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 41> kDetected = {{
    {"en", "en"},
    {"ru", "ru"},
    {"es", "es"},
    {"pt", "pt-BR"},
    {"it", "it"},
    {"bn", "bn"},
    {"fr", "fr"},
    {"de", "de"},
    {"uk", "uk"},
    {"ar", "ar"},
    {"hi", "hi"},
    {"ja", "ja"},
    {"iw", "he"},
    {"pl", "pl"},
    {"ko", "ko"},
    {"no", "no"},
    {"da", "da"},
    {"sv", "sv"},
    {"fi", "fi"},
    {"tr", "tr"},
    {"nl", "nl"},
    {"hu", "hu"},
    {"cs", "cs"},
    {"el", "el"},
    {"bg", "bg"},
    {"ro", "ro"},
    {"sl", "sl"},
    {"hr", "hr"},
    {"sr", "sr"},
    {"lt", "lt"},
    {"lv", "lv"},
    {"et", "et"},
    {"vi", "vi"},
    {"th", "th"},
    {"id", "id"},
    {"fa", "fa"},
    {"km", "km"},
    {"sk", "sk"},
    {"tl", "tl"},
    // The detection table names one language, Mandarin Chinese, whatever
    // its script; CLD2 tells the two scripts apart.
    {"zh", "zh-Hans"},
    {"zh-Hant", "zh-Hans"},
}};

// Above 0.9 as a percentage.
constexpr int kMinPercent = 91;

}  // namespace

std::optional<std::string_view> code_for_detected(std::string_view detector_code) {
  for (const auto& [detected, code] : kDetected) {
    if (detected == detector_code) return code;
  }
  return std::nullopt;
}

std::optional<std::string> detect_source_language(std::string_view text) {
  CLD2::Language top3[3];
  int percent3[3] = {0, 0, 0};
  int text_bytes = 0;
  bool reliable = false;
  CLD2::Language top = CLD2::DetectLanguageSummary(text.data(), static_cast<int>(text.size()), true, top3,
                                                   percent3, &text_bytes, &reliable);
  if (!reliable || percent3[0] < kMinPercent) return std::nullopt;
  auto code = code_for_detected(CLD2::LanguageCode(top));
  if (!code) return std::nullopt;
  return std::string(*code);
}

}  // namespace sv::engine
