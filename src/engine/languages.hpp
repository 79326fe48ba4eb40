#pragma once
// The 45 supported language codes with their English names, in table order.

#include <optional>
#include <span>
#include <string_view>

namespace sv::engine {

struct Language {
  std::string_view code;
  std::string_view name;  // English
};

std::span<const Language> language_table();

// The English name of a code, matched without regard to ASCII case and with
// exactly the code's length; none for "auto" and unknown codes.
std::optional<std::string_view> language_name(std::string_view code);
inline bool is_language_code(std::string_view code) { return language_name(code).has_value(); }

}  // namespace sv::engine
