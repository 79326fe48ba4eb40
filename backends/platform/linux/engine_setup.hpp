#pragma once
// How this program runs WebKit: the environment WebKit, Mesa and GDK get
// before gtk_init, and the web context's sandbox. The floor benchmark
// (bench/x11_floor_views.cpp) sets WebKit up the same way.

#include <filesystem>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace sv::platform::linux_desktop {

// Before gtk_init, while no other thread runs.
void use_engine_environment();

// Before the context's first view (GTK thread).
void configure_web_context(WebKitWebContext* context);

// The GPU render node WebKit would pick for its web process: the lowest
// "renderD<N>" in `dri_dir`. Where there is none, a path that names no device
// (WebKit then uses no GPU device, as it does when it finds none itself).
std::string web_render_device(const std::filesystem::path& dri_dir);

}  // namespace sv::platform::linux_desktop
