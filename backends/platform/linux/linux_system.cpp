/*
 * Answers questions about the process and its surroundings from the environment, /proc, pthreads
 * and GIO. Language lookup is a plain function over a getenv-like callback, and LinuxSystem feeds
 * it its own env, so values that are not UTF-8 count as unset there too. Both executable lookups
 * share one link reader, but only the lookup for this program cleans the kernel's mark off the
 * path.
 */
#include "platform/linux/linux_system.hpp"

#include <gio/gio.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "base/log.hpp"
#include "base/text.hpp"
#include "platform/linux/own_environment.hpp"
#include "platform/linux/pseudo_terminal.hpp"

namespace sv::platform::linux_desktop {
namespace {

// Carries the name and the body across pthread_create, which passes a single pointer.
struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  // The new thread takes ownership at once, so the record is freed however the body ends.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  // Thread names are at most 15 bytes.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  // An exception leaving a thread's start function would end the whole process, so it is logged
  // and the thread just finishes.
  try {
    start->body();
  } catch (const std::exception& e) {
    log::line("Luồng " + start->name + " lỗi: " + e.what());
  } catch (...) {
    log::line("Luồng " + start->name + " lỗi: ngoại lệ không rõ");
  }
  return nullptr;
}

Result<std::string> read_link(const std::string& path) {
  std::string buffer(4096, '\0');
  ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (n < 0) return err("could not read " + path + ": " + std::strerror(errno));
  // readlink adds no terminator and returns the length, so the buffer is cut to exactly that many
  // bytes.
  buffer.resize(static_cast<size_t>(n));
  return buffer;
}

}  // namespace

std::vector<std::string> ui_languages_from(
    const std::function<std::optional<std::string>(const char*)>& getenv) {
  std::vector<std::string> out;
  if (auto language = getenv("LANGUAGE")) {
    size_t start = 0;
    // "vi:en" has size 5: the first pass takes "vi" and moves start to 3, the second finds no
    // colon, takes "en" and moves start to 6, which ends the loop. Empty entries, as in "vi::en",
    // are dropped.
    while (start <= language->size()) {
      size_t colon = language->find(':', start);
      if (colon == std::string::npos) colon = language->size();
      std::string entry = language->substr(start, colon - start);
      if (!entry.empty()) out.push_back(entry);
      start = colon + 1;
    }
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = getenv(name);
    if (value && !value->empty()) {
      // The value is passed on as it stands, including any territory or encoding suffix, and may
      // repeat an entry of LANGUAGE.
      out.push_back(*value);
      break;
    }
  }
  return out;
}

std::vector<std::string> LinuxSystem::preferred_ui_languages() {
  return ui_languages_from([this](const char* name) { return env(name); });
}

std::optional<std::string> LinuxSystem::env(std::string_view name) {
  // The copy supplies the terminating null that getenv needs and a string_view does not promise.
  const char* value = std::getenv(std::string(name).c_str());
  if (!value || !text::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

Status LinuxSystem::spawn_thread(std::string_view name, size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return err("could not start the thread " + std::string(name));
  // Detached, because no handle is given out: nobody can join the thread, and its resources are
  // freed when it ends. A stack size of 0 keeps the default.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stack_size > 0) pthread_attr_setstacksize(&attr, stack_size);
  auto* start = new ThreadStart{std::string(name), std::move(body)};
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  // On success the record belongs to the new thread and must not be touched here; on failure no
  // thread exists to free it. pthread_create returns its error code instead of setting errno,
  // hence rc in the message.
  if (rc != 0) {
    delete start;
    return err("could not start the thread " + std::string(name) + ": " + std::strerror(rc));
  }
  return ok();
}

Clock& LinuxSystem::clock() { return system_clock(); }

uint32_t LinuxProcesses::own_pid() { return static_cast<uint32_t>(::getpid()); }

std::optional<std::string> LinuxProcesses::executable_path(uint32_t pid) {
  if (pid == 0) return std::nullopt;
  // Another user's process refuses the look; a kernel thread has no exe.
  auto path = read_link("/proc/" + std::to_string(pid) + "/exe");
  if (!path) return std::nullopt;
  return std::move(*path);
}

Result<std::filesystem::path> LinuxProcesses::own_executable() {
  auto path = read_link("/proc/" + std::to_string(own_pid()) + "/exe");
  if (!path) return err(path.error());
  // The kernel marks a replaced executable; the path is still its name.
  constexpr std::string_view kDeleted = " (deleted)";
  // "/opt/app (deleted)" has 18 characters and the mark 10, so the first 8, "/opt/app", remain.
  if (path->ends_with(kDeleted)) path->resize(path->size() - kDeleted.size());
  return std::filesystem::path(*path);
}

Result<bool> LinuxProcesses::holds_pseudo_terminal(uint32_t pid) {
  return holds_pseudo_terminal_master("/proc", pid);
}

Status LinuxProcesses::open_uri(std::string_view uri) {
  GError* error = nullptr;
  std::string address(uri);
  // The context gives the opened program the user's environment, without the values set for this
  // process's libraries.
  GAppLaunchContext* context = new_launch_context();
  gboolean launched = g_app_info_launch_default_for_uri(address.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    // The message is copied into a string before the error that owns its text is freed.
    std::string message = error ? error->message : "no program opens this address";
    if (error) g_error_free(error);
    return err(message);
  }
  return ok();
}

}  // namespace sv::platform::linux_desktop
