/*
 * Keeps a desktop's services (clock, clipboard, input, monitors, windows, processes, screen text,
 * credentials, threads) in plain members instead of asking the operating system. The script_
 * methods set what later reads answer, while calls that would act on the desktop are recorded in
 * lists and counters that accessors hand out as copies. Each object guards its state with its own
 * mutex, and foreign code (due events, key reactions, thread bodies) runs after that mutex is
 * released, so it may call back into the same object. Nothing proceeds by itself: timed events
 * fire inside ManualClock::advance, and spawned bodies wait for run_spawned.
 */
#include "platform/memory/memory_desktop.hpp"

#include <algorithm>
#include <utility>

#include "base/text.hpp"
#include "platform/memory/memory_shell.hpp"

namespace sv::platform::memory {

// ---- clock ----------------------------------------------------------------

namespace {

// A fixed, realistic start, so test runs are reproducible: a day of uptime
// on 2026-06-01T00:00:00Z.
constexpr auto kStartUptime = std::chrono::hours(24);
constexpr auto kStartWall = std::chrono::seconds(1780272000);

}  // namespace

ManualClock::ManualClock() : now_(Monotonic{} + kStartUptime), wall_(Wall{} + kStartWall) {}

Clock::Monotonic ManualClock::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

Clock::Wall ManualClock::wall_now() const {
  std::lock_guard lock(mu_);
  return wall_;
}

// No thread blocks here: the sleep moves the clock and runs the events that fall due on the
// caller's own thread. A zero or negative duration adds nothing to slept_, but still runs events
// that are already due. The lock ends before advance, which takes it itself.
void ManualClock::sleep_for(std::chrono::nanoseconds d) {
  if (d > std::chrono::nanoseconds::zero()) {
    std::lock_guard lock(mu_);
    slept_ += d;
  }
  advance(d);
}

// With events due in 2 s and 5 s, advance(3 s) moves both clocks by 2 s, runs the first event,
// finds the second beyond the target and moves the last 1 s. A negative duration counts as zero.
void ManualClock::advance(std::chrono::nanoseconds d) {
  std::unique_lock lock(mu_);
  const Monotonic target = now_ + std::max(d, std::chrono::nanoseconds::zero());
  for (;;) {
    // Looked up afresh in each round, because the event just run may have added others. One that
    // is due by the target still runs in this same call.
    auto next = due_.begin();
    if (next == due_.end() || next->first > target) break;
    // Time stops at each event, so it sees the clock at its own moment.
    if (next->first > now_) {
      wall_ += std::chrono::duration_cast<Wall::duration>(next->first - now_);
      now_ = next->first;
    }
    // The function is taken out and its entry erased before the lock is dropped, so neither a
    // nested advance nor another thread can run it a second time.
    auto fn = std::move(next->second);
    due_.erase(next);
    lock.unlock();
    fn();
    lock.lock();
  }
  // Another thread may have gone further meanwhile; time never goes back.
  if (target > now_) {
    wall_ += std::chrono::duration_cast<Wall::duration>(target - now_);
    now_ = target;
  }
}

// Shifts wall time alone. Events are keyed on monotonic time, so none becomes due or late through
// this, and later advances add to the new value.
void ManualClock::set_wall(Wall t) {
  std::lock_guard lock(mu_);
  wall_ = t;
}

// A delay of zero or less makes the event due at once, yet it waits for the next advance or
// sleep_for to run it.
void ManualClock::at(std::chrono::nanoseconds after, std::function<void()> fn) {
  std::lock_guard lock(mu_);
  due_.emplace(now_ + std::max(after, std::chrono::nanoseconds::zero()), std::move(fn));
}

// The sum of what sleep_for was asked for; time moved by calling advance directly is not in it.
std::chrono::nanoseconds ManualClock::slept() const {
  std::lock_guard lock(mu_);
  return slept_;
}

// ---- clipboard ------------------------------------------------------------

namespace {

// What any clipboard read hands the program: valid UTF-8, cut at the first
// NUL.
std::string as_read(const std::string& raw) {
  // Without a NUL, find gives npos and substr keeps the whole string. The cut comes before the
  // UTF-8 repair, so bytes behind the NUL never reach it: "ab", NUL, "cd" reads as "ab".
  return text::sanitize_utf8(std::string_view(raw).substr(0, raw.find('\0')));
}

}  // namespace

Result<std::string> MemoryClipboard::read_text() {
  std::lock_guard lock(mu_);
  // Busy is tested first, so it hides whether there is text at all.
  if (busy_) return err("the clipboard is busy");
  if (!text_) return err("the clipboard holds no text");
  return as_read(*text_);
}

void MemoryClipboard::write_text(std::string_view text) {
  std::lock_guard lock(mu_);
  // A write while busy is dropped without a sign to the caller: content, sequence number and the
  // list of writes stay as they were.
  if (busy_) return;
  // Stored as given; cleaning happens on reading, so text() still shows the raw bytes.
  text_ = std::string(text);
  image_.reset();
  ++sequence_;
  owned_ = true;
  writes_.emplace_back(text);
}

Result<RgbaImage> MemoryClipboard::read_image() {
  std::lock_guard lock(mu_);
  if (busy_) return err("the clipboard is busy");
  if (!image_) return err("the clipboard holds no image");
  return *image_;
}

uint64_t MemoryClipboard::sequence() {
  std::lock_guard lock(mu_);
  return sequence_;
}

std::optional<std::string> MemoryClipboard::read_primary() {
  std::lock_guard lock(mu_);
  if (!primary_) return std::nullopt;
  return as_read(*primary_);
}

std::optional<uint32_t> MemoryClipboard::primary_owner_pid() {
  std::lock_guard lock(mu_);
  return primary_pid_;
}

uint64_t MemoryClipboard::primary_sequence() {
  std::lock_guard lock(mu_);
  return primary_sequence_;
}

// Each request is recorded, also one that is refused, and returns at once whatever the limit. It
// succeeds only if the latest content came from write_text and the manager is scripted to keep it,
// since script_text and script_image end our ownership.
bool MemoryClipboard::save_to_manager(std::chrono::milliseconds limit) {
  std::lock_guard lock(mu_);
  manager_saves_.push_back(limit);
  return owned_ && manager_keeps_;
}

// A new owner replaces the whole content.
void MemoryClipboard::script_text(std::optional<std::string> text) {
  std::lock_guard lock(mu_);
  text_ = std::move(text);
  image_.reset();
  ++sequence_;
  owned_ = false;
}

void MemoryClipboard::script_image(std::optional<RgbaImage> image) {
  std::lock_guard lock(mu_);
  image_ = std::move(image);
  text_.reset();
  ++sequence_;
  owned_ = false;
}

void MemoryClipboard::script_busy(bool busy) {
  std::lock_guard lock(mu_);
  busy_ = busy;
}

// Clearing the text with nullopt also raises the primary sequence. This selection is separate from
// the clipboard: the busy flag does not affect it.
void MemoryClipboard::script_primary(std::optional<std::string> text, std::optional<uint32_t> owner_pid) {
  std::lock_guard lock(mu_);
  primary_ = std::move(text);
  primary_pid_ = owner_pid;
  ++primary_sequence_;
}

std::optional<std::string> MemoryClipboard::text() const {
  std::lock_guard lock(mu_);
  return text_;
}

std::vector<std::string> MemoryClipboard::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

void MemoryClipboard::script_manager(bool keeps) {
  std::lock_guard lock(mu_);
  manager_keeps_ = keeps;
}

std::vector<std::chrono::milliseconds> MemoryClipboard::manager_saves() const {
  std::lock_guard lock(mu_);
  return manager_saves_;
}

// ---- input ----------------------------------------------------------------

void MemoryInput::send_keys(const std::vector<KeyStroke>& strokes) {
  std::function<void(const std::vector<KeyStroke>&)> reaction;
  {
    std::lock_guard lock(mu_);
    // Without key synthesis the strokes vanish: they are not recorded and cause no reaction.
    if (!synthesis_) return;
    sent_.push_back(strokes);
    // Copied so that it can run after the lock is released. A reaction may then use this object,
    // for instance to script keys or read sent(), which already holds these strokes.
    reaction = reaction_;
  }
  if (reaction) reaction(strokes);
}

bool MemoryInput::can_send_keys() {
  std::lock_guard lock(mu_);
  return synthesis_;
}

void MemoryInput::script_key_synthesis(bool available) {
  std::lock_guard lock(mu_);
  synthesis_ = available;
}

// Reflects script_key_down alone; strokes passed to send_keys do not change which keys count as
// held.
bool MemoryInput::is_key_down(KeyName key) {
  std::lock_guard lock(mu_);
  return down_.count(key) > 0;
}

uint32_t MemoryInput::mouse_buttons() {
  std::lock_guard lock(mu_);
  return buttons_;
}

Result<PointerPosition> MemoryInput::pointer_position() {
  std::lock_guard lock(mu_);
  if (!pointer_) return err("the pointer position is unknown");
  return *pointer_;
}

Result<std::chrono::milliseconds> MemoryInput::idle_time() {
  std::lock_guard lock(mu_);
  return idle_;
}

void MemoryInput::script_key_down(KeyName key, bool down) {
  std::lock_guard lock(mu_);
  if (down)
    down_.insert(key);
  else
    down_.erase(key);
}

void MemoryInput::script_buttons(uint32_t buttons) {
  std::lock_guard lock(mu_);
  buttons_ = buttons;
}

void MemoryInput::script_pointer(std::optional<PointerPosition> p) {
  std::lock_guard lock(mu_);
  pointer_ = p;
}

void MemoryInput::script_idle(std::chrono::milliseconds idle) {
  std::lock_guard lock(mu_);
  idle_ = idle;
}

void MemoryInput::on_keys(std::function<void(const std::vector<KeyStroke>&)> reaction) {
  std::lock_guard lock(mu_);
  reaction_ = std::move(reaction);
}

std::vector<std::vector<KeyStroke>> MemoryInput::sent() const {
  std::lock_guard lock(mu_);
  return sent_;
}

// ---- screens --------------------------------------------------------------

MemoryScreens::MemoryScreens() : monitors_{standard_monitor()} {}

Result<std::vector<Monitor>> MemoryScreens::monitors() {
  std::lock_guard lock(mu_);
  if (fail_) return err("the monitors cannot be read");
  return monitors_;
}

// An error means the monitors could not be read, while a successful empty optional means that the
// point lies on none of them. Where bounds overlap, the earlier monitor in the list wins.
Result<std::optional<Monitor>> MemoryScreens::monitor_at(Position p) {
  std::lock_guard lock(mu_);
  if (fail_) return err("the monitors cannot be read");
  for (const auto& m : monitors_)
    if (m.bounds.contains(p.x, p.y)) return std::optional<Monitor>(m);
  return std::optional<Monitor>();
}

void MemoryScreens::script_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mu_);
  monitors_ = std::move(monitors);
}

