#pragma once
// The two built-in interface locales ("vi", "en"), each a flat map of text
// keys to texts, compiled in from locales/vi.json and locales/en.json.

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::config {

using LocaleTexts = std::map<std::string, std::string, std::less<>>;
using LocaleTable = std::map<std::string, LocaleTexts, std::less<>>;

// Parsed once, on first use, under a once-only initialisation. A built-in file
// that is not a flat object of strings ends the program with
// "file dịch phải là JSON phẳng khoá → chuỗi".
const LocaleTable& locale_table();

// The text of `key` in `locale`; else in "en"; else the key itself. A locale
// whose table is empty counts as missing. No "@win" variants, no glyph
// rewrite.
std::string lookup_text(std::string_view locale, std::string_view key);

// The raw JSON texts as compiled in (the front end gets the same files);
// empty for a code that has no file.
std::string_view locale_source(std::string_view locale);

// One compiled-in file.
struct LocaleSource {
  std::string_view code;  // "vi"
  std::string_view json;
};

// The compiled-in files: "vi", then "en".
std::span<const LocaleSource> builtin_locale_sources();

// One locale file: exactly one JSON object whose every member is a string,
// nothing but white space after it, no key twice.
Result<LocaleTexts> parse_locale_file(std::string_view json);

// Builds a table from `sources`, ending the program as `locale_table` does
// when one of them is not a locale file.
LocaleTable load_locale_table(std::span<const LocaleSource> sources);

// `lookup_text` over a given table.
std::string lookup_text(const LocaleTable& table, std::string_view locale, std::string_view key);

}  // namespace sv::config
