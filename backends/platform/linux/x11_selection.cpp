#include "platform/linux/x11_selection.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>

#include "platform/linux/selection_context.hpp"
#include "platform/linux/selection_owners.hpp"
#include "platform/linux/selection_reader.hpp"
#include "platform/linux/selection_server.hpp"

namespace sv::platform::linux_desktop {

using Steady = std::chrono::steady_clock;

// The thread's loop: tasks from other threads, X events handed to the part
// they concern, and a poll until the next event, task or deadline.
struct SelectionThread::State {
  std::unique_ptr<XConnection> x;
  SelectionContext context;
  SelectionServer server{context};
  SelectionOwners owners;
  SelectionReader reader{context, [this](const SelectionRead& read) { return read_own(read); },
                         [this](const SelectionRead& read, const SelectionReadResult& result) {
                           owners.on_read(context, read, result);
                         }};
  int wake_fd = -1;

  // The clipboard manager's answer, while one is awaited.
  std::shared_ptr<std::promise<bool>> saving;

  std::atomic<bool> stop{false};
  std::mutex tasks_mu;
  std::deque<std::function<void()>> tasks;

  void run() {
    Display* dpy = context.dpy;
    while (!stop.load()) {
      run_tasks();
      pump();
      // A read that ran out of time lets the next one start before we sleep.
      const auto now = Steady::now();
      reader.expire(now);
      server.expire(now);
      reader.start_next();
      if (XPending(dpy) > 0) continue;  // flushes our requests too
      pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_fd, POLLIN, 0}};
      poll(fds, 2, poll_timeout_ms());
      if (fds[1].revents & POLLIN) {
        uint64_t n = 0;
        if (::read(wake_fd, &n, sizeof n) < 0) {
          // Nothing to do: the counter is only a wake-up.
        }
      }
    }
    // Whoever still waits learns that no answer comes.
    reader.fail_all("the selection thread stopped");
  }

  void run_tasks() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(tasks_mu);
      now.swap(tasks);
    }
    for (auto& task : now) task();
  }

  void pump() {
    while (XPending(context.dpy) > 0) {
      XEvent event;
      XNextEvent(context.dpy, &event);
      handle(event);
    }
  }

  int poll_timeout_ms() const {
    auto next = reader.next_deadline();
    if (auto send = server.next_deadline(); send && (!next || *send < *next)) next = send;
    if (!next) return 1000;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Steady::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
  }

  void handle(XEvent& event) {
    if (owners.handle(context, event, reader)) return;
    switch (event.type) {
      case SelectionRequest:
        server.serve(event.xselectionrequest);
        break;
      case SelectionClear:
        server.on_clear(event.xselectionclear);
        break;
      case SelectionNotify:
        if (event.xselection.selection == context.atoms.clipboard_manager)
          on_saved(event.xselection);
        else
          reader.on_selection_notify(event.xselection);
        break;
      case PropertyNotify:
        if (event.xproperty.window == context.window)
          reader.on_own_property(event.xproperty);
        else
          server.on_requestor_property(event.xproperty);
        break;
      default:
        break;
    }
  }

  SelectionReadResult read_own(const SelectionRead& read) {
    using Kind = SelectionError::Kind;
    int i = selection_index(read.which);
    auto content = server.owned(i);
    if (!content) return err(selection_error(Kind::NoOwner, "the selection is empty"));
    auto data = server.convert(*content, read.target, i);
    if (!data) return err(selection_error(Kind::Refused, "the selection has no such format"));
    if (data->second->size() > read.max_bytes)
      return err(selection_error(Kind::TooLarge, "the selection is too large"));
    return SelectionData{context.atom_name(data->first), *data->second};
  }

  // The clipboard manager protocol: we name the targets to keep in a
  // property of our window and convert CLIPBOARD_MANAGER to SAVE_TARGETS;
  // the manager reads those targets from us (this thread serves them) and
  // then answers. False when there is nothing to ask.
  bool start_save(std::shared_ptr<std::promise<bool>> done) {
    const SelectionAtoms& a = context.atoms;
    Display* dpy = context.dpy;
    auto content = server.owned(0);
    if (!content || XGetSelectionOwner(dpy, a.selection[0]) != context.window) return false;
    if (XGetSelectionOwner(dpy, a.clipboard_manager) == None) return false;
    auto offered = server.convert(*content, a.targets, 0);
    if (!offered) return false;
    std::vector<long> keep;
    for (size_t at = 0; at + sizeof(long) <= offered->second->size(); at += sizeof(long)) {
      long target = 0;
      std::memcpy(&target, offered->second->data() + at, sizeof target);
      if (Atom(target) != a.targets && Atom(target) != a.timestamp) keep.push_back(target);
    }
    XChangeProperty(dpy, context.window, a.save_property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(keep.data()), int(keep.size()));
    XConvertSelection(dpy, a.clipboard_manager, a.save_targets, a.save_property, context.window, CurrentTime);
    XFlush(dpy);
    // An earlier ask nobody waits for any more is answered by this one.
    if (saving) saving->set_value(false);
    saving = std::move(done);
    return true;
  }

  void on_saved(const XSelectionEvent& event) {
    if (!saving || event.target != context.atoms.save_targets) return;
    saving->set_value(event.property != None);
    saving.reset();
  }

  Status take(Selection which, SelectionContent content) {
    auto taken = server.take(which, std::move(content));
    if (!taken) return taken;
    XSync(context.dpy, False);
    pump();  // counts our own change before the caller goes on
    return ok();
  }
};

