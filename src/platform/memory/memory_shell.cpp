/*
 * Holds a desktop shell's state in plain members guarded by mutexes, so a test can drive it and
 * read back what happened. Work from other threads goes through the loop's queue and runs when the
 * loop thread pumps it. Building the shell creates the windows, stores the callbacks and sets up
 * the gate, then runs setup on the loop; invocations and window events later take the same route
 * to those callbacks. Handlers are called with the shell's and the fakes' mutexes released,
 * because they are likely to call back into the same objects and these mutexes are not recursive.
 */
#include "platform/memory/memory_shell.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <charconv>
#include <cmath>
#include <exception>
#include <system_error>
#include <utility>

#include "config/context.hpp"

namespace sv::platform::memory {

Monitor standard_monitor() { return Monitor{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}, 1.0}; }

// ---- loop -----------------------------------------------------------------

namespace {

// The waiting side of one cross-thread invoke_sync.
struct SyncCall {
  // Guards `finished` and `error`, which the loop thread writes and the waiting thread reads.
  std::mutex mu;
  std::condition_variable cv;
  bool finished = false;
  std::exception_ptr error;

  // The first call wins. After a normal run the closure's ticket calls this a second time with
  // null when it is destroyed, and that must not wipe out an exception already stored.
  void finish(std::exception_ptr e) {
    std::lock_guard lock(mu);
    if (finished) return;
    finished = true;
    error = std::move(e);
    cv.notify_all();
  }
};

// Lives in the posted closure: when the closure is dropped without running
// (the loop went away), the waiter is released all the same.
struct SyncTicket {
  std::shared_ptr<SyncCall> call;
  explicit SyncTicket(std::shared_ptr<SyncCall> c) : call(std::move(c)) {}
  // A copy would release the waiter from its own destructor, before the work had run. The closure
  // therefore shares one ticket through a shared_ptr, which also keeps it copyable, as
  // std::function requires.
  SyncTicket(const SyncTicket&) = delete;
  SyncTicket& operator=(const SyncTicket&) = delete;
  // Null means no exception, so a waiter whose work was dropped returns just as it does after a
  // run that succeeded.
  ~SyncTicket() { call->finish(nullptr); }
};

}  // namespace

// Binds the loop for good to the constructing thread; is_loop_thread compares against this id.
MemoryLoop::MemoryLoop() : loop_thread_(std::this_thread::get_id()) {}

MemoryLoop::~MemoryLoop() {
  // Declared outside the locked block so that the closures are destroyed after the mutex is
  // released. Their destructors run foreign code, such as a ticket waking its waiter, and one that
  // called back into the loop would otherwise deadlock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mu_);
    dropped.swap(queue_);
  }
}

bool MemoryLoop::is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

// Notifying under the lock lets the loop be destroyed as soon as it has seen
// the work.
void MemoryLoop::post(std::function<void()> fn) {
  std::lock_guard lock(mu_);
  queue_.push_back(std::move(fn));
  cv_.notify_all();
}

// On the loop thread the function runs at once, ahead of queued work, since waiting there would
// block the thread that has to do the pumping. From another thread it is queued and the caller
// blocks without a timeout, so the loop must be pumped or destroyed for it to return. An exception
// reaches the caller either way.
void MemoryLoop::invoke_sync(const std::function<void()>& fn) {
  if (is_loop_thread()) {
    fn();
    return;
  }
  auto call = std::make_shared<SyncCall>();
  auto ticket = std::make_shared<SyncTicket>(call);
  // `fn` may be captured by reference because the caller stays blocked until finish is called,
  // which happens after `fn` has returned or when the closure is dropped.
  post([ticket, &fn] {
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    ticket->call->finish(std::move(error));
  });
  // Leaves the queued closure as the sole owner of the ticket. If the caller kept its reference,
  // dropping the closure would not run the ticket's destructor and the wait below would never end.
  ticket.reset();
  std::unique_lock lock(call->mu);
  call->cv.wait(lock, [&] { return call->finished; });
  if (call->error) std::rethrow_exception(call->error);
}

