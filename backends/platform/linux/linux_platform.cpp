#include "platform/linux/linux_platform.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "base/log.hpp"
#include "base/text.hpp"
#include "config/context.hpp"
#include "platform/linux/credential_store.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/linux/linux_screens.hpp"
#include "platform/linux/linux_shell.hpp"
#include "platform/linux/linux_system.hpp"
#include "platform/linux/own_environment.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/linux/tesseract_ocr.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_input.hpp"
#include "platform/linux/x11_screen_text.hpp"
#include "platform/linux/x11_selection.hpp"
#include "platform/linux/x11_windows.hpp"
#include "platform/linux/xdg_integration.hpp"

namespace sv::platform::linux_desktop {
namespace {

// Not a user option: WebKitWebDriver starts the program with it in tests.
constexpr std::string_view kAutomationSwitch = "--automation";

struct Launch {
  std::vector<std::string> urls;
  bool automation = false;
  std::vector<std::string> restart_args;  // all but the deep links
};

bool has_scheme(std::string_view arg, const std::vector<std::string>& schemes) {
  size_t colon = arg.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme = text::ascii_lower(arg.substr(0, colon));
  for (const auto& s : schemes)
    if (s == scheme) return true;
  return false;
}

Launch read_arguments(int argc, char** argv, const config::Context& context) {
  Launch launch;
  if (argc > 0 && argv[0]) launch.restart_args.emplace_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    if (has_scheme(arg, context.deep_link_schemes)) {
      if (text::is_valid_utf8(arg)) launch.urls.emplace_back(arg);
      continue;
    }
    if (arg == kAutomationSwitch) launch.automation = true;
    launch.restart_args.emplace_back(arg);
  }
  return launch;
}

// Under Wayland the program runs through XWayland: shortcuts and captures
// need X11.
void prefer_x11() {
  const char* backend = std::getenv("GDK_BACKEND");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  bool wayland = std::getenv("WAYLAND_DISPLAY") || (session && std::string_view(session) == "wayland");
  if (!wayland || (backend && std::string_view(backend) == "x11")) return;
  set_own_env("GDK_BACKEND", "x11");
  log::line("Phím tắt và chụp màn hình cần phiên X11; dưới Wayland Sorvane chạy qua XWayland");
}

// A restart closes the single-instance socket, so the new program listens.
ShellSettings releasing(ShellSettings settings, InstanceServer* server) {
  settings.release_instance = [server] {
    if (server) server->close();
  };
  return settings;
}

class Platform final : public LinuxPlatform {
 public:
  Platform(const config::Context& context, ShellSettings settings, std::unique_ptr<InstanceServer> server,
           std::unique_ptr<XConnection> x, std::unique_ptr<SelectionThread> selections)
      : server_(std::move(server)),
        shell_(loop_, releasing(std::move(settings), server_.get())),
        screens_(loop_),
        x_(std::make_shared<SharedConnection>(std::move(x))),
        selections_(std::move(selections)),
        input_(x_),
        windows_(x_),
        clipboard_(
            *selections_, [this] { return windows_.selection_owner_pid("PRIMARY"); }, ClipboardLimits{},
            &loop_),
        ocr_([this] { return system_.preferred_ui_languages(); }),
        screen_text_(loop_, ocr_),
        credentials_(make_secret_credential_store(context)) {
    if (server_) {
      server_->start([this](std::vector<std::string> urls) {
        if (urls.empty())
          shell_.activate_main_window();
        else
          shell_.linux_deep_links().deliver(urls);
      });
    }
  }

  Shell& shell() override { return shell_; }
  Desktop desktop() override {
    return Desktop{&clipboard_, &input_,       &screens_,          &windows_,
                   &processes_, &screen_text_, credentials_.get(), &system_};
  }

