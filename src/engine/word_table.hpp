#pragma once
// Enumerations that travel as exact words: entry i of a table is value i.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace sv::engine {

template <class E, size_t N>
std::optional<E> value_of_word(const std::array<std::string_view, N>& words, std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (words[i] == word) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace sv::engine