// Stores the code instead of queueing it, so it overtakes work already posted. A later call
// replaces an earlier code.
void MemoryLoop::quit(int exit_code) {
  std::lock_guard lock(mu_);
  exit_code_ = exit_code;
  cv_.notify_all();
}

// Takes one function at a time and looks at the queue again after each, so work posted meanwhile
// is included: if A is queued and posts B, both run and the result is 2. A function that keeps
// posting itself would keep this from returning.
size_t MemoryLoop::run_pending() {
  assert(is_loop_thread());
  size_t ran = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return ran;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs with the mutex released, so the function may call post or quit. It has already left the
    // queue, so if it throws, the remaining entries stay queued for the next pump.
    fn();
    ++ran;
  }
}

// Pumps before it looks at `done` or the clock, so even a zero timeout runs the queue once. The
// deadline is tested between pumps and does not interrupt a function that runs long. `done` is
// called without the mutex and may use the loop itself.
bool MemoryLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_pending();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // `done` may turn true on another thread without posting anything, so
    // the wait is short.
    std::unique_lock lock(mu_);
    // Returns early when work is posted; otherwise it sleeps at most 1 ms, or less if the deadline
    // is nearer, before `done` is tested again.
    cv_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(1)),
                   [&] { return !queue_.empty(); });
  }
}

int MemoryLoop::run_until_quit() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return exit_code_.has_value() || !queue_.empty(); });
      // Tested before the queue, so quitting wins over waiting work: with three functions queued
      // and the second calling quit, the third stays queued. The code is not cleared, so another
      // run returns it at once.
      if (exit_code_) return *exit_code_;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

std::optional<int> MemoryLoop::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}

size_t MemoryLoop::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

// ---- windows --------------------------------------------------------------

namespace {

// Without a precision argument, to_chars gives the shortest text that reads back as the same
// double, whatever the locale: 800.0 becomes "800" and 0.5 stays "0.5". Tests can compare these
// strings exactly.
std::string format_number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// Logical to physical pixels without the undefined behaviour of casting a
// NaN or an out-of-range double.
uint32_t to_physical(double logical, double scale) {
  const double v = logical * scale;
  // Written as a negated comparison because comparing NaN yields false, so NaN joins zero and
  // negative values here.
  if (!(v > 0)) return 0;
  // The cap of 1e9 fits in 32 bits and also catches infinity. Halves round away from zero: 333 at
  // scale 1.5 is 499.5 and becomes 500.
  return static_cast<uint32_t>(std::round(std::min(v, 1e9)));
}

const char* theme_name(Theme t) {
  switch (t) {
    case Theme::Light:
      return "light";
    case Theme::Dark:
      return "dark";
    case Theme::System:
      break;
  }
  return "system";
}

}  // namespace

MemoryWindow::MemoryWindow(std::string label) : label_(std::move(label)) {}

// The caller must already hold `mu_`; locking here again would deadlock. The failure is tested
// before the entry is added, so a refused operation leaves no trace in the log.
Status MemoryWindow::record(std::string op) {
  if (failure_) return err(*failure_);
  ops_.push_back(std::move(op));
  return ok();
}

Status MemoryWindow::show() {
  std::lock_guard lock(mu_);
  SV_TRY(record("show"));
  visible_ = true;
  return ok();
}

// Hiding also takes the focus away, whereas showing does not give it. The minimized flag is left
// alone.
Status MemoryWindow::hide() {
  std::lock_guard lock(mu_);
  SV_TRY(record("hide"));
  visible_ = false;
  focused_ = false;
  return ok();
}

Status MemoryWindow::unminimize() {
  std::lock_guard lock(mu_);
  SV_TRY(record("unminimize"));
  minimized_ = false;
  return ok();
}

// Needs no visible window, and does not clear the focus flag of other windows, since each window
// tracks its own.
Status MemoryWindow::set_focus() {
  std::lock_guard lock(mu_);
  SV_TRY(record("focus"));
  focused_ = true;
  return ok();
}

