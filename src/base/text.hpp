#pragma once
// UTF-8 and Unicode helpers. Inputs are UTF-8; text from outside the program
// goes through sanitize_utf8 where it enters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sv::text {

// Unicode White_Space property (U+0009..000D, 0020, 0085, 00A0, 1680,
// 2000..200A, 2028, 2029, 202F, 205F, 3000).
bool is_white_space(char32_t c);

// Removes Unicode white space at both ends. The input must be valid UTF-8.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
// True when empty or only Unicode white space.
bool is_blank(std::string_view s);

struct Decoded {
  char32_t code_point;  // U+FFFD when ill-formed
  size_t length;        // bytes taken; for an ill-formed sequence its maximal subpart
  bool valid;
};
// The scalar value that starts at byte `i` (i < s.size()).
Decoded decode(std::string_view s, size_t i);

bool is_valid_utf8(std::string_view s);
// Every ill-formed sequence becomes U+FFFD (maximal subparts, as the Unicode
// standard recommends). Valid input comes back unchanged.
std::string sanitize_utf8(std::string_view s);

// Number of Unicode scalar values.
size_t char_count(std::string_view s);
// The first `n` scalar values (the whole text when it is shorter).
std::string_view cut_chars(std::string_view s, size_t n);
// Number of UTF-16 code units the text takes.
size_t utf16_length(std::string_view s);

// Full Unicode case mapping (may change the length: "ß" -> "SS").
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
// ASCII only: A-Z / a-z change, every other byte stays.
std::string ascii_lower(std::string_view s);
bool ascii_iequals(std::string_view a, std::string_view b);

// The lines of `text`, each without its "\n"; a last line may lack it, and
// a final "\n" starts no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Replaces every occurrence of `from` (non-empty) by `to`.
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);

}  // namespace sv::text
