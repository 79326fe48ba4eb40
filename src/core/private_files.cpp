#include "core/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace sv::app {

namespace {

std::string os_error(int code) { return std::strerror(code); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close is seen.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(os_error(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

Status sync_dir(const std::filesystem::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return err(os_error(errno));
  if (::fsync(fd.get()) != 0) return err(os_error(errno));
  return ok();
}

}  // namespace

Status ensure_private_dir(const std::filesystem::path& dir) {
  if (dir.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (ec) return err(ec.message());
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return err(os_error(errno));
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return err(os_error(errno));
  if (!S_ISDIR(st.st_mode)) return err(os_error(ENOTDIR));
  return ok();
}

Status write_private_file(const std::filesystem::path& dir, std::string_view name, std::string_view temp_name,
                          std::string_view bytes) {
  const auto temp = dir / temp_name;
  const auto target = dir / name;
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return err(os_error(errno));
  // A temporary file left by an earlier run keeps its old mode otherwise.
  if (::fchmod(fd.get(), 0600) != 0) return err(os_error(errno));
  SV_TRY(write_all(fd.get(), bytes));
  if (::fsync(fd.get()) != 0) return err(os_error(errno));
  if (fd.close() != 0) return err(os_error(errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) return err(os_error(errno));
  return sync_dir(dir);
}

std::optional<std::string> read_private_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace sv::app
