#include "core/private_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace sv::core {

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

Result<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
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
  // Errors name the file at fault: the temporary file until it is written,
  // then the file it replaces, then the folder. A temporary file of ours
  // that a failed step leaves is removed (one that was in the way is not
  // ours).
  auto failed = [](std::string_view file, const std::string& why) {
    return err(std::string(file) + ": " + why);
  };
  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600));
  if (fd.get() < 0) return failed(temp_name, os_error(errno));
  auto discard = [&](std::string_view file, int code) {
    ::unlink(temp.c_str());
    return failed(file, os_error(code));
  };
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return discard(temp_name, errno);
  if (!S_ISREG(st.st_mode)) return failed(temp_name, "not a regular file");
  // A temporary file left by an earlier run keeps its old mode otherwise.
  if (::fchmod(fd.get(), 0600) != 0) return discard(temp_name, errno);
  if (auto written = write_all(fd.get(), bytes); !written) return discard(temp_name, written.error());
  if (::fsync(fd.get()) != 0) return discard(temp_name, errno);
  if (fd.close() != 0) return discard(temp_name, errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return discard(name, errno);
  if (auto synced = sync_dir(dir); !synced) return failed(dir.string(), synced.error());
  return ok();
}

Result<std::optional<std::string>> read_private_file(const std::filesystem::path& path) {
  // Not blocking: a FIFO in the file's place must not hang the program.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return err(os_error(errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return err(os_error(errno));
  if (!S_ISREG(st.st_mode)) return err(std::string("not a regular file"));
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(os_error(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return std::optional<std::string>(std::move(out));
}

Status check_regular_or_absent(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ok();
  if (!S_ISREG(st.st_mode)) return err(path.filename().string() + " is not a regular file");
  return ok();
}

}  // namespace sv::core
