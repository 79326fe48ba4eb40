#include "updater/update_install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

namespace sv::updater {
namespace {

constexpr size_t kElfHeader = 64;  // ELF64; ELF32's is shorter

std::string errno_text(int e) { return std::generic_category().message(e); }

bool is_permission_error(int e) { return e == EACCES || e == EPERM || e == EROFS; }

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return err(errno_text(n < 0 ? errno : EIO));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

Status fsync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err(errno_text(errno));
  int done = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (done != 0) return err(errno_text(e));
  return ok();
}

std::string cannot_write(const std::filesystem::path& folder) {
  return "this user cannot replace the program in " + folder.string() +
         "; update Sorvane the way it was installed (for example with the package manager)";
}

}  // namespace

Result<std::filesystem::path> running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return err("the program's own file cannot be found: " + ec.message());
  if (path.string().ends_with(" (deleted)"))
    return err("the program's own file has been removed or replaced");
  return path;
}

Status check_executable(std::string_view package, const std::filesystem::path& running) {
  // `package` is the file's head: the checks below read no further.
  if (package.size() < kElfHeader || package.substr(0, 4) !=
                                         "\x7f"
                                         "ELF")
    return err("the update is not a program for Linux");
  std::array<char, kElfHeader> own{};
  std::ifstream in(running, std::ios::binary);
  if (!in.read(own.data(), own.size())) return err("the program's own file cannot be read");
  // Class (32/64 bit), byte order, and the machine (e_machine, bytes 18-19).
  if (package[4] != own[4] || package[5] != own[5] || package[18] != own[18] || package[19] != own[19])
    return err("the update is a program for another kind of computer");
  // e_type: an executable or a position-independent one.
  const bool little = package[5] == 1;
  const auto type = static_cast<uint8_t>(package[little ? 16 : 17]);
  if (package[little ? 17 : 16] != 0 || (type != 2 && type != 3)) return err("the update is not a program");
  return ok();
}

Status replace_executable(const std::filesystem::path& target, const PackageFile& package) {
  const std::filesystem::path folder = target.parent_path();
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0)
    return err("the program's own file cannot be read: " + errno_text(errno));
  if (!S_ISREG(st.st_mode)) return err("the program's own file is not a regular file");

  std::string name = (folder / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    if (is_permission_error(e)) return err(cannot_write(folder));
    return err("the update cannot be written beside the program: " + errno_text(e));
  }
  auto fail = [&](const std::string& text) -> Status {
    ::close(fd);
    ::unlink(name.c_str());
    return err(text);
  };
  if (auto written = package.read_each([&](std::string_view piece) { return write_all(fd, piece); });
      !written)
    return fail("the update cannot be written beside the program: " + written.error());
  if (::fsync(fd) != 0) return fail("the update cannot be written beside the program: " + errno_text(errno));
  // Only once it is whole does the file become executable, with the bits the
  // old one had (at least the owner's execute bit).
  if (::fchmod(fd, (st.st_mode & 0777) | S_IRUSR | S_IXUSR) != 0)
    return fail("the update cannot be made executable: " + errno_text(errno));
  if (::close(fd) != 0) {
    ::unlink(name.c_str());
    return err("the update cannot be written beside the program: " + errno_text(errno));
  }
  if (::rename(name.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(name.c_str());
    if (is_permission_error(e)) return err(cannot_write(folder));
    return err("the update cannot replace the program: " + errno_text(e));
  }
  // The rename is in place; a failed flush of the folder only risks it on a
  // power cut, so it is not worth undoing.
  (void)fsync_folder(folder);
  return ok();
}

Status install_pending_update(PendingUpdateSlot* slot, const UpdateSettings& settings,
                              const InstallHooks& hooks) {
  auto update = slot ? slot->take() : std::nullopt;
  if (!update) return err("no pending update");
  SV_TRY_ASSIGN(auto updater, make_updater(settings));
  // The file has no name and is this user's alone; this check guards
  // against everything that happened since the download's (and a changed
  // key).
  SV_TRY(check_package(updater, update->signature, update->package, update->version));
  SV_TRY_ASSIGN(auto executable, hooks.executable ? hooks.executable() : running_executable());
  SV_TRY_ASSIGN(auto head, update->package.head(kElfHeader));
  SV_TRY(check_executable(head, executable));
  SV_TRY(replace_executable(executable, update->package));
  update.reset();
  if (!hooks.restart)
    return err("the program cannot start again by itself; start it again to use the update");
  return hooks.restart(executable);
}

}  // namespace sv::updater
