#pragma once
// Files of the data directory: the folder is the user's alone (0700), its
// files too (0600), and a file is replaced whole or not at all.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::core {

// Creates the folder (0700) and its missing parents; an existing folder is
// left as it is. The error is the operating system's text.
Status ensure_private_dir(const std::filesystem::path& dir);

// Writes `bytes` to `temp_name` in `dir` (0600), flushes it to the disk,
// renames it over `name` and flushes the folder. On failure `name` keeps its
// old content, no temporary file of this save is left, and the error is the
// name of the file at fault (`temp_name` for the steps before the rename,
// `name` for the rename, the folder's path for its flush), ": " and the
// operating system's text.
Status write_private_file(const std::filesystem::path& dir, std::string_view name, std::string_view temp_name,
                          std::string_view bytes);

// The whole content of a regular file; none when it is missing. A file that
// is there but cannot be read, or is not a regular file (a FIFO would block),
// is an error: the operating system's text.
Result<std::optional<std::string>> read_private_file(const std::filesystem::path& path);

// Fails when something other than a regular file stands at `path`.
Status check_regular_or_absent(const std::filesystem::path& path);

}  // namespace sv::core