// The queries from here on fail with the scripted text too, but leave no entry in the operation
// log.
Result<bool> MemoryWindow::is_visible() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return visible_;
}

Result<Position> MemoryWindow::outer_position() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return position_;
}

Result<Size> MemoryWindow::outer_size() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return size_;
}

Status MemoryWindow::set_outer_position(Position p) {
  std::lock_guard lock(mu_);
  SV_TRY(record("move " + std::to_string(p.x) + "," + std::to_string(p.y)));
  position_ = p;
  return ok();
}

Status MemoryWindow::set_logical_size(double width, double height) {
  std::lock_guard lock(mu_);
  SV_TRY(record("resize " + format_number(width) + "," + format_number(height)));
  size_ = Size{to_physical(width, scale_), to_physical(height, scale_)};
  return ok();
}

Result<double> MemoryWindow::scale_factor() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return scale_;
}

Result<std::optional<Monitor>> MemoryWindow::current_monitor() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return monitor_;
}

Status MemoryWindow::set_theme(Theme theme) {
  std::lock_guard lock(mu_);
  SV_TRY(record(std::string("theme ") + theme_name(theme)));
  theme_ = theme;
  return ok();
}

// Events go to a list of their own and do not show up in operations(). The views are copied into
// strings because the caller's text may not outlive the call, and the payload is stored without
// being parsed.
Status MemoryWindow::emit(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  events_.push_back(EmittedEvent{std::string(event), std::string(payload_json)});
  return ok();
}

std::vector<std::string> MemoryWindow::operations() const {
  std::lock_guard lock(mu_);
  return ops_;
}

void MemoryWindow::clear_operations() {
  std::lock_guard lock(mu_);
  ops_.clear();
}

std::vector<EmittedEvent> MemoryWindow::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<EmittedEvent> MemoryWindow::events_named(std::string_view event) const {
  std::lock_guard lock(mu_);
  std::vector<EmittedEvent> out;
  for (const auto& e : events_)
    if (e.event == event) out.push_back(e);
  return out;
}

void MemoryWindow::clear_events() {
  std::lock_guard lock(mu_);
  events_.clear();
}

// Unlike is_visible, this and the getters below ignore a scripted failure, so a test can check the
// state while operations are failing.
bool MemoryWindow::visible() const {
  std::lock_guard lock(mu_);
  return visible_;
}

bool MemoryWindow::focused() const {
  std::lock_guard lock(mu_);
  return focused_;
}

bool MemoryWindow::minimized() const {
  std::lock_guard lock(mu_);
  return minimized_;
}

std::optional<Theme> MemoryWindow::theme() const {
  std::lock_guard lock(mu_);
  return theme_;
}

Position MemoryWindow::position() const {
  std::lock_guard lock(mu_);
  return position_;
}

void MemoryWindow::set_minimized(bool m) {
  std::lock_guard lock(mu_);
  minimized_ = m;
}

void MemoryWindow::script_size(Size physical) {
  std::lock_guard lock(mu_);
  size_ = physical;
}

// Leaves the stored physical size as it is; the new scale takes effect at the next
// set_logical_size.
void MemoryWindow::script_scale(double scale) {
  std::lock_guard lock(mu_);
  scale_ = scale;
}

void MemoryWindow::script_monitor(std::optional<Monitor> m) {
  std::lock_guard lock(mu_);
  monitor_ = m;
}

void MemoryWindow::script_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  failure_ = std::move(error);
}

// ---- tray -----------------------------------------------------------------

MemoryTrayIcon::MemoryTrayIcon(TrayIconSpec spec) : spec_(std::move(spec)), menu_(spec_.menu) {}

// Replaces the current menu only. spec() still shows the menu given at creation, and after a
// scripted failure the previous menu stays in place.
Status MemoryTrayIcon::set_menu(const Menu& menu) {
  std::lock_guard lock(mu_);
  if (set_menu_failure_) return err(*set_menu_failure_);
  menu_ = menu;
  return ok();
}