void MemoryScreens::script_failure(bool fail) {
  std::lock_guard lock(mu_);
  fail_ = fail;
}

// ---- other programs' windows, processes -----------------------------------

std::optional<NativeWindowId> MemoryWindows::foreground_window() {
  std::lock_guard lock(mu_);
  return foreground_;
}

uint32_t MemoryWindows::window_pid(NativeWindowId id) {
  std::lock_guard lock(mu_);
  for (const auto& w : windows_)
    if (w.id == id) return w.pid;
  // Zero stands for an id that is not in the scripted list.
  return 0;
}

// The id is not looked up in windows_, so a window absent from the list can become the foreground
// one; window_pid then gives 0 for it.
Status MemoryWindows::activate_window(NativeWindowId id) {
  std::lock_guard lock(mu_);
  activations_.push_back(id);
  foreground_ = id;
  return ok();
}

std::vector<TopLevelWindow> MemoryWindows::top_level_windows() {
  std::lock_guard lock(mu_);
  return windows_;
}

void MemoryWindows::script_windows(std::vector<TopLevelWindow> windows) {
  std::lock_guard lock(mu_);
  windows_ = std::move(windows);
}

void MemoryWindows::script_foreground(std::optional<NativeWindowId> id) {
  std::lock_guard lock(mu_);
  foreground_ = id;
}

