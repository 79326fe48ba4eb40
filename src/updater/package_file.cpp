/*
 * Keeps a growing run of bytes in a temporary file that has no lasting name and is reached through
 * its descriptor alone. create() opens it, append() writes at the tracked size, and read_each()
 * and head() read back from explicit offsets. Since pread and pwrite leave the descriptor's own
 * position alone, reading does not disturb a later append.
 */
#include "updater/package_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include "core/private_files.hpp"

namespace sv::updater {
namespace {

constexpr size_t kPiece = size_t{1} << 16;

std::string errno_text(int e) { return std::generic_category().message(e); }

std::string cannot_store(const std::filesystem::path& dir, const std::string& why) {
  return "the update cannot be stored in " + dir.string() + ": " + why;
}

}  // namespace

Result<PackageFile> PackageFile::create(const std::filesystem::path& dir) {
  if (dir.empty()) return err("the update cannot be stored: no folder of this user's is known");
  if (auto made = core::ensure_private_dir(dir); !made) return err(cannot_store(dir, made.error()));
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors are taken to mean that O_TMPFILE is not supported here; others, such as EACCES,
  // skip the fallback and are reported.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = (dir / ".update-XXXXXX").string();
    // mkostemp fills in the X's in `name` itself, so unlink gets the real name. Unlinking only on
    // success keeps errno intact for the report below.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return err(cannot_store(dir, errno_text(errno)));
  return PackageFile(fd);
}

// The source is left with -1 and size 0, so its destructor closes nothing; otherwise both objects
// would close the same descriptor.
PackageFile::PackageFile(PackageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  // Without this test a self-assignment would close the very descriptor it is to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PackageFile::~PackageFile() {
  if (fd_ >= 0) ::close(fd_);
}

// A short write moves both the size and the view on: if 60 of 100 bytes are written, the next
// round writes the other 40 behind them. After an error, `size_` still counts what was written
// before it.
Status PackageFile::append(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    // A return of zero sets no errno, so EIO stands in for it.
    if (n <= 0) return err("the update cannot be stored: " + errno_text(n < 0 ? errno : EIO));
    size_ += static_cast<uint64_t>(n);
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

Status PackageFile::read_each(const std::function<Status(std::string_view)>& each) const {
  // One buffer serves every round, so `each` must not keep its view. With full reads, 150000 bytes
  // arrive as 65536, 65536 and 18928.
  std::vector<char> piece(kPiece);
  uint64_t at = 0;
  while (at < size_) {
    ssize_t n = ::pread(fd_, piece.data(), piece.size(), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return err("the downloaded update cannot be read: " + errno_text(errno));
    // At an early end of file `at` would stop moving and the loop would never finish.
    if (n == 0) return err("the downloaded update is shorter than it was");
    SV_TRY(each(std::string_view(piece.data(), static_cast<size_t>(n))));
    at += static_cast<uint64_t>(n);
  }
  return ok();
}

Result<std::string> PackageFile::head(size_t n) const {
  std::string out(static_cast<size_t>(std::min<uint64_t>(n, size_)), '\0');
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return err("the downloaded update cannot be read: " + errno_text(errno));
    // Unlike read_each, an early end of file is no error here: the result is just shorter.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

}  // namespace sv::updater