Menu MemoryTrayIcon::menu() const {
  std::lock_guard lock(mu_);
  return menu_;
}

// The id is passed on without checking that the menu contains it. No lock is needed to read
// `spec_`, which does not change after construction, and so the handler is free to call set_menu.
void MemoryTrayIcon::click_item(const std::string& item_id) {
  if (spec_.on_menu) spec_.on_menu(item_id);
}

void MemoryTrayIcon::click_icon(TrayIconEventKind kind) {
  if (spec_.on_icon) spec_.on_icon(kind);
}

void MemoryTrayIcon::script_set_menu_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  set_menu_failure_ = std::move(error);
}

// ---- shortcuts ------------------------------------------------------------

MemoryShortcuts::MemoryShortcuts(ShortcutHandler handler) : handler_(std::move(handler)) {}

// Registering a combination twice succeeds and keeps a single entry. The check for another holder
// comes first, so a combination marked as held elsewhere is refused even if it was registered
// before.
Status MemoryShortcuts::register_shortcut(const Shortcut& s) {
  std::lock_guard lock(mu_);
  if (std::find(owned_elsewhere_.begin(), owned_elsewhere_.end(), s) != owned_elsewhere_.end())
    return err("the combination is held by another program");
  if (std::find(registered_.begin(), registered_.end(), s) == registered_.end()) registered_.push_back(s);
  return ok();
}

// Succeeds as well when the combination was not registered.
Status MemoryShortcuts::unregister_shortcut(const Shortcut& s) {
  std::lock_guard lock(mu_);
  std::erase(registered_, s);
  return ok();
}

bool MemoryShortcuts::is_registered(const Shortcut& s) const {
  std::lock_guard lock(mu_);
  return std::find(registered_.begin(), registered_.end(), s) != registered_.end();
}

std::vector<Shortcut> MemoryShortcuts::registered() const {
  std::lock_guard lock(mu_);
  return registered_;
}

// Affects later registrations; one already made stays in place and still receives presses.
void MemoryShortcuts::script_owned_elsewhere(const Shortcut& s) {
  std::lock_guard lock(mu_);
  owned_elsewhere_.push_back(s);
}

// Like the real facility, only registered combinations reach the handler.
void MemoryShortcuts::press(const Shortcut& s) {
  // is_registered has released the mutex by the time the handler runs, so the handler may register
  // or unregister combinations.
  if (is_registered(s) && handler_) handler_(s, ShortcutState::Pressed);
}

void MemoryShortcuts::release(const Shortcut& s) {
  // The registration is checked afresh, so a handler that unregisters the combination on the press
  // gets no release.
  if (is_registered(s) && handler_) handler_(s, ShortcutState::Released);
}

// ---- deep links, autostart ------------------------------------------------

Result<std::vector<std::string>> MemoryDeepLinks::current_urls() {
  std::lock_guard lock(mu_);
  return launch_;
}

// There is one listener slot: a new listener replaces the previous one. Launch URLs are not
// replayed to it; they are read through current_urls.
void MemoryDeepLinks::listen(std::function<void(const std::string& payload)> listener) {
  std::lock_guard lock(mu_);
  listener_ = std::move(listener);
}

void MemoryDeepLinks::script_launch_urls(std::vector<std::string> urls) {
  std::lock_guard lock(mu_);
  // URLs and failure share one result, so whichever was scripted last is what current_urls
  // reports, and reading does not use it up.
  launch_ = std::move(urls);
}

void MemoryDeepLinks::script_launch_failure(std::string error) {
  std::lock_guard lock(mu_);
  launch_ = err(std::move(error));
}

void MemoryDeepLinks::deliver(const std::string& payload) {
  std::function<void(const std::string&)> listener;
  {
    std::lock_guard lock(mu_);
    // Calling a copy with the mutex released lets the listener call listen() itself, even to
    // replace itself while it runs. A payload that arrives with no listener set is lost, not kept
    // for later.
    listener = listener_;
  }
  if (listener) listener(payload);
}

bool MemoryDeepLinks::has_listener() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(listener_);
}

