/*
 * Ties the memory parts into one shell: build creates the windows, stores the callbacks and wires
 * the invocation gate, then runs setup on the loop. Page commands enter through invoke, pass the
 * gate on the loop thread and answer into a shared reply state, while events go out through the
 * windows. One mutex guards the maps, lists and scripted failures; it is released before
 * callbacks, window events and loop calls run, since those may come back into the shell.
 */
#include "platform/memory/memory_shell.hpp"

#include <unistd.h>

#include <atomic>
#include <system_error>
#include <utility>

#include "config/context.hpp"

namespace sv::platform::memory {

namespace {

// Makes a name no other live shell uses: the process id separates processes and the counter
// separates shells within one. The folder itself is not created here.
std::filesystem::path fresh_data_dir() {
  static std::atomic<uint64_t> counter{0};
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return base / ("sorvane-memory-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

}  // namespace

// The generated path is kept twice because script_data_dir may replace data_dir_; the destructor
// then still removes only the generated folder, never a scripted one.
MemoryShell::MemoryShell() : data_dir_(fresh_data_dir()) { owned_data_dir_ = *data_dir_; }

MemoryShell::~MemoryShell() {
  std::error_code ec;
  // The error_code overload reports failure without throwing a filesystem error out of the
  // destructor, and a folder that was never created counts as nothing to remove.
  std::filesystem::remove_all(owned_data_dir_, ec);
}

Status MemoryShell::build(const config::Context& context, ShellCallbacks callbacks) {
  {
    std::lock_guard lock(mu_);
    if (built_) return err("the application is already built");
    // Set before setup runs and never cleared, so a build whose setup fails cannot be repeated on
    // the same shell.
    built_ = true;
    for (const auto& config : context.windows) {
      // With a repeated label the first configuration wins. Skipping the rest keeps one entry in
      // window_order_ for each one in windows_.
      if (windows_.count(config.label)) continue;
      auto window = std::make_shared<MemoryWindow>(config.label);
      // Windows start at scale 1, so a configured 400 by 300 becomes 400 by 300 physical pixels.
      window->script_size(Size{to_physical(config.width, 1.0), to_physical(config.height, 1.0)});
      windows_.emplace(config.label, window);
      window_order_.push_back(config.label);
    }
    callbacks_ = std::move(callbacks);
    gate_ = InvocationGate(
        context.version,
        [this](Invocation& invocation) { return callbacks_.command && callbacks_.command(invocation); },
        [this](const std::optional<std::string>& target, std::string_view event, std::string_view payload) {
          return target ? emit_to(*target, event, payload) : emit_all(event, payload);
        });
  }
  Status status;
  // Setup runs with mu_ released, as it is likely to ask for windows, trays or shortcuts, and
  // those methods lock it.
  loop_.invoke_sync([&] {
    if (callbacks_.setup) status = callbacks_.setup();
  });
  return status;
}

int MemoryShell::run() { return loop_.run_until_quit(); }

std::shared_ptr<Window> MemoryShell::window(std::string_view label) { return memory_window(label); }

std::shared_ptr<MemoryWindow> MemoryShell::memory_window(std::string_view label) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> MemoryShell::windows() {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Window>> out;
  // The lookup needs no end check: build adds a label to the map and to the order list under the
  // same lock, and neither is ever reduced.
  for (const auto& label : window_order_) out.push_back(windows_.find(label)->second);
  return out;
}

Status MemoryShell::emit_all(std::string_view event, std::string_view payload_json) {
  Status first_failure;
  // windows() returns a copy, so mu_ is not held while emitting. A failing window does not stop
  // the others; with failures in the second and third, both are tried and the second's error is
  // returned.
  for (const auto& window : windows()) {
    auto status = window->emit(event, payload_json);
    if (!status && first_failure) first_failure = std::move(status);
  }
  return first_failure;
}

Status MemoryShell::emit_to(std::string_view label, std::string_view event, std::string_view payload_json) {
  auto target = memory_window(label);
  if (!target) return err("no window is labelled \"" + std::string(label) + "\"");
  return target->emit(event, payload_json);
}

Result<std::shared_ptr<TrayIcon>> MemoryShell::create_tray(TrayIconSpec spec) {
  std::lock_guard lock(mu_);
  if (tray_failure_) return err(*tray_failure_);
  auto tray = std::make_shared<MemoryTrayIcon>(std::move(spec));
  trays_.push_back(tray);
  return std::shared_ptr<TrayIcon>(tray);
}

std::shared_ptr<TrayIcon> MemoryShell::tray_by_id(std::string_view id) { return memory_tray(id); }

std::shared_ptr<MemoryTrayIcon> MemoryShell::memory_tray(std::string_view id) {
  std::lock_guard lock(mu_);
  // Searches from the newest, so a tray created again under the same id hides the older one, which
  // stays in the list.
  for (auto it = trays_.rbegin(); it != trays_.rend(); ++it)
    if ((*it)->id() == id) return *it;
  return nullptr;
}

Result<GlobalShortcuts*> MemoryShell::add_global_shortcuts(ShortcutHandler handler) {
  std::lock_guard lock(mu_);
  if (shortcuts_failure_) return err(*shortcuts_failure_);
  if (shortcuts_) return err("the global-shortcut facility is already added");
  shortcuts_ = std::make_unique<MemoryShortcuts>(std::move(handler));
  // Combinations scripted before the facility existed are handed over now; later ones are passed
  // on directly by script_shortcut_owned_elsewhere.
  for (const auto& s : owned_elsewhere_) shortcuts_->script_owned_elsewhere(s);
  return static_cast<GlobalShortcuts*>(shortcuts_.get());
}

Result<std::filesystem::path> MemoryShell::app_data_dir() {
  std::lock_guard lock(mu_);
  return data_dir_;
}

Status MemoryShell::restart(const std::filesystem::path& executable) {
  {
    std::lock_guard lock(mu_);
    // Recorded before the failure check, so restarts() also lists attempts that failed.
    restarts_.push_back(executable);
    if (restart_failure_) return err(*restart_failure_);
  }
  loop_.quit(0);
  return ok();
}

void MemoryShell::script_restart_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  restart_failure_ = std::move(error);
}

std::vector<std::filesystem::path> MemoryShell::restarts() const {
  std::lock_guard lock(mu_);
  return restarts_;
}

void MemoryShell::script_data_dir(Result<std::filesystem::path> dir) {
  std::lock_guard lock(mu_);
  data_dir_ = std::move(dir);
}

void MemoryShell::script_tray_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  tray_failure_ = std::move(error);
}

void MemoryShell::script_shortcuts_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  shortcuts_failure_ = std::move(error);
}

