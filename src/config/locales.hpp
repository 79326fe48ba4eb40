#pragma once
// The two built-in interface locales ("vi", "en"), each a flat map of text
// keys to texts, compiled in from locales/vi.json and locales/en.json.

#include <map>
#include <string>
#include <string_view>

namespace sv::config {

using LocaleTable = std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>>;

// Parsed once, on first use, under a once-only initialisation. A built-in file
// that is not a flat object of strings ends the program with
// "file dịch phải là JSON phẳng khoá → chuỗi".
const LocaleTable& locale_table();

// The text of `key` in `locale`; else in "en"; else the key itself. A locale
// whose table is empty counts as missing. No "@win" variants, no glyph
// rewrite.
std::string lookup_text(std::string_view locale, std::string_view key);

// The raw JSON texts as compiled in (the front end gets the same files).
std::string_view locale_source(std::string_view locale);

}  // namespace sv::config