Result<bool> MemoryAutostart::is_enabled() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  return enabled_;
}

// A scripted failure returns before the flag is touched, so enabled() still reports the earlier
// state.
Status MemoryAutostart::enable() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  enabled_ = true;
  return ok();
}

Status MemoryAutostart::disable() {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  enabled_ = false;
  return ok();
}

void MemoryAutostart::script_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  failure_ = std::move(error);
}

bool MemoryAutostart::enabled() const {
  std::lock_guard lock(mu_);
  return enabled_;
}

// ---- channels and replies -------------------------------------------------

Status MemoryChannel::send(std::string json_text) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return err("the window is gone");
    messages_.push_back(std::move(json_text));
  }
  cv_.notify_all();
  return ok();
}

std::vector<std::string> MemoryChannel::messages() const {
  std::lock_guard lock(mu_);
  return messages_;
}

// Blocks the calling thread without pumping the loop. On the loop thread, messages that depend on
// queued work would not arrive during the wait. A count already reached, including `n` = 0,
// returns true at once.
bool MemoryChannel::wait_for(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
}

// Messages received earlier remain readable.
void MemoryChannel::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
}

// The state is shared with the responder made in MemoryShell::invoke, which may answer from
// another thread; hence the lock in each getter.
bool PendingReply::done() const {
  std::lock_guard lock(state_->mu);
  return state_->done;
}

bool PendingReply::ok() const {
  std::lock_guard lock(state_->mu);
  return state_->ok;
}

std::string PendingReply::json() const {
  std::lock_guard lock(state_->mu);
  return state_->json;
}

int PendingReply::answers() const {
  std::lock_guard lock(state_->mu);
  return state_->answers;
}

bool PendingReply::wait(MemoryLoop& loop, std::chrono::milliseconds timeout) const {
  return loop.run_until([this] { return done(); }, timeout);
}

// ---- shell ----------------------------------------------------------------