 private:
  GtkLoop loop_;
  std::unique_ptr<InstanceServer> server_;
  LinuxShell shell_;
  LinuxScreens screens_;
  std::shared_ptr<SharedConnection> x_;
  std::unique_ptr<SelectionThread> selections_;
  X11Input input_;
  X11Windows windows_;
  X11Clipboard clipboard_;
  LinuxProcesses processes_;
  LinuxSystem system_;
  TesseractOcr ocr_;
  X11ScreenText screen_text_;
  std::unique_ptr<CredentialStore> credentials_;
};

}  // namespace

Result<std::unique_ptr<LinuxPlatform>> create_linux_platform(int argc, char** argv,
                                                             LinkShortener shorten_link) {
  const config::Context& context = config::builtin_context();
  Launch launch = read_arguments(argc, argv, context);
  if (shorten_link) {
    for (auto& url : launch.urls) url = shorten_link(url);
  }

  std::filesystem::path runtime_dir = std::filesystem::path(g_get_user_runtime_dir()) / context.identifier;
  auto claim = claim_instance(runtime_dir, launch.urls, context.product_name);
  if (!claim) return err(claim.error());
  if (!claim->server) return std::unique_ptr<LinuxPlatform>{};  // handed to the running instance

  prefer_x11();
  // The views paint in software (hardware acceleration is off), so WebKit's
  // DMA-BUF renderer brings only its cost: it starts EGL and Mesa in this
  // process before the first view, 60-100 ms of start-up and about 5 MiB.
  set_own_env_default("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
  // WebKit still opens an EGL display here and in the web process, though
  // nothing is drawn with GL. Where Mesa has no GPU driver it picks llvmpipe,
  // whose set-up runs LLVM: softpipe costs about 2 MiB less and starts
  // sooner. The variable only chooses among Mesa's software drivers; a GPU's
  // own driver is not affected.
  set_own_env_default("GALLIUM_DRIVER", "softpipe");
  // Nothing in this process draws with GL either: GDK's GLX probe only
  // costs start-up. (WebKit still opens an EGL display here, which loads
  // Mesa; naming the web process's render node would avoid that, but then
  // the desktop's settings, the dark preference among them, no longer reach
  // the pages.)
  set_own_env_default("GDK_GL", "disable");
  // The pages' scripts are short event handlers: JavaScriptCore's optimising
  // tiers compile a few of them at start and keep about 4 MiB in the web
  // process for it, with no difference the popup shows; the baseline JIT stays.
  set_own_env_default("JSC_useDFGJIT", "0");
  if (!gtk_init_check(&argc, &argv)) return err("cannot open the display (is an X11 session running?)");

  LinuxProcesses processes;
  auto executable = processes.own_executable();
  if (!executable) return err(executable.error());
  DesktopEntryText entry = program_entry_text(context, *executable);

  std::filesystem::path config_dir = g_get_user_config_dir();
  std::filesystem::path data_home = g_get_user_data_dir();
  if (!context.deep_link_schemes.empty()) {
    SchemeRegistration where{data_home / "applications", config_dir / "mimeapps.list",
                             context.identifier + ".desktop", context.deep_link_schemes.front()};
    if (auto registered = register_scheme_handler(where, entry); !registered)
      log::line("Không đăng ký được trình mở liên kết " + where.scheme + ": " + registered.error());
  }

  ShellSettings settings;
  settings.launch_urls = std::move(launch.urls);
  settings.restart_args = std::move(launch.restart_args);
  settings.automation = launch.automation;
  settings.runtime_dir = runtime_dir;
  settings.data_dir = data_home / context.identifier;
  settings.autostart_file = config_dir / "autostart" / (context.package_name + ".desktop");
  settings.entry = entry;
  // The desktop services' own connections: the selections on a thread of
  // their own, the short queries (keys, pointer, other windows) on another.
  auto x = XConnection::open();
  if (!x) return err(x.error());
  auto selections = SelectionThread::start();
  if (!selections) return err(selections.error());
  return std::unique_ptr<LinuxPlatform>(std::make_unique<Platform>(
      context, std::move(settings), std::move(claim->server), std::move(*x), std::move(*selections)));
}

}  // namespace sv::platform::linux_desktop
