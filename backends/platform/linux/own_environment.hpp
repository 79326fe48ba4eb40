#pragma once
// Environment variables this process sets for its own libraries (GTK's back
// end, WebKit's renderer) before they start. Programs opened from here (the
// browser for a link) get the environment as the user had it.

#include <gio/gio.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sv::platform::linux_desktop {

// Sets the variable for this process and remembers the value it replaces.
// Call before any thread reads the environment.
void set_own_env(const char* name, const char* value);

// Like set_own_env, but a value the user set is kept.
void set_own_env_default(const char* name, const char* value);

// A launch context whose environment undoes set_own_env. The caller unrefs it.
GAppLaunchContext* new_launch_context();

// This process's environment with set_own_env undone, as NAME=VALUE
// entries, for a program started in its place. It leaves the process's own
// environment alone: other threads may still read it.
std::vector<std::string> user_environment();

// The GPU render node WebKit would pick for its web process: the lowest
// "renderD<N>" in `dri_dir`. Where there is none, a path that names no device
// (WebKit then uses no GPU device, as it does when it finds none itself).
std::string web_render_device(const std::filesystem::path& dri_dir);

}  // namespace sv::platform::linux_desktop