std::vector<NativeWindowId> MemoryWindows::activations() const {
  std::lock_guard lock(mu_);
  return activations_;
}

uint32_t MemoryProcesses::own_pid() {
  std::lock_guard lock(mu_);
  return own_pid_;
}

Status MemoryProcesses::open_uri(std::string_view uri) {
  std::lock_guard lock(mu_);
  // A scripted failure returns before the address is recorded, so opened() lists successful calls
  // only.
  if (open_failure_) return err(*open_failure_);
  opened_.emplace_back(uri);
  return ok();
}

void MemoryProcesses::script_own_pid(uint32_t pid) {
  std::lock_guard lock(mu_);
  own_pid_ = pid;
}

void MemoryProcesses::script_open_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  open_failure_ = std::move(error);
}

std::vector<std::string> MemoryProcesses::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}

// ---- screen text ----------------------------------------------------------

MemoryScreenText::MemoryScreenText(MemoryClipboard& clipboard) : clipboard_(clipboard) {}

// A launch that succeeds puts the scripted image on the clipboard before returning, as a new
// foreign owner would: text is cleared and the sequence grows. With no image scripted, the snip
// still counts but the clipboard stays untouched. The image is copied, so further snips deliver it
// again.
Status MemoryScreenText::launch_region_snip() {
  std::optional<RgbaImage> marked;
  {
    std::lock_guard lock(mu_);
    if (launch_failure_) return err(*launch_failure_);
    ++snips_;
    marked = snip_image_;
  }
  // Called after this object's lock is released, so the clipboard's lock is never taken while
  // holding it.
  if (marked) clipboard_.script_image(std::move(marked));
  return ok();
}

// Neither the image nor the time limit matters; the scripted result comes back immediately.
Result<std::string> MemoryScreenText::recognize(const RgbaImage&, std::chrono::milliseconds) {
  std::lock_guard lock(mu_);
  return ocr_;
}

