/*
 * Parses the compiled-in JSON texts into one nested map and answers text lookups from it. The
 * shared table is a function-local static, so the first lookup pays for parsing and later ones
 * only read. A lookup falls from the asked locale to English and then to the key, so it has no
 * failure result. Reading a raw source goes straight to the compiled-in list and neither needs nor
 * triggers the parsed table.
 */
#include "config/locales.hpp"

#include <cstdlib>

#include "base/json.hpp"
#include "base/log.hpp"

namespace sv::config {

Result<LocaleTexts> parse_locale_file(std::string_view json) {
  auto parsed = parse_json_strict(json);
  if (!parsed.ok()) return err(std::move(parsed).error());
  if (!parsed->is_object()) return err("a locale file must be one JSON object");
  LocaleTexts texts;
  for (const auto& member : parsed->items()) {
    // One member of another type rejects the whole file, so a partly filled table is not returned.
    if (!member.value().is_string()) return err(field_error(member.key(), "expected string"));
    texts.emplace(member.key(), member.value().get<std::string>());
  }
  return texts;
}

LocaleTable load_locale_table(std::span<const LocaleSource> sources) {
  LocaleTable table;
  for (const LocaleSource& source : sources) {
    auto texts = parse_locale_file(source.json);
    if (!texts.ok()) {
      // Only a faulty build gets here: the files are compiled in.
      log::line("file dịch phải là JSON phẳng khoá → chuỗi");
      std::abort();
    }
    // A later source with the same code replaces the earlier texts as a whole; the two are not
    // merged.
    table.insert_or_assign(std::string(source.code), std::move(texts).value());
  }
  return table;
}

const LocaleTable& locale_table() {
  static const LocaleTable table = load_locale_table(builtin_locale_sources());
  return table;
}

std::string lookup_text(const LocaleTable& table, std::string_view locale, std::string_view key) {
  // With vi = {a: "x"} and en = {b: "y"}, asking "vi" for "a" gives "x", for "b" gives "y" and for
  // "c" gives "c".
  if (auto texts = table.find(locale); texts != table.end() && !texts->second.empty()) {
    if (auto text = texts->second.find(key); text != texts->second.end()) return text->second;
  }
  if (auto english = table.find(std::string_view("en")); english != table.end()) {
    if (auto text = english->second.find(key); text != english->second.end()) return text->second;
  }
  return std::string(key);
}

std::string lookup_text(std::string_view locale, std::string_view key) {
  return lookup_text(locale_table(), locale, key);
}

std::string_view locale_source(std::string_view locale) {
  for (const LocaleSource& source : builtin_locale_sources()) {
    if (source.code == locale) return source.json;
  }
  return {};
}

}  // namespace sv::config
