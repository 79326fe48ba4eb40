#pragma once
// Detection of the source language for "auto" (CLD2). Its tables are part of
// the shared library and are paged in by the first detection only.

#include <optional>
#include <string>
#include <string_view>

namespace sv::engine {

// The language-table code for a detector language code; none for the
// languages the program does not detect.
std::optional<std::string_view> code_for_detected(std::string_view detector_code);

// A code of the language table, or none when the detector is not reliably
// sure (confidence 0.9 or less) or finds a language without a code here.
std::optional<std::string> detect_source_language(std::string_view text);

}  // namespace sv::engine
