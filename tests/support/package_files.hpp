#pragma once
// A downloaded package's file holding given bytes, for the updater's tests.

#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "updater/package_file.hpp"

namespace sv::testing {

inline updater::PackageFile package_file(const std::filesystem::path& dir, std::string_view bytes) {
  auto file = updater::PackageFile::create(dir);
  if (!file) throw std::runtime_error(file.error());
  if (auto stored = file->append(bytes); !stored) throw std::runtime_error(stored.error());
  return std::move(*file);
}

}  // namespace sv::testing
