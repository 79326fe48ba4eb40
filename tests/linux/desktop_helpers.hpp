/*
 * Starts other programs and waits for what they bring about. `run` takes a program from start to
 * end while feeding and draining its pipes; `Child` keeps one running beside the caller and stops
 * it in its destructor. Both look the program up on PATH and hand it this process's environment,
 * so a variable set before the call reaches it. `wait_until` is for effects that show up
 * elsewhere, such as a window coming to the front, which a program's exit or first line does not
 * prove.
 */
#pragma once
// Running other X clients from the desktop tests.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sv::testing {

// Runs a program to its end with `input` on its standard input; gives its
// standard output.
inline std::string run(const std::vector<std::string>& args, const std::string& input = {}) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // The program must not hold the write end of its own input, or it would never see that input
  // end.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While this copy stays open the read loop below cannot reach end of file.
  close(out[1]);
  // Writing on its own thread keeps both pipes moving: with large input and output, each side
  // could otherwise block on a full pipe.
  std::thread writer([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(in[1]);
  });
  std::string output;
  char buffer[65536];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(n));
  close(out[0]);
  writer.join();
  if (rc == 0) waitpid(pid, nullptr, 0);
  return output;
}

// A program that runs beside the test until the object goes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, bool wait_ready_line = false) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // On failure the pid is set to 0, which makes the destructor skip kill and waitpid.
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    stdout_ = fdopen(out[0], "r");
    if (wait_ready_line && stdout_) {
      char line[256];
      if (!std::fgets(line, sizeof line, stdout_)) ready_ = false;
    }
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (stdout_) std::fclose(stdout_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  bool ready() const { return pid_ > 0 && ready_; }

 private:
  pid_t pid_ = 0;
  FILE* stdout_ = nullptr;
  bool ready_ = true;
};

// Polls `done` until it holds or `limit` passes.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return done();
}

}  // namespace sv::testing
