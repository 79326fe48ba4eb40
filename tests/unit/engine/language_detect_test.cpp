/*
 * Checks detection in two stages: first the mapping from a detector's own codes to those of the
 * language table, then the full path from raw text to a code or to none.
 */
#include "engine/language_detect.hpp"

#include <gtest/gtest.h>

#include "engine/languages.hpp"

namespace sv::engine {
namespace {

TEST(LanguageDetect, DetectorCodesMapOntoTheTable) {
  struct Case {
    const char* detector;
    std::optional<std::string_view> code;
  };
  // Some codes change on the way: `iw`, the older code for Hebrew, becomes `he`, and both Chinese
  // codes end at `zh-Hans`.
  const Case cases[] = {
      {"en", "en"},
      {"vi", "vi"},
      {"iw", "he"},
      {"pt", "pt-BR"},
      {"zh", "zh-Hans"},
      {"zh-Hant", "zh-Hans"},
      {"no", "no"},
      {"tl", "tl"},
      {"km", "km"},
      // In the language table but never detected.
      {"ms", std::nullopt},
      {"lo", std::nullopt},
      {"sw", std::nullopt},
      // Not in the table at all.
      {"nn", std::nullopt},
      {"un", std::nullopt},
      {"xx-Qaai", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code_for_detected(c.detector), c.code) << c.detector;
}

TEST(LanguageDetect, CldOnRealText) {
  EXPECT_EQ(detect_source_language("Hôm nay trời đẹp quá, chúng tôi sẽ đi dạo công viên gần nhà và ăn trưa "
                                   "cùng với gia đình ở một quán phở rất ngon."),
            "vi");
  EXPECT_EQ(detect_source_language("The weather is lovely today, so we will take a walk in the park near our "
                                   "house and have lunch with the family at a small restaurant."),
            "en");
  // Digits and punctuation hold no words to judge by, so the answer is empty, not a default
  // language.
  EXPECT_EQ(detect_source_language("12345 !!! ..."), std::nullopt);
}

}  // namespace
}  // namespace sv::engine