namespace {

// Builds a name without creating the folder. The process id keeps concurrent processes apart, and
// the atomic counter, which starts at 1, keeps apart the shells within one process.
std::filesystem::path fresh_data_dir() {
  static std::atomic<uint64_t> counter{0};
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  return base / ("sorvane-memory-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
}

}  // namespace

// The path is kept twice: script_data_dir replaces the one that is reported, while the destructor
// removes the one generated here and so leaves a scripted folder alone.
MemoryShell::MemoryShell() : data_dir_(fresh_data_dir()) { owned_data_dir_ = *data_dir_; }

MemoryShell::~MemoryShell() {
  std::error_code ec;
  // The error_code overload reports failures without throwing, as a destructor needs, and a folder
  // that was never created does not count as an error.
  std::filesystem::remove_all(owned_data_dir_, ec);
}

// Works once per shell. The mark is set before setup runs, so a failed setup does not allow a
// second build. Called off the loop thread, it blocks until the loop has run setup.
Status MemoryShell::build(const config::Context& context, ShellCallbacks callbacks) {
  {
    std::lock_guard lock(mu_);
    if (built_) return err("the application is already built");
    built_ = true;
    for (const auto& config : context.windows) {
      // With duplicate labels the first entry wins, and the map and the order list keep holding
      // the same labels.
      if (windows_.count(config.label)) continue;
      auto window = std::make_shared<MemoryWindow>(config.label);
      // Uses scale 1.0, the scale a new window starts with. Going through script_size keeps this
      // initial size out of the window's operation log.
      window->script_size(Size{to_physical(config.width, 1.0), to_physical(config.height, 1.0)});
      windows_.emplace(config.label, window);
      window_order_.push_back(config.label);
    }
    callbacks_ = std::move(callbacks);
    // The handler looks up the command callback at each invocation and returns false when none was
    // given.
    gate_ = InvocationGate(context.version, [this](Invocation& invocation) {
      return callbacks_.command && callbacks_.command(invocation);
    });
  }
  Status status;
  // Runs after the mutex is released because setup may create trays or add shortcuts, and those
  // calls lock it again.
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
  // Follows the order of the configuration, not the alphabetical order of the map. The lookup
  // cannot miss: build adds each label to both containers and nothing removes one.
  for (const auto& label : window_order_) out.push_back(windows_.find(label)->second);
  return out;
}

// Works on a copy of the window list, so the shell's mutex is free while windows are called. A
// failing window does not stop the rest; if the second and third of three fail, the second one's
// error is returned.
Status MemoryShell::emit_all(std::string_view event, std::string_view payload_json) {
  Status first_failure;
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
  // Searches from the newest, so when several trays were created with one id, the latest is found.
  // Earlier ones stay in the list.
  for (auto it = trays_.rbegin(); it != trays_.rend(); ++it)
    if ((*it)->id() == id) return *it;
  return nullptr;
}

// The returned pointer is borrowed: the shell owns the facility and keeps it until it is destroyed
// itself. A scripted failure leaves nothing added, so a later attempt can succeed.
Result<GlobalShortcuts*> MemoryShell::add_global_shortcuts(ShortcutHandler handler) {
  std::lock_guard lock(mu_);
  if (shortcuts_failure_) return err(*shortcuts_failure_);
  if (shortcuts_) return err("the global-shortcut facility is already added");
  shortcuts_ = std::make_unique<MemoryShortcuts>(std::move(handler));
  // Hands over combinations that were marked as held before the facility existed.
  for (const auto& s : owned_elsewhere_) shortcuts_->script_owned_elsewhere(s);
  return static_cast<GlobalShortcuts*>(shortcuts_.get());
}

Result<std::filesystem::path> MemoryShell::app_data_dir() {
  std::lock_guard lock(mu_);
  return data_dir_;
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
  // Remembered for a facility added later, and passed on below when one is already there.
  owned_elsewhere_.push_back(s);
  if (shortcuts_) shortcuts_->script_owned_elsewhere(s);
}

// Called back by the gate during an invocation, which is why invoke must not hold `mu_`. Entries
// are not used up, so the same argument can be opened again.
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
  // The responder shares ownership of the state, so an answer may come long after invoke has
  // returned, or after the handle is gone.
  Responder reply([state = pending.state_](bool ok, std::string json) {
    std::lock_guard lock(state->mu);
    // Counted before the test for a previous answer, so surplus answers show: after two, answers()
    // is 2 while ok() and json() still give the first.
    ++state->answers;
    if (state->done) return;
    state->done = true;
    state->ok = ok;
    state->json = std::move(json);
  });
  // Our own page in that window, as the desktop shell would see it.
  PageSource source{std::string(window), config::PageOrigin::Local};
  // Capturing the locals and arguments by reference works because invoke_sync does not return
  // before the lambda has run or been dropped. The answer itself may still be outstanding then.
  loop_.invoke_sync([&] {
    gate_.invoke(
        std::string(command), args, source, std::move(reply),
        [this](const Json& value) { return open_channel(value); }, WindowOperations{});
  });
  return pending;
}

// Ids start at 1 and are not reused within a shell. The map keeps the channel alive, so the native
// side can still find it if the test lets go of `out`.
Json MemoryShell::new_channel_arg(std::shared_ptr<MemoryChannel>& out) {
  out = std::make_shared<MemoryChannel>();
  std::lock_guard lock(mu_);
  const uint64_t id = next_channel_++;
  channels_.emplace(id, out);
  return Json{{"__sv_channel", id}};
}

bool MemoryShell::fire_window_event(std::string_view label, WindowEventKind kind) {
  auto target = memory_window(label);
  // An unknown label gives the same false as a close that was not prevented.
  if (!target) return false;
  bool prevented = false;
  loop_.invoke_sync([&] {
    WindowEvent event;
    event.kind = kind;
    // The hook runs with the shell's mutex free and may look up windows or emit events. `target`
    // keeps the window alive during the call.
    if (callbacks_.window_event) callbacks_.window_event(*target, event);
    prevented = event.prevent_close;
  });
  return prevented;
}

}  // namespace sv::platform::memory
