/*
 * Wires the web context, the windows, the tray and the shortcuts into one application. build fills
 * a shared services record and the invocation gate first, then creates the windows that use them;
 * commands from pages go through the gate to the callbacks, and events go back through emit_to and
 * emit_all. Deep links arriving before a listener exists wait in a queue guarded by its own mutex.
 * restart gives up what the next instance needs, then replaces the process image, so a failure
 * after that point ends the program.
 */
#include "platform/linux/linux_shell.hpp"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/json.hpp"
#include "base/log.hpp"
#include "platform/linux/app_icon.hpp"
#include "platform/linux/caret_rest.hpp"
#include "platform/linux/own_environment.hpp"
#include "platform/linux/tray_indicator.hpp"
#include "platform/linux/x11_shortcuts.hpp"

namespace sv::platform::linux_desktop {
namespace {

// Hands the driver the view of the existing main window instead of opening a new one. Without a
// window labelled "main" the cast of a null pointer gives null, and so does the answer.
WebKitWebView* on_automation_view_wanted(WebKitAutomationSession*, gpointer shell) {
  auto main = static_cast<LinuxShell*>(shell)->window("main");
  auto* window = dynamic_cast<WebWindow*>(main.get());
  return window ? window->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer shell) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, static_cast<LinuxShell*>(shell)->product_name().c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Connected per session, since each session asks for its view itself; the shell pointer is
  // borrowed and has to stay valid while sessions can ask.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view_wanted), shell);
}

void set_default_icon() {
  RgbaImage image = draw_app_icon(128);
  // The pixbuf only borrows the pixel memory here. A row is 128 pixels of 4 bytes, so the stride
  // is 512 bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(image.pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, 128, 128,
                                               128 * 4, nullptr, nullptr);
  GdkPixbuf* owned = gdk_pixbuf_copy(pixbuf);  // the pixels above go away
  gtk_window_set_default_icon(owned);
  g_object_unref(owned);
  g_object_unref(pixbuf);
}

}  // namespace

// ---- deep links -------------------------------------------------------------

void LinuxDeepLinks::listen(std::function<void(const std::string& payload)> listener) {
  // The queue is swapped out under the lock and replayed after it is released, because the mutex
  // is not recursive: a listener that calls back into this object would otherwise deadlock.
  // Payloads are replayed in arrival order, on the caller's thread.
  std::vector<std::string> waiting;
  {
    std::lock_guard lock(mu_);
    listener_ = listener;
    waiting.swap(waiting_);
  }
  for (const auto& payload : waiting) listener(payload);
}

void LinuxDeepLinks::deliver(const std::vector<std::string>& urls) {
  // One delivery makes one payload, a JSON array: two links arrive as a single call with two
  // entries, not as two calls.
  Json array = Json::array();
  for (const auto& url : urls) array.push_back(url);
  std::string payload = dump_compact(array);
  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(mu_);
    // The check and the push share one lock, so a payload cannot slip into the queue just after
    // listen has emptied it and then stay there.
    if (!listener_) {
      waiting_.push_back(payload);
      return;
    }
    listener = listener_;
  }
  listener(payload);
}

// ---- the shell --------------------------------------------------------------

LinuxShell::LinuxShell(GtkLoop& loop, ShellSettings settings)
    : loop_(loop),
      settings_(std::move(settings)),
      deep_links_(settings_.launch_urls),
      autostart_(settings_.autostart_file, settings_.entry) {}

// The order matters: the windows were given a raw pointer to the caret object through the
// services, so they go before it. The last unref drops the reference that webkit_settings_new
// returned in build.
LinuxShell::~LinuxShell() {
  shortcuts_.reset();
  trays_.clear();
  windows_.clear();
  caret_rest_.reset();
  if (services_.web_settings) g_object_unref(services_.web_settings);
}

