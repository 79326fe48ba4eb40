#include "platform/linux/pseudo_terminal.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace sv::platform::linux_desktop {
namespace {

constexpr unsigned kPtmxMajor = 5, kPtmxMinor = 2;

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool is_pid_name(const char* name) {
  if (!*name) return false;
  for (const char* c = name; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The parent's pid from /proc/PID/stat; none when it cannot be read. The
// name field may hold spaces and parentheses, so the fields count from the
// last ')'.
std::optional<uint32_t> parent_of(const std::string& proc, const char* pid) {
  std::ifstream in(proc + "/" + pid + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  unsigned long ppid = 0;
  char state = 0;
  if (std::sscanf(line.c_str() + close + 1, " %c %lu", &state, &ppid) != 2) return std::nullopt;
  return static_cast<uint32_t>(ppid);
}

// The process and every process below it, the process first.
std::vector<uint32_t> with_descendants(const std::string& proc, uint32_t pid) {
  std::multimap<uint32_t, uint32_t> children;
  if (Dir dir{opendir(proc.c_str())}) {
    while (dirent* entry = readdir(dir.get())) {
      if (!is_pid_name(entry->d_name)) continue;
      if (auto parent = parent_of(proc, entry->d_name))
        children.emplace(*parent, static_cast<uint32_t>(std::strtoul(entry->d_name, nullptr, 10)));
    }
  }
  std::vector<uint32_t> out{pid};
  for (size_t i = 0; i < out.size(); ++i) {
    auto [first, last] = children.equal_range(out[i]);
    for (auto it = first; it != last; ++it)
      if (it->second != pid) out.push_back(it->second);
  }
  return out;
}

bool is_master(const std::string& fd_path) {
  char target[256];
  ssize_t n = readlink(fd_path.c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string_view name(target, static_cast<size_t>(n));
    if (name == "/dev/ptmx" || name == "/dev/pts/ptmx") return true;
  }
  // Another mount namespace names it otherwise; the device stays.
  struct stat st {};
  return stat(fd_path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == kPtmxMajor &&
         minor(st.st_rdev) == kPtmxMinor;
}

// True or false for a process whose descriptors were read; none when it has
// gone meanwhile; an error when they cannot be read.
Result<std::optional<bool>> scan(const std::string& proc, uint32_t pid) {
  const std::string fds = proc + "/" + std::to_string(pid) + "/fd";
  Dir dir{opendir(fds.c_str())};
  if (!dir) {
    if (errno == ENOENT) return std::optional<bool>{};
    return err("cannot read the descriptors of process " + std::to_string(pid) + ": " + std::strerror(errno));
  }
  while (dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    if (is_master(fds + "/" + entry->d_name)) return std::optional<bool>{true};
  }
  return std::optional<bool>{false};
}

}  // namespace

Result<bool> holds_pseudo_terminal_master(const std::string& proc, uint32_t pid) {
  if (pid == 0) return err("no process");
  bool first = true;
  for (uint32_t p : with_descendants(proc, pid)) {
    auto held = scan(proc, p);
    if (!held) return err(held.error());
    if (!*held) {
      // The window's own process must be there; one below it may just have ended.
      if (first) return err("no process " + std::to_string(pid));
    } else if (**held) {
      return true;
    }
    first = false;
  }
  return false;
}

}  // namespace sv::platform::linux_desktop
