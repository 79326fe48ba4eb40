// Telling a terminal emulator by the pseudo-terminal master that it, or a
// process below it, holds.

#include "platform/linux/pseudo_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace sv::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using sv::testing::TempDir;
using sv::testing::write_file;

// A proc tree of our own: PID's parent and its descriptors' targets.
void add_process(const TempDir& proc, int pid, int parent, std::initializer_list<const char*> fds) {
  fs::create_directories(proc / std::to_string(pid) / "fd");
  write_file(proc / std::to_string(pid) / "stat",
             std::to_string(pid) + " (a (odd) name) S " + std::to_string(parent) + " 1 1 0 -1\n");
  int n = 0;
  for (const char* target : fds)
    fs::create_symlink(target, proc / std::to_string(pid) / "fd" / std::to_string(n++));
}

// "yes", "no" or "error".
std::string answer(const std::string& proc, uint32_t pid) {
  auto held = holds_pseudo_terminal_master(proc, pid);
  return !held ? "error" : *held ? "yes" : "no";
}

TEST(PseudoTerminal, ToldFromTheDescriptorsOfTheProcessAndThoseBelowIt) {
  TempDir proc;
  add_process(proc, 10, 1, {"/dev/null", "/dev/ptmx"});    // a terminal emulator
  add_process(proc, 20, 1, {"/dev/null", "pipe:[1234]"});  // an editor
  add_process(proc, 21, 20, {"/dev/null"});                // its helper
  add_process(proc, 22, 21, {"/dev/pts/ptmx"});            // its terminal tab, two levels down
  add_process(proc, 30, 1, {"/dev/null"});
  add_process(proc, 31, 30, {"socket:[99]"});
  add_process(proc, 40, 1, {});
  fs::remove(proc / "40" / "fd");
  write_file(proc / "40" / "fd", "");  // descriptors that cannot be read

  const std::string root = proc.path().string();
  EXPECT_EQ(answer(root, 10), "yes");
  EXPECT_EQ(answer(root, 20), "yes");
  EXPECT_EQ(answer(root, 30), "no");
  EXPECT_EQ(answer(root, 40), "error");
  EXPECT_EQ(answer(root, 50), "error") << "a process that does not exist";
  EXPECT_EQ(answer(root, 0), "error");
}

TEST(PseudoTerminal, ARealProcessHoldingAMaster) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    char byte = master >= 0 ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    pause();
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(answer("/proc", uint32_t(child)), "yes");
  // Its parent holds none itself, but the process below it does.
  EXPECT_EQ(answer("/proc", uint32_t(getpid())), "yes");
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(answer("/proc", uint32_t(child)), "error");
}

}  // namespace
}  // namespace sv::platform::linux_desktop