Status LinuxShell::build(const config::Context& context, ShellCallbacks callbacks) {
  // The windows double as the mark of a finished build. If setup fails they stay, so calling build
  // again after that is refused too.
  if (!windows_.empty()) return err("the application is already built");
  callbacks_ = std::move(callbacks);
  product_name_ = context.product_name;
  assets_ = std::make_unique<PageAssets>(context);

  WebKitWebContext* web_context = webkit_web_context_get_default();
  // The scheme handler keeps a pointer to the assets, which is why they live in a member, and it
  // has to be registered before a window loads a page from it.
  register_page_scheme(web_context, *assets_);
  if (settings_.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  WebKitSettings* web_settings = webkit_settings_new();
  // Software compositing: far less memory, and a first show in a few
  // milliseconds instead of half a second.
  webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(web_settings, FALSE);
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
#else
  webkit_settings_set_enable_developer_extras(web_settings, TRUE);
#endif

  // The services must be complete before the first WebWindow::create below, which receives them.
  // The pointers in them lead to members of this shell, or to the loop it borrows.
  services_.loop = &loop_;
  services_.web_context = web_context;
  services_.web_settings = web_settings;
  services_.automation = settings_.automation;
  caret_rest_ = std::make_unique<CaretRest>();
  services_.caret_rest = caret_rest_.get();
  // Looks the callback up at the time of the event, so an application that set none is simply not
  // told.
  services_.window_event = [this](Window& window, WindowEvent& event) {
    if (callbacks_.window_event) callbacks_.window_event(window, event);
  };
  // The gate reaches the application through two functions: one runs a command and reports false
  // when no command callback is set, the other sends an event to the named window, or to all
  // windows when no target is given.
  gate_ = InvocationGate(
      context.version,
      [this](Invocation& invocation) { return callbacks_.command ? callbacks_.command(invocation) : false; },
      [this](const std::optional<std::string>& target, std::string_view event, std::string_view payload) {
        return target ? emit_to(*target, event, payload) : emit_all(event, payload);
      });
  services_.gate = &gate_;

  set_default_icon();
  // One web process serves the three views (they are related).
  WebKitWebView* first = nullptr;
  for (const config::WindowConfig& config : context.windows) {
    // The first window is created with a null relative; later ones get the first window's view and
    // are thereby tied to it.
    auto window = WebWindow::create(config, services_, first);
    if (!first) first = window->view();
    windows_.push_back(std::move(window));
  }
  // Setup comes last so that it can already find the windows by label and send events to them.
  if (callbacks_.setup) SV_TRY(callbacks_.setup());
  return ok();
}

std::shared_ptr<Window> LinuxShell::window(std::string_view label) {
  for (const auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

// Builds a new list that shares ownership, so a caller can keep it while the shell's own list
// changes.
std::vector<std::shared_ptr<Window>> LinuxShell::windows() { return {windows_.begin(), windows_.end()}; }

Status LinuxShell::emit_all(std::string_view event, std::string_view payload_json) {
  // A window that fails to take the event does not stop the others, and its error is dropped;
  // emit_to is the one that reports it.
  for (const auto& w : windows_) (void)w->emit(event, payload_json);
  return ok();
}

Status LinuxShell::emit_to(std::string_view label, std::string_view event, std::string_view payload_json) {
  auto w = window(label);
  if (!w) return err("no window is labelled " + std::string(label));
  return w->emit(event, payload_json);
}

Result<std::shared_ptr<TrayIcon>> LinuxShell::create_tray(TrayIconSpec spec) {
  // tray_by_id takes the tray mutex itself, so the lock below may only be taken after this call.
  if (tray_by_id(spec.id)) return err("a tray icon with the id " + spec.id + " exists");
  auto tray = IndicatorTray::create(loop_, std::move(spec), settings_.runtime_dir / "icons");
  if (!tray) return err(tray.error());
  std::lock_guard lock(tray_mu_);
  trays_.push_back(*tray);
  return std::shared_ptr<TrayIcon>(*tray);
}

std::shared_ptr<TrayIcon> LinuxShell::tray_by_id(std::string_view id) {
  std::lock_guard lock(tray_mu_);
  for (const auto& t : trays_)
    if (t->id() == id) return t;
  return nullptr;
}

Result<GlobalShortcuts*> LinuxShell::add_global_shortcuts(ShortcutHandler handler) {
  if (shortcuts_) return err("the global shortcuts are already added");
  auto shortcuts = X11Shortcuts::create(loop_, std::move(handler));
  if (!shortcuts) return err(shortcuts.error());
  shortcuts_ = std::move(shortcuts).value();
  // The caller gets a borrowed pointer; the shell keeps ownership until it is destroyed. A restart
  // only releases the grabs, so the pointer stays usable then.
  return static_cast<GlobalShortcuts*>(shortcuts_.get());
}

namespace {

// Nothing this process opened may outlive it in the new program: a kept X
// connection would hold on to its key grabs and windows.
void close_on_exec_all() {
  std::error_code ec;
  // The numbers are collected first and changed afterwards, because the directory walk has a
  // descriptor of its own in the list. By the second loop it is closed, F_GETFD fails for it and
  // it is skipped.
  std::vector<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::atoi(entry.path().filename().c_str());
    // 0, 1 and 2 stay open, so the new program keeps standard input, output and error.
    if (fd > 2) fds.push_back(fd);
  }
  for (int fd : fds) {
    int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

Status LinuxShell::restart(const std::filesystem::path& executable) {
  // Checked before anything is given up: a missing or non-executable file returns an error and
  // leaves the running application as it was.
  if (::access(executable.c_str(), X_OK) != 0)
    return err("the program cannot be started again: " + std::generic_category().message(errno));
  std::vector<std::string> args = settings_.restart_args;
  // The first argument is the program's name by convention, so an empty list still gets that one.
  if (args.empty()) args.push_back(executable.string());

  // The grabs go, the object stays: the application still holds it while
  // the exec below is under way or has failed.
  if (shortcuts_) shortcuts_->release_all();
  {
    std::lock_guard lock(tray_mu_);
    trays_.clear();
  }
  // Waits until the X server has handled the requests sent so far, so the released grabs are free
  // before the new program asks for them.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  if (settings_.release_instance) settings_.release_instance();
  std::vector<std::string> env = user_environment();
  close_on_exec_all();

  // These arrays point into the strings of args and env, so neither vector may change between here
  // and the exec. Both end with the null pointer that execve requires.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  ::execve(executable.c_str(), argv.data(), envp.data());
  // What this instance held is gone: end it; the next start runs the new
  // version.
  std::string text = "the program cannot be started again: " + std::generic_category().message(errno);
  log::line("Không khởi động lại được Sorvane: " + text);
  loop_.quit(1);
  return err(text);
}

// Does nothing without a main window. The three steps are best effort and their results are
// dropped.
void LinuxShell::activate_main_window() {
  auto main = window("main");
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

}  // namespace sv::platform::linux_desktop