void MemoryScreenText::script_snip(std::optional<RgbaImage> image) {
  std::lock_guard lock(mu_);
  snip_image_ = std::move(image);
}

void MemoryScreenText::script_snip_launch_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  launch_failure_ = std::move(error);
}

void MemoryScreenText::script_ocr(Result<std::string> result) {
  std::lock_guard lock(mu_);
  ocr_ = std::move(result);
}

int MemoryScreenText::snips() const {
  std::lock_guard lock(mu_);
  return snips_;
}

// ---- credentials ----------------------------------------------------------

Result<std::string, CredentialError> MemoryCredentials::read(std::string_view entry) {
  std::lock_guard lock(mu_);
  // A scripted failure takes precedence over the lookup here, in write and in remove, and leaves
  // the stored entries unchanged. Entries() ignores it.
  if (failure_) return err(*failure_);
  auto it = entries_.find(entry);
  if (it == entries_.end()) return err(CredentialError{CredentialError::Kind::NoEntry, "no such entry"});
  return it->second;
}

Result<void, CredentialError> MemoryCredentials::write(std::string_view entry, std::string_view secret) {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  entries_.insert_or_assign(std::string(entry), std::string(secret));
  return {};
}

Result<void, CredentialError> MemoryCredentials::remove(std::string_view entry) {
  std::lock_guard lock(mu_);
  if (failure_) return err(*failure_);
  auto it = entries_.find(entry);
  // Removing an absent entry is an error, so a second removal of the same name reports NoEntry.
  if (it == entries_.end()) return err(CredentialError{CredentialError::Kind::NoEntry, "no such entry"});
  entries_.erase(it);
  return {};
}

void MemoryCredentials::script_failure(std::optional<CredentialError> error) {
  std::lock_guard lock(mu_);
  failure_ = std::move(error);
}

std::map<std::string, std::string> MemoryCredentials::entries() const {
  std::lock_guard lock(mu_);
  // Built from a range because entries_ can be searched by string_view, which the plain map
  // returned here does not allow.
  return {entries_.begin(), entries_.end()};
}

// ---- system ---------------------------------------------------------------

MemorySystem::MemorySystem(ManualClock& clock) : clock_(clock) {}

std::vector<std::string> MemorySystem::preferred_ui_languages() {
  std::lock_guard lock(mu_);
  return languages_;
}

std::optional<std::string> MemorySystem::env(std::string_view name) {
  std::lock_guard lock(mu_);
  auto it = env_.find(name);
  if (it == env_.end()) return std::nullopt;
  return it->second;
}

// Starts no thread: the body is queued until run_spawned, and the size argument is ignored. After
// a scripted failure neither the name nor the body is kept.
Status MemorySystem::spawn_thread(std::string_view name, size_t, std::function<void()> body) {
  std::lock_guard lock(mu_);
  if (spawn_failure_) return err(*spawn_failure_);
  names_.emplace_back(name);
  queued_.push_back(Queued{std::string(name), std::move(body)});
  return ok();
}

Clock& MemorySystem::clock() { return clock_; }

void MemorySystem::script_ui_languages(std::vector<std::string> languages) {
  std::lock_guard lock(mu_);
  languages_ = std::move(languages);
}

// No value removes the variable, whereas an empty string leaves it set and env() returns that
// empty string.
void MemorySystem::script_env(std::string name, std::optional<std::string> value) {
  std::lock_guard lock(mu_);
  if (value)
    env_.insert_or_assign(std::move(name), std::move(*value));
  else
    env_.erase(name);
}

void MemorySystem::script_spawn_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  spawn_failure_ = std::move(error);
}

size_t MemorySystem::run_spawned() {
  return run_queued([](const Queued&) { return true; });
}

size_t MemorySystem::run_spawned(std::string_view name) {
  return run_queued([&](const Queued& q) { return q.name == name; });
}

// Bodies run outside the lock: they may start threads of their own.
size_t MemorySystem::run_queued(const std::function<bool(const Queued&)>& pick) {
  size_t ran = 0;
  for (;;) {
    std::function<void()> body;
    {
      std::lock_guard lock(mu_);
      // Searching from the front each time keeps the order of spawning and avoids an iterator that
      // a body's own spawn_thread could have invalidated.
      auto it = std::find_if(queued_.begin(), queued_.end(), pick);
      if (it == queued_.end()) return ran;
      body = std::move(it->body);
      queued_.erase(it);
    }
    body();
    ++ran;
  }
}

// Names stay listed after their bodies have run; queued_threads counts just those still waiting.
std::vector<std::string> MemorySystem::spawned_names() const {
  std::lock_guard lock(mu_);
  return names_;
}

size_t MemorySystem::queued_threads() const {
  std::lock_guard lock(mu_);
  return queued_.size();
}

}  // namespace sv::platform::memory
