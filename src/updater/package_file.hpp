#pragma once
// A downloaded package in a file of its own, so that it is never held in
// memory: made without a name (O_TMPFILE; on a file system without it, a
// name unlinked at once) and readable by this user alone, in the user's
// private folder. Nothing of it outlives the object, or the process: a
// failed, refused or cancelled download leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::updater {

class PackageFile {
 public:
  // Creates the folder (0700) when it is missing.
  static Result<PackageFile> create(const std::filesystem::path& dir);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  PackageFile(const PackageFile&) = delete;
  PackageFile& operator=(const PackageFile&) = delete;
  ~PackageFile();

  // Adds `bytes` at the end.
  Status append(std::string_view bytes);
  uint64_t size() const { return size_; }
  // Hands the whole content to `each` in pieces, in order; stops at the
  // first error (of reading, or of `each`).
  Status read_each(const std::function<Status(std::string_view)>& each) const;
  // Up to `n` bytes from the start.
  Result<std::string> head(size_t n) const;
  int fd() const { return fd_; }

 private:
  explicit PackageFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace sv::updater
