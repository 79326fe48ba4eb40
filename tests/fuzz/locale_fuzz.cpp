// Locale files: never a crash, and a table built from an accepted file
// answers every key it holds with that key's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "config/locales.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view json(reinterpret_cast<const char*>(data), size);
  auto texts = sv::config::parse_locale_file(json);
  if (!texts) return 0;
  sv::config::LocaleTable table;
  table.emplace("vi", *texts);
  for (const auto& [key, text] : *texts) {
    if (sv::config::lookup_text(table, "vi", key) != text) std::abort();
  }
  (void)sv::config::lookup_text(table, "en", "missing.key");
  return 0;
}
