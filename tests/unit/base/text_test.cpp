#include "base/text.hpp"

#include <gtest/gtest.h>

namespace sv::text {
namespace {

constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(Text, TrimUnicodeWhiteSpace) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xE3\x80\x80 hi\xC2\xA0\t", "hi"},  // U+3000 ... U+00A0
      {"\xE2\x80\xA8\xE2\x80\x8A"
       "a b"
       "\xC2\x85",
       "a b"},  // U+2028, U+200A, U+0085
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},  // U+200B is not white space
      {"  ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim(in), out) << in;
  EXPECT_EQ(trim_start("\xC2\xA0"
                       "a "),
            "a ");
  EXPECT_EQ(trim_end(" a\xE3\x80\x80"), " a");
  // A stray byte at an end is content, not something to step over.
  EXPECT_EQ(trim_end("a \x80"), "a \x80");
  EXPECT_TRUE(is_blank("\xE3\x80\x80\n \xC2\xA0"));
  EXPECT_FALSE(is_blank("\xE3\x80\x80."));
}

TEST(Text, SanitizeReplacesMaximalSubparts) {
  const std::pair<std::string, std::string> cases[] = {
      {"ti\xE1\xBA\xBFng", "ti\xE1\xBA\xBFng"},  // valid stays
      {"a\xC0\xAF"
       "b",
       std::string("a") + kFffd + kFffd + "b"},              // overlong: two bytes, two marks
      {"\xE0\x80\xAF", std::string(kFffd) + kFffd + kFffd},  // overlong three-byte
      {"\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},  // surrogate U+D800
      {"\xE1\xBA", kFffd},                                   // truncated at end: one mark
      {"\xF0\x9F\x98"
       "x",
       std::string(kFffd) + "x"},                                        // truncated four-byte
      {"\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},  // above U+10FFFF
      {"\x80\xBF", std::string(kFffd) + kFffd},                          // lone continuations
      {"\xFF", kFffd},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(sanitize_utf8(in), out) << in;
    EXPECT_EQ(is_valid_utf8(in), in == out) << in;
  }
}

TEST(Text, CountsAndCuts) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
  const std::string s = "a" + emoji + "\xC3\xA9";
  EXPECT_EQ(char_count(s), 3u);
  EXPECT_EQ(utf16_length(s), 4u);
  EXPECT_EQ(utf16_length(emoji), 2u);
  EXPECT_EQ(cut_chars(s, 1), "a");
  EXPECT_EQ(cut_chars(s, 2), "a" + emoji);  // never splits the emoji
  EXPECT_EQ(cut_chars(s, 99), s);
  EXPECT_EQ(cut_chars(s, 0), "");
}

TEST(Text, FullCaseMapping) {
  const std::pair<std::string, std::string> upper[] = {
      {"\xC3\x9F", "SS"},        // ß
      {"\xC7\x86", "\xC7\x84"},  // ǆ -> Ǆ
      {"ti\xE1\xBA\xBFng vi\xE1\xBB\x87t", "TI\xE1\xBA\xBENG VI\xE1\xBB\x86T"},
      {"i", "I"},  // root locale, not Turkish
  };
  for (const auto& [in, out] : upper) EXPECT_EQ(to_upper(in), out) << in;
  EXPECT_EQ(to_lower("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");  // final sigma
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");  // İ -> i + combining dot
}

TEST(Text, AsciiHelpers) {
  EXPECT_EQ(ascii_lower("Content-TYPE \xC3\x89"), "content-type \xC3\x89");
  EXPECT_TRUE(ascii_iequals("Bearer", "bEARER"));
  EXPECT_FALSE(ascii_iequals("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(ascii_iequals("ab", "abc"));
}

TEST(Text, ReplaceAll) {
  EXPECT_EQ(replace_all("aaa", "a", "aa"), "aaaaaa");  // replacement not rescanned
  EXPECT_EQ(replace_all("x{n}y{n}", "{n}", ""), "xy");
  EXPECT_EQ(replace_all("abc", "", "z"), "abc");
}

}  // namespace
}  // namespace sv::text
