// The install on Linux: taken out of the slot, verified again, ELF-checked,
// written beside the executable and renamed over it, then the restart.

#include "updater/update_install.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/minisign_signer.hpp"
#include "support/package_files.hpp"
#include "support/temp_dir.hpp"

namespace sv::updater {

namespace {

namespace fs = std::filesystem;
using testing::MinisignKeyPair;
using testing::package_file;
using testing::TempDir;

// Tests the install from its parts to the whole: check_executable() compares a package's ELF
// header with that of a program on this machine, replace_executable() swaps the file, and
// install_pending_update() takes the update from the slot, verifies it, replaces the program and
// restarts it. Install holds the state for the last one, with hooks that point to a file in a
// temporary folder and note the restart instead of doing it. Packages go straight into the slot
// through pend(), so no server is involved.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& p, const std::string& bytes, fs::perms mode = fs::perms(0755)) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the mode changes.
  std::ofstream(p, std::ios::binary) << bytes;
  fs::permissions(p, mode);
}
// An ELF file for this machine: the header of the test program itself.
std::string elf_for_this_machine(const std::string& body) {
  // 64 bytes are the size of a 64-bit ELF header. Taking a real one makes class, byte order and
  // machine fit the host the test runs on.
  std::string header(64, '\0');
  std::ifstream("/proc/self/exe", std::ios::binary).read(header.data(), 64);
  return header + body;
}

// Counts names that begin with a dot too, so a forgotten temporary file shows whatever it is
// called.
size_t entries(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
}

TEST(ExecutableCheck, OnlyAnElfProgramForThisMachine) {
  const std::string good = elf_for_this_machine("body");
  EXPECT_TRUE(check_executable(good, "/proc/self/exe").ok());
  // Changes one byte in a copy, so these cases differ from the accepted program in one header
  // field: offset 4 is the class, 5 the byte order, 16 the file type and 18 the machine.
  auto changed = [&](size_t at, char to) {
    std::string s = good;
    s[at] = to;
    return s;
  };
  for (const auto& [name, package] : std::vector<std::pair<std::string, std::string>>{
           {"not ELF", "MZ" + good.substr(2)},
           {"short", good.substr(0, 40)},
           {"another class", changed(4, good[4] == 2 ? 1 : 2)},
           {"another byte order", changed(5, good[5] == 1 ? 2 : 1)},
           {"another machine", changed(18, static_cast<char>(good[18] + 1))},
           {"a core file", changed(16, 4)},
       })
    EXPECT_FALSE(check_executable(package, "/proc/self/exe").ok()) << name;
}

TEST(ReplaceExecutable, ReplacesTheFileWholeAndLeavesNothingBehind) {
  TempDir dir;
  const fs::path exe = dir.path() / "sorvane";
  // 0750 differs from write_file's default of 0755, so finding it again shows that the mode came
  // from the old file.
  write_file(exe, "old program", fs::perms(0750));
  TempDir downloads;
  ASSERT_TRUE(replace_executable(exe, package_file(downloads.path(), "new program")).ok());
  EXPECT_EQ(read_file(exe), "new program");
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0750)) << "the old file's bits";
  EXPECT_EQ(entries(dir.path()), 1u) << "no private file left";
}

TEST(ReplaceExecutable, AFolderTheUserCannotWriteIsAClearError) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "root writes every folder (the end-to-end test covers this as another user)";
  TempDir dir;
  const fs::path folder = dir.path() / "system";
  fs::create_directory(folder);
  write_file(folder / "sorvane", "old program");
  // The program can be read, but no new file can be made beside it, which the replacement needs
  // for its rename.
  fs::permissions(folder, fs::perms(0555));
  auto replaced = replace_executable(folder / "sorvane", package_file(dir.path(), "new program"));
  ASSERT_FALSE(replaced.ok());
  EXPECT_NE(replaced.error().find("this user cannot replace the program in"), std::string::npos)
      << replaced.error();
  EXPECT_EQ(read_file(folder / "sorvane"), "old program");
}