void MemoryShell::script_shortcut_owned_elsewhere(const Shortcut& s) {
  std::lock_guard lock(mu_);
  owned_elsewhere_.push_back(s);
  if (shortcuts_) shortcuts_->script_owned_elsewhere(s);
}

Result<std::shared_ptr<Channel>> MemoryShell::open_channel(const Json& value) {
  auto id = channel_argument_id(value);
  if (!id) return err(id.error());
  std::lock_guard lock(mu_);
  auto it = channels_.find(*id);
  if (it == channels_.end()) return err("expected a channel");
  return std::shared_ptr<Channel>(it->second);
}

PendingReply MemoryShell::invoke(std::string_view window, std::string_view command, const Json& args) {
  PendingReply pending;
  // The responder shares ownership of the state, so an answer is still valid after the caller
  // drops the handle. Only the first answer is kept, but each is counted: a success followed by an
  // error leaves ok true and answers at 2.
  Responder reply([state = pending.state_](bool ok, std::string json) {
    std::lock_guard lock(state->mu);
    ++state->answers;
    if (state->done) return;
    state->done = true;
    state->ok = ok;
    state->json = std::move(json);
  });
  // Our own page in that window, as the desktop shell would see it.
  PageSource source{std::string(window), config::PageOrigin::Local};
  loop_.invoke_sync([&] {
    gate_.invoke(
        std::string(command), args, source, std::move(reply),
        [this](const Json& value) { return open_channel(value); }, WindowOperations{});
  });
  return pending;
}

Json MemoryShell::new_channel_arg(std::shared_ptr<MemoryChannel>& out) {
  out = std::make_shared<MemoryChannel>();
  std::lock_guard lock(mu_);
  // Ids start at 1 and are not reused, so the first argument is {"__sv_channel": 1}. open_channel
  // maps that id back to the channel, which the map keeps alive as long as the shell.
  const uint64_t id = next_channel_++;
  channels_.emplace(id, out);
  return Json{{"__sv_channel", id}};
}

bool MemoryShell::fire_window_event(std::string_view label, WindowEventKind kind) {
  auto target = memory_window(label);
  // An unknown label gives the same false as a hook that let the close go on.
  if (!target) return false;
  bool prevented = false;
  loop_.invoke_sync([&] {
    WindowEvent event;
    event.kind = kind;
    if (callbacks_.window_event) callbacks_.window_event(*target, event);
    prevented = event.prevent_close;
  });
  return prevented;
}

}  // namespace sv::platform::memory
