#include "platform/linux/engine_setup.hpp"

#include <glib.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/linux/own_environment.hpp"

namespace sv::platform::linux_desktop {
namespace {

// The helpers WebKit's sandbox runs, at the paths it was built with.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

bool sandbox_usable = false;

// WebKit's sandbox needs bubblewrap to make its namespaces here, which a
// container or a hardened kernel may refuse: one throw-away run says.
bool sandbox_works() {
  if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) return false;
  if (::access("/.flatpak-info", F_OK) == 0) return false;
  if (::access(kBubblewrap, X_OK) != 0 || ::access(kDbusProxy, X_OK) != 0) return false;
  const char* argv[] = {kBubblewrap,     "--ro-bind",         "/",    "/",
                        "--unshare-all", "--die-with-parent", "true", nullptr};
  int status = 0;
  if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr,
                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                             G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &status, nullptr))
    return false;
  return g_spawn_check_wait_status(status, nullptr);
}

}  // namespace

void use_engine_environment() {
  // The views paint in software (hardware acceleration is off), so WebKit's
  // DMA-BUF renderer brings only its cost: it starts EGL and Mesa in this
  // process before the first view, 60-100 ms of start-up and about 5 MiB.
  set_own_env_default("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  // WebKit still opens an EGL display in the web process, though nothing is
  // drawn with GL. Where Mesa has no GPU driver it picks llvmpipe, whose
  // set-up runs LLVM: softpipe costs about 2 MiB less and starts sooner. The
  // variable only chooses among Mesa's software drivers; a GPU's own driver
  // is not affected.
  set_own_env_default("GALLIUM_DRIVER", "softpipe");
  // Nothing in this process draws with GL either: GDK's GLX probe only
  // costs start-up.
  set_own_env_default("GDK_GL", "disable");
  // WebKit opens an EGL display here (Mesa and libLLVM with it, about
  // 10 MiB) only to learn the render node it hands the web process; naming
  // the node keeps Mesa out of this process. But the same display is what
  // starts WebKit's relay of the desktop's settings (the dark preference,
  // the caret blink) to the pages, and its sandbox launcher starts it too.
  // So the node is named only where the sandbox runs.
  sandbox_usable = sandbox_works();
  if (sandbox_usable)
    set_own_env_default("WEBKIT_WEB_RENDER_DEVICE_FILE", web_render_device("/dev/dri").c_str());
  // The pages' scripts are short event handlers: JavaScriptCore's optimising
  // tiers compile a few of them at start and keep about 4 MiB in the web
  // process for it, with no difference the popup shows; the baseline JIT stays.
  set_own_env_default("JSC_useDFGJIT", "0");
}

void configure_web_context(WebKitWebContext* context) {
  if (sandbox_usable) webkit_web_context_set_sandbox_enabled(context, TRUE);
}

std::string web_render_device(const std::filesystem::path& dri_dir) {
  std::vector<std::pair<unsigned long, std::string>> nodes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() <= 7 || name.compare(0, 7, "renderD") != 0) continue;
    std::string digits = name.substr(7);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (digits.size() > 9) continue;
    nodes.emplace_back(std::stoul(digits), it->path().string());
  }
  if (nodes.empty()) return (dri_dir / "no-render-node").string();
  return std::min_element(nodes.begin(), nodes.end())->second;
}

}  // namespace sv::platform::linux_desktop