// exe is built from dir, so dir must be declared first. The hooks hold `this`, so an Install must
// not be moved once made.
struct Install {
  MinisignKeyPair key;
  TempDir dir;
  TempDir downloads;
  fs::path exe = dir.path() / "sorvane";
  UpdateSettings settings;
  PendingUpdateSlot slot;
  std::vector<fs::path> restarts;
  std::string restart_error;
  InstallHooks hooks;

  Install() {
    settings.endpoint = "https://dl.example/download/latest.json";
    settings.public_key = key.public_key_setting();
    settings.running_version = "1.0.0";
    write_file(exe, elf_for_this_machine("old program"));
    hooks.executable = [this]() -> Result<fs::path> { return exe; };
    // Notes the path before it fails, so a test can tell a failed restart from one that was not
    // tried.
    hooks.restart = [this](const fs::path& p) -> Status {
      restarts.push_back(p);
      if (!restart_error.empty()) return err(restart_error);
      return ok();
    };
  }
  void pend(const std::string& package, const std::string& version = "1.2.0") {
    slot.replace(PendingUpdate{version, key.sign(package, "version:" + version),
                               package_file(downloads.path(), package)});
  }
  Status install() { return install_pending_update(&slot, settings, hooks); }
};

TEST(InstallPendingUpdate, NothingPending) {
  Install i;
  EXPECT_EQ(i.install().error(), "no pending update");
  EXPECT_EQ(install_pending_update(nullptr, i.settings, i.hooks).error(), "no pending update");
  EXPECT_TRUE(i.restarts.empty());
}

TEST(InstallPendingUpdate, ReplacesTheProgramThenRestartsIt) {
  Install i;
  const std::string package = elf_for_this_machine("new program");
  i.pend(package);
  // The failing restart shows the order: by then the new program is in place, and it stays there.
  i.restart_error = "exec failed";
  EXPECT_EQ(i.install().error(), "exec failed");
  EXPECT_EQ(read_file(i.exe), package);
  EXPECT_EQ(i.restarts, (std::vector<fs::path>{i.exe}));
  EXPECT_FALSE(i.slot.version()) << "the slot stays empty";
  EXPECT_EQ(i.install().error(), "no pending update");
}

TEST(InstallPendingUpdate, FailuresLeaveTheProgramAndEmptyTheSlot) {
  struct Case {
    const char* name;
    std::function<void(Install&)> arrange;
  };
  const std::vector<Case> cases = {
      {"package changed after the download",
       [](Install& i) {
         std::string package = elf_for_this_machine("new program");
         i.pend(package);
         auto update = i.slot.take();
         // Offset 70 is past the 64-byte header and the length stays the same, so the ELF check
         // would still pass: verifying the signature again has to find this.
         ASSERT_EQ(::pwrite(update->package.fd(), "!", 1, 70), 1);
         i.slot.replace(std::move(*update));
       }},
      {"signed version no longer newer",
       [](Install& i) { i.pend(elf_for_this_machine("new program"), "1.0.0"); }},
      {"not a program for this machine",
       [](Install& i) { i.pend("#!/bin/sh\necho new\n" + std::string(64, ' ')); }},
      {"the key changed",
       [](Install& i) {
         i.pend(elf_for_this_machine("new program"));
         i.settings.public_key = MinisignKeyPair().public_key_setting();
       }},
      {"executable deleted",
       [](Install& i) {
         i.pend(elf_for_this_machine("new program"));
         i.hooks.executable = []() -> Result<fs::path> {
           return err("the program's own file has been removed or replaced");
         };
       }},
  };
  for (const auto& test : cases) {
    Install i;
    test.arrange(i);
    auto installed = i.install();
    EXPECT_FALSE(installed.ok()) << test.name;
    EXPECT_EQ(read_file(i.exe), elf_for_this_machine("old program")) << test.name;
    EXPECT_EQ(entries(i.dir.path()), 1u) << test.name;
    EXPECT_TRUE(i.restarts.empty()) << test.name;
    // A failed update is not kept for another try: the first call has already taken it out.
    EXPECT_EQ(i.install().error(), "no pending update") << test.name;
  }
}

}  // namespace
}  // namespace sv::updater
