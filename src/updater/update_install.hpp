#pragma once
// Installing the pending update on Linux: the package is the program's
// executable file itself. It is verified again, checked to be an ELF file
// for this machine, written to a private file beside the running
// executable, flushed, renamed over it (the folder flushed too), and the
// program starts again from it. A folder the user cannot write is an error
// text; nothing ever asks for more privileges.

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "updater/package_file.hpp"
#include "updater/update_check.hpp"

namespace sv::updater {

struct InstallHooks {
  // The running executable (readlink of /proc/self/exe by default).
  std::function<Result<std::filesystem::path>()> executable;
  // The clean-up and the start of `executable` in this process's place;
  // returns only when it could not.
  std::function<Status(const std::filesystem::path& executable)> restart;
};

// Takes the update out of `slot` (it stays empty whatever happens), checks
// and installs it, then restarts. Returns only on failure, with its text;
// "no pending update" when nothing waits.
Status install_pending_update(PendingUpdateSlot* slot, const UpdateSettings& settings,
                              const InstallHooks& hooks);

// The path of the running executable; fails when it has been deleted.
Result<std::filesystem::path> running_executable();

// Whether the file that begins with `head` (its first 64 bytes, or all of a
// shorter one) is an ELF executable of the same class, byte order and
// machine as the file at `running`.
Status check_executable(std::string_view head, const std::filesystem::path& running);

// Copies `package` to a fresh private file in `target`'s folder, flushes it,
// gives it `target`'s permission bits, renames it over `target` and flushes
// the folder. On failure `target` is untouched and the private file gone.
Status replace_executable(const std::filesystem::path& target, const PackageFile& package);

}  // namespace sv::updater