Result<std::unique_ptr<SelectionThread>> SelectionThread::start(SelectionSettings settings) {
  auto x = XConnection::open();
  if (!x) return err(x.error());
  auto state = std::make_unique<State>();
  SelectionContext& c = state->context;
  c.settings = settings;
  c.dpy = (*x)->display();
  c.atoms = SelectionAtoms::intern(**x);
  if (auto watched = state->owners.watch(c); !watched) return err(watched.error());

  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  c.window = XCreateWindow(c.dpy, DefaultRootWindow(c.dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask, &attributes);
  long max_request = XExtendedMaxRequestSize(c.dpy);
  if (max_request == 0) max_request = XMaxRequestSize(c.dpy);
  size_t server_limit = size_t(max_request) * 4 - 1024;
  c.incr_threshold =
      settings.incr_threshold ? settings.incr_threshold : std::min<size_t>(server_limit, 256 * 1024);
  XSync(c.dpy, False);

  state->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake_fd < 0) return err("cannot create the selection thread's wake-up");
  state->x = std::move(*x);

  auto thread = std::unique_ptr<SelectionThread>(new SelectionThread(std::move(state)));
  return thread;
}

SelectionThread::SelectionThread(std::unique_ptr<State> state) : state_(std::move(state)) {
  thread_ = std::thread([s = state_.get()] { s->run(); });
}

SelectionThread::~SelectionThread() {
  state_->stop = true;
  post([] {});
  thread_.join();
  XDestroyWindow(state_->context.dpy, state_->context.window);
  close(state_->wake_fd);
}

template <class T>
std::optional<T> SelectionThread::call(std::function<T()> fn) {
  auto promise = std::make_shared<std::promise<T>>();
  auto done = promise->get_future();
  post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return done.get();
}

void SelectionThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->tasks_mu);
    state_->tasks.push_back(std::move(task));
  }
  uint64_t one = 1;
  if (::write(state_->wake_fd, &one, sizeof one) < 0) {
    // The counter cannot overflow with one write per task.
  }
}

Result<SelectionData, SelectionError> SelectionThread::read(Selection which, std::string_view target,
                                                            size_t max_bytes) {
  auto job = std::make_shared<SelectionRead>();
  job->which = which;
  job->max_bytes = max_bytes;
  std::string target_name(target);
  auto done = job->done.get_future();
  post([s = state_.get(), job, target_name] {
    job->target = XInternAtom(s->context.dpy, target_name.c_str(), False);
    s->reader.queue(job);
  });
  // Reads queue behind each other, each with its own limit; the wait here
  // only guards against a thread that no longer runs.
  if (done.wait_for(state_->context.settings.read_limit * 20 + std::chrono::seconds(2)) !=
      std::future_status::ready)
    return err(SelectionError{SelectionError::Kind::Busy, "the selection thread does not answer"});
  return done.get();
}

Result<std::vector<std::string>, SelectionError> SelectionThread::targets(Selection which) {
  auto data = read(which, "TARGETS", 64 * 1024);
  if (!data) return err(data.error());
  std::vector<std::string> names;
  if (data->type != "ATOM") return names;
  std::vector<Atom> atoms(data->bytes.size() / sizeof(long));
  for (size_t i = 0; i < atoms.size(); ++i) {
    long a = 0;
    std::memcpy(&a, data->bytes.data() + i * sizeof(long), sizeof a);
    atoms[i] = Atom(a);
  }
  auto named = call<std::vector<std::string>>([s = state_.get(), atoms] {
    std::vector<std::string> out;
    ErrorScope errors(s->context.dpy);  // an owner may list atoms that do not exist
    for (Atom a : atoms)
      if (a != None) {
        std::string n = s->context.atom_name(a);
        if (!n.empty()) out.push_back(std::move(n));
      }
    return out;
  });
  if (!named) return err(SelectionError{SelectionError::Kind::Busy, "the selection thread does not answer"});
  return std::move(*named);
}

Status SelectionThread::own(Selection which, SelectionContent content) {
  auto shared = std::make_shared<SelectionContent>(std::move(content));
  auto taken = call<Status>([s = state_.get(), which, shared] { return s->take(which, std::move(*shared)); });
  if (!taken) return err("the selection thread does not answer");
  return std::move(*taken);
}

std::shared_ptr<const SelectionContent> SelectionThread::owned(Selection which) const {
  return state_->server.owned(selection_index(which));
}

std::shared_ptr<const SelectionContent> SelectionThread::owned_now(Selection which) {
  auto content = call<std::shared_ptr<const SelectionContent>>([s = state_.get(), which] {
    int i = selection_index(which);
    const SelectionContext& c = s->context;
    if (XGetSelectionOwner(c.dpy, c.atoms.selection[i]) != c.window)
      return std::shared_ptr<const SelectionContent>();
    return s->server.owned(i);
  });
  return content ? *content : nullptr;
}

uint64_t SelectionThread::sequence(Selection which) const { return state_->owners.sequence(which); }

bool SelectionThread::wait_for_change(Selection which, uint64_t seen, std::chrono::milliseconds limit) {
  return state_->owners.wait_for_change(which, seen, limit);
}

bool SelectionThread::save_clipboard(std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::promise<bool>>();
  auto answer = done->get_future();
  post([s = state_.get(), done] {
    if (!s->start_save(done)) done->set_value(false);
  });
  // The one wait, so quitting never takes longer than `limit`.
  if (answer.wait_for(limit) != std::future_status::ready) return false;
  return answer.get();
}

}  // namespace sv::platform::linux_desktop
