/*
 * Pins the language table itself, then the lookup from a code to its English name.
 */
#include "engine/languages.hpp"

#include <gtest/gtest.h>

#include <string>

namespace sv::engine {
namespace {

TEST(Languages, TableHoldsTheFortyFiveCodesInOrder) {
  std::string codes;
  // A space follows each code, the last one too, which is why the expected string ends in a space.
  for (const Language& l : language_table()) codes += std::string(l.code) + " ";
  EXPECT_EQ(
      codes,
      "ar bg bn cs da de el en es et fa fi fr he hi hr hu id it ja km ko lo lt lv ms nl no pl pt-BR pt-PT "
      "ro ru sk sl sr sv sw th tl tr uk vi zh-Hans zh-Hant ");
}

TEST(Languages, NamesAreMatchedWithoutAsciiCaseAndWithTheWholeCode) {
  struct Case {
    const char* code;
    std::optional<std::string_view> name;
  };
  // A lookup takes the entire code: `pt` finds neither `pt-BR` nor `pt-PT`, and `en-US` does not
  // fall back to `en`.
  const Case cases[] = {
      {"vi", "Vietnamese"},
      {"PT-BR", "Portuguese (Brazil)"},
      {"Pt-Br", "Portuguese (Brazil)"},
      {"pt-pt", "Portuguese (Portugal)"},
      {"ZH-HANS", "Chinese (Simplified)"},
      {"tl", "Filipino"},
      {"pt", std::nullopt},
      {"en-US", std::nullopt},
      {"e", std::nullopt},
      {"auto", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(language_name(c.code), c.name);
  }
}

}  // namespace
}  // namespace sv::engine
