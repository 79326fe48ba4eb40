/*
 * Owns and reads the CLIPBOARD and PRIMARY selections from one thread with its own X connection
 * and an unmapped window. Other threads queue tasks with post, which wakes the loop through an
 * eventfd, and wait on a future for the answer. The loop runs tasks, handles X events, expires
 * late transfers and starts the next read, with one read in flight at a time. Data too big for one
 * property travels in pieces (INCR) in both directions, paced by property deletions. Once the
 * thread runs, the connection is the loop's until the destructor has joined it.
 */
#include "platform/linux/x11_selection.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <future>

#include "platform/linux/x11_connection.hpp"

namespace sv::platform::linux_desktop {
namespace {

using Steady = std::chrono::steady_clock;
using ReadResult = Result<SelectionData, SelectionError>;

// Reads take turns on this many property names, so a late answer to an expired read lands on
// another name than the current read's.
constexpr int kReadProperties = 8;

SelectionError fail(SelectionError::Kind kind, std::string text) { return {kind, std::move(text)}; }

// STRING is Latin-1; what it cannot hold becomes "?".
std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Two bytes carry 5 + 6 bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9, which fits. U+0151 is
      // above 0xFF and becomes "?".
      char32_t cp = (char32_t(c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      out.push_back(cp < 0x100 ? char(cp) : '?');
      i += 2;
    } else {
      // The lead byte and all its continuation bytes give a single "?", so a three-byte character
      // does not turn into three marks.
      out.push_back('?');
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

}  // namespace

// Shared between the loop and the calling threads. The atomics, the task queue under tasks_mu and
// the owned content under owned_mu may be touched from outside; the reads, sends and own_time
// belong to the loop alone.
struct SelectionThread::State {
  SelectionSettings settings;
  std::unique_ptr<XConnection> x;
  Display* dpy = nullptr;
  ::Window window = None;
  int wake_fd = -1;
  int xfixes_event = 0;
  // Bytes above which an answer goes out in pieces, and also the size of one piece.
  size_t incr_threshold = 0;

  Atom sel_atom[2] = {None, None};
  Atom targets_atom = None, timestamp_atom = None, multiple_atom = None, incr_atom = None;
  Atom utf8_atom = None, text_atom = None, plain_utf8_atom = None, png_atom = None;
  Atom time_property = None;
  Atom read_property[kReadProperties] = {};
  int next_property = 0;

  std::atomic<bool> stop{false};
  // Counts owner changes seen, per selection, starting at 1.
  std::atomic<uint64_t> sequence[2] = {1, 1};

  std::mutex tasks_mu;
  std::deque<std::function<void()>> tasks;

  mutable std::mutex owned_mu;
  // The content is const and shared, so a reader can keep its copy of the pointer while the
  // selection is replaced or lost.
  std::shared_ptr<const SelectionContent> owned[2];
  // When we took each selection, in server time. CurrentTime means the time is not known, and the
  // time checks then let everything pass.
  Time own_time[2] = {CurrentTime, CurrentTime};

  struct ReadJob {
    Selection which = Selection::Clipboard;
    Atom target = None;
    size_t max_bytes = 0;
    // Time for the next answer or piece; it moves forward with each INCR piece but never beyond
    // last_deadline.
    Steady::time_point deadline;
    Steady::time_point last_deadline;  // for all INCR pieces together
    std::promise<ReadResult> done;
    bool started = false;
    bool incr = false;
    Atom property = None;
    Atom type = None;  // of the INCR pieces
    std::string data;
  };
  // Only the front job can be started; the others wait for it to finish.
  std::deque<std::shared_ptr<ReadJob>> reads;

  struct Send {
    ::Window requestor = None;
    Atom property = None;
    Atom type = None;
    // Shared ownership keeps the bytes alive for a slow requestor even after the selection has new
    // content.
    std::shared_ptr<const std::string> data;
    size_t offset = 0;
    bool finished = false;  // the closing empty piece is out
    Steady::time_point deadline;
  };
  std::vector<Send> sends;

  int index(Selection which) const { return static_cast<int>(which); }

  std::optional<int> index_of(Atom selection) const {
    for (int i = 0; i < 2; ++i)
      if (sel_atom[i] == selection) return i;
    return std::nullopt;
  }

  std::string atom_name(Atom atom) const {
    if (atom == None) return {};
    char* name = XGetAtomName(dpy, atom);
    if (!name) return {};
    std::string out(name);
    XFree(name);
    return out;
  }

  // ---- the loop -------------------------------------------------------

  void run() {
    while (!stop.load()) {
      run_tasks();
      pump();
      // A read that ran out of time lets the next one start before we sleep.
      expire(Steady::now());
      start_next_read();
      // Xlib may already have read events into its own queue, for example during a round trip in
      // start_next_read. Poll looks at the socket alone and would sleep on top of them.
      if (XPending(dpy) > 0) continue;  // flushes our requests too
      pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_fd, POLLIN, 0}};
      poll(fds, 2, poll_timeout_ms());
      if (fds[1].revents & POLLIN) {
        uint64_t n = 0;
        // Reading sets the counter back to zero, so several posts cost one wake-up. The tasks run
        // after this, and post queues before it writes, so none is missed.
        if (::read(wake_fd, &n, sizeof n) < 0) {
          // Nothing to do: the counter is only a wake-up.
        }
      }
    }
    // Whoever still waits learns that no answer comes.
    for (auto& job : reads)
      job->done.set_value(err(fail(SelectionError::Kind::Failed, "the selection thread stopped")));
    reads.clear();
  }

  void run_tasks() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(tasks_mu);
      // Taking the whole queue lets the tasks run without the lock. A task posted meanwhile waits
      // for the next round.
      now.swap(tasks);
    }
    for (auto& task : now) task();
  }

  void pump() {
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
      handle(event);
    }
  }

  // Sleeps until the nearest deadline of the running read or a send, and at most one second.
  int poll_timeout_ms() const {
    std::optional<Steady::time_point> next;
    if (!reads.empty() && reads.front()->started) next = reads.front()->deadline;
    for (const Send& s : sends)
      if (!next || s.deadline < *next) next = s.deadline;
    if (!next) return 1000;
    // The cast rounds down, so one millisecond is added: with 0.4 ms left the poll waits 1 ms
    // instead of spinning with 0. A deadline already past gives 0 or 1.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Steady::now()).count() + 1;
    return static_cast<int>(std::clamp<long long>(left, 0, 1000));
  }

  void expire(Steady::time_point now) {
    if (!reads.empty() && reads.front()->started && now >= reads.front()->deadline)
      finish_read(err(fail(SelectionError::Kind::Busy, "the selection's owner did not answer in time")));
    auto gone = std::remove_if(sends.begin(), sends.end(), [&](const Send& s) { return now >= s.deadline; });
    for (auto it = gone; it != sends.end(); ++it) stop_watching(it->requestor, &*it);
    sends.erase(gone, sends.end());
  }

  void handle(XEvent& event) {
    // Extension event numbers are assigned by the server at run time, so this cannot be a case in
    // the switch.
    if (event.type == xfixes_event + XFixesSelectionNotify) {
      auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
      if (auto i = index_of(notify.selection)) sequence[*i].fetch_add(1);
      return;
    }
    switch (event.type) {
      case SelectionRequest:
        serve(event.xselectionrequest);
        break;
      case SelectionClear:
        if (auto i = index_of(event.xselectionclear.selection)) {
          // A clear older than our last take belongs to an earlier ownership: with the selection
          // taken at 5000, a clear stamped 4000 must not drop the new content.
          if (own_time[*i] == CurrentTime || event.xselectionclear.time >= own_time[*i]) {
            std::lock_guard lock(owned_mu);
            owned[*i].reset();
          }
        }
        break;
      case SelectionNotify:
        on_selection_notify(event.xselection);
        break;
      case PropertyNotify:
        on_property(event.xproperty);
        break;
      default:
        break;
    }
  }

  // ---- reading --------------------------------------------------------

  void start_next_read() {
    // Goes on past reads that can be answered at once (no owner, or our own content) and stops
    // after the first one sent to another program.
    while (!reads.empty() && !reads.front()->started) {
      ReadJob& job = *reads.front();
      Atom selection = sel_atom[index(job.which)];
      ::Window owner = XGetSelectionOwner(dpy, selection);
      if (owner == None) {
        finish_read(err(fail(SelectionError::Kind::NoOwner, "the selection is empty")));
        continue;
      }
      // Our own content is converted directly; a request to ourselves would need this same thread
      // to answer it while it reads.
      if (owner == window) {
        finish_read(read_own(job));
        continue;
      }
      job.started = true;
      // The limits count from the request, not from the queueing: a read
      // that waited behind a slow owner still gets its whole time.
      const auto now = Steady::now();
      job.deadline = now + settings.read_limit;
      job.last_deadline = now + std::max(settings.read_limit, settings.incr_read_limit);
      job.property = read_property[next_property];
      next_property = (next_property + 1) % kReadProperties;
      // Removes what a late answer may have left under this name, so old bytes are not taken for
      // the new answer.
      XDeleteProperty(dpy, window, job.property);
      XConvertSelection(dpy, selection, job.target, job.property, window, CurrentTime);
      XFlush(dpy);
    }
  }

  // Follows the same conversion as serve, so reading our own selection gives the types and bytes
  // another program would get.
  ReadResult read_own(const ReadJob& job) {
    std::shared_ptr<const SelectionContent> content;
    {
      std::lock_guard lock(owned_mu);
      content = owned[index(job.which)];
    }
    if (!content) return err(fail(SelectionError::Kind::NoOwner, "the selection is empty"));
    auto data = convert(*content, job.target, index(job.which));
    if (!data) return err(fail(SelectionError::Kind::Refused, "the selection has no such format"));
    if (data->second->size() > job.max_bytes)
      return err(fail(SelectionError::Kind::TooLarge, "the selection is too large"));
    return SelectionData{atom_name(data->first), *data->second};
  }

  void finish_read(ReadResult result) {
    if (reads.empty()) return;
    auto job = reads.front();
    reads.pop_front();
    // A job answered without a request has no property to clear.
    if (job->started) XDeleteProperty(dpy, window, job->property);
    job->done.set_value(std::move(result));
  }

  // The read waiting for an owner's answer, or null when none has been sent out.
  ReadJob* active() {
    if (reads.empty() || !reads.front()->started) return nullptr;
    return reads.front().get();
  }

  void on_selection_notify(const XSelectionEvent& event) {
    ReadJob* job = active();
    // Answers to earlier requests can still arrive. One that names a property must name this
    // job's; a refusal names none and is matched by selection and target.
    if (!job || event.requestor != window || event.selection != sel_atom[index(job->which)] ||
        event.target != job->target || (event.property != None && event.property != job->property))
      return;
    if (event.property == None) {
      finish_read(err(fail(SelectionError::Kind::Refused, "the selection has no such format")));
      return;
    }
    auto prop = linux_desktop::read_property(dpy, window, job->property, job->max_bytes + 1, true);
    if (!prop) {
      finish_read(err(fail(SelectionError::Kind::TooLarge, "the selection is too large or unreadable")));
      return;
    }
    if (prop->type == incr_atom) {
      job->incr = true;  // the owner sends pieces as we delete each one
      // Each sign of life gives the owner a new read_limit, while last_deadline caps the whole
      // transfer, so endless small pieces cannot hold up the queue.
      job->deadline = std::min(Steady::now() + settings.read_limit, job->last_deadline);
      return;
    }
    finish_read(complete(*job, prop->type, std::move(prop->bytes)));
  }

  ReadResult complete(const ReadJob& job, Atom type, std::string bytes) {
    if (bytes.size() > job.max_bytes)
      return err(fail(SelectionError::Kind::TooLarge, "the selection is too large"));
    return SelectionData{atom_name(type), std::move(bytes)};
  }

  void on_property(const XPropertyEvent& event) {
    if (event.window != window) {
      // A requestor took a piece off its own window, which is the signal to send the next.
      if (event.state == PropertyDelete) send_next(event.window, event.atom);
      return;
    }
    ReadJob* job = active();
    // The INCR announcement itself also raises a new-value event before its SelectionNotify. The
    // incr flag is still unset then, so it is not taken for a piece.
    if (!job || !job->incr || event.atom != job->property || event.state != PropertyNewValue) return;
    auto prop = linux_desktop::read_property(dpy, window, job->property, job->max_bytes + 1, true);
    if (!prop) {
      finish_read(err(fail(SelectionError::Kind::TooLarge, "the selection is too large or unreadable")));
      return;
    }
    // An empty piece ends the transfer. If no piece came before it, its own type is used.
    if (prop->bytes.empty()) {
      std::string data = std::move(job->data);
      finish_read(complete(*job, job->type == None ? prop->type : job->type, std::move(data)));
      return;
    }
    if (job->type == None) job->type = prop->type;
    // Checked before appending, so the collected data never grows past max_bytes.
    if (job->data.size() + prop->bytes.size() > job->max_bytes) {
      finish_read(err(fail(SelectionError::Kind::TooLarge, "the selection is too large")));
      return;
    }
    job->data += prop->bytes;
    job->deadline = std::min(Steady::now() + settings.read_limit, job->last_deadline);
  }

  // ---- serving --------------------------------------------------------

  // The bytes and type we answer `target` with; none when we cannot.
  std::optional<std::pair<Atom, std::shared_ptr<const std::string>>> convert(const SelectionContent& content,
                                                                             Atom target, int i) {
    auto bytes = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
    if (target == targets_atom) {
      // Xlib passes 32-bit items as longs, 8 bytes each on 64-bit Linux. With text and no image
      // the list has 2 + 4 = 6 entries, or 48 bytes. MULTIPLE is not listed because serve refuses
      // it.
      std::vector<long> list = {long(targets_atom), long(timestamp_atom)};
      if (content.text) {
        for (Atom a : {utf8_atom, plain_utf8_atom, text_atom, Atom(XA_STRING)}) list.push_back(long(a));
      }
      if (content.png) list.push_back(long(png_atom));
      return std::pair{Atom(XA_ATOM), bytes(std::string(reinterpret_cast<const char*>(list.data()),
                                                        list.size() * sizeof(long)))};
    }
    if (target == timestamp_atom) {
      long t = long(own_time[i]);
      return std::pair{Atom(XA_INTEGER), bytes(std::string(reinterpret_cast<const char*>(&t), sizeof t))};
    }
    if (content.text) {
      // TEXT leaves the choice of encoding to the owner, so it is answered as UTF8_STRING; the
      // MIME type keeps its own name.
      if (target == utf8_atom || target == plain_utf8_atom || target == text_atom)
        return std::pair{target == plain_utf8_atom ? plain_utf8_atom : utf8_atom, bytes(*content.text)};
      if (target == XA_STRING) return std::pair{Atom(XA_STRING), bytes(utf8_to_latin1(*content.text))};
    }
    if (content.png && target == png_atom) return std::pair{png_atom, bytes(*content.png)};
    return std::nullopt;
  }

  // Every request gets a SelectionNotify, refused ones too, since the requestor would otherwise
  // wait for its own timeout. A reply whose property is None means refusal.
  void serve(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = dpy;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    // Obsolete clients name no property: the target is the property then.
    Atom property = request.property == None ? request.target : request.property;

    std::shared_ptr<const SelectionContent> content;
    auto i = index_of(request.selection);
    if (i) {
      std::lock_guard lock(owned_mu);
      content = owned[*i];
    }
    // A request stamped before we took the selection was meant for the previous owner. Taken at
    // 5000, a request at 4000 is refused, while 5000 or CurrentTime is served.
    bool in_time =
        i && (request.time == CurrentTime || own_time[*i] == CurrentTime || request.time >= own_time[*i]);
    if (content && in_time && request.target != multiple_atom) {
      if (auto data = convert(*content, request.target, *i)) {
        ErrorScope errors(dpy);
        // The data must be in place before the notification goes out, because the requestor reads
        // the property as soon as it hears.
        put(request.requestor, property, data->first, data->second);
        // Success is claimed only when the server reported no error for the writes, for instance a
        // window that no longer exists.
        if (errors.sync() == 0) reply.property = property;
      }
    }
    ErrorScope errors(dpy);  // the requestor may be gone already
    XSendEvent(dpy, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    errors.sync();
  }

  // Writes small data whole, or announces a transfer in pieces and records it in sends; send_next
  // does the rest.
  void put(::Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data) {
    int format = (type == XA_ATOM || type == XA_INTEGER) ? 32 : 8;
    if (format == 8 && data->size() > incr_threshold) {
      // Asked for before the announcement is written, so the deletion that starts the transfer
      // cannot slip by unseen.
      XSelectInput(dpy, requestor, PropertyChangeMask);
      // The announcement carries the total size; the pieces follow under the data's real type.
      long size = long(data->size());
      XChangeProperty(dpy, requestor, property, incr_atom, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&size), 1);
      sends.push_back(
          Send{requestor, property, type, std::move(data), 0, false, Steady::now() + settings.send_limit});
      return;
    }
    // The count is in items, not bytes: 48 bytes of longs are 6 items.
    int items = format == 32 ? int(data->size() / sizeof(long)) : int(data->size());
    XChangeProperty(dpy, requestor, property, type, format, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data->data()), items);
  }

  // The requestor deleted a piece: the next one, or the closing empty one.
  void send_next(::Window requestor, Atom property) {
    auto it = std::find_if(sends.begin(), sends.end(),
                           [&](const Send& s) { return s.requestor == requestor && s.property == property; });
    if (it == sends.end()) return;
    ErrorScope errors(dpy);
    // The requestor has now deleted the closing empty piece too, so the transfer is complete.
    if (it->finished) {
      stop_watching(requestor, &*it);
      sends.erase(it);
      return;
    }
    // With a threshold of 262144, 600000 bytes go out as 262144, 262144, 75712 and then 0. The
    // empty write tells the requestor that the data has ended.
    size_t n = std::min(incr_threshold, it->data->size() - it->offset);
    XChangeProperty(dpy, requestor, property, it->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(it->data->data() + it->offset), int(n));
    it->offset += n;
    it->finished = n == 0;
    // Each piece taken renews the time, so the limit is for one piece and not for the whole
    // transfer.
    it->deadline = Steady::now() + settings.send_limit;
    if (errors.sync() != 0) {
      sends.erase(it);
    }
  }

  // One event mask covers a requestor's whole window, so it stays on while another transfer to the
  // same window is running.
  void stop_watching(::Window requestor, const Send* leaving) {
    for (const Send& s : sends)
      if (&s != leaving && s.requestor == requestor) return;
    ErrorScope errors(dpy);
    XSelectInput(dpy, requestor, NoEventMask);
  }

  // ---- owning ---------------------------------------------------------

  // The server's time now, from a property change on our window (ICCCM
  // asks for a real time stamp when taking a selection).
  Time server_time() {
    // Appending nothing leaves the property's value alone but still raises a PropertyNotify with
    // the server's time.
    XChangeProperty(dpy, window, time_property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    XSync(dpy, False);
    XEvent event;
    struct Match {
      ::Window window;
      Atom atom;
    } match{window, time_property};
    auto pred = [](Display*, XEvent* e, XPointer arg) -> Bool {
      auto* m = reinterpret_cast<Match*>(arg);
      return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->atom;
    };
    // Takes just the matching event out of the queue; the others stay for pump. The XSync before
    // it makes sure the event has arrived.
    if (XCheckIfEvent(dpy, &event, pred, reinterpret_cast<XPointer>(&match))) return event.xproperty.time;
    return CurrentTime;
  }

  // Runs on the selection thread. Requests that arrive meanwhile wait in the event queue until
  // pump, when content and time are both set.
  Status take(Selection which, SelectionContent content) {
    int i = index(which);
    Time t = server_time();
    XSetSelectionOwner(dpy, sel_atom[i], window, t);
    // The server ignores a claim with an outdated time without reporting it, so the owner is asked
    // back. On failure the stored content stays as it was.
    if (XGetSelectionOwner(dpy, sel_atom[i]) != window) return err("could not take the selection");
    {
      std::lock_guard lock(owned_mu);
      owned[i] = std::make_shared<const SelectionContent>(std::move(content));
    }
    own_time[i] = t;
    XSync(dpy, False);
    pump();  // counts our own change before the caller goes on
    return ok();
  }
};

// Does all X setup on the calling thread, before the selection thread exists, so the two never use
// the connection at the same time.
Result<std::unique_ptr<SelectionThread>> SelectionThread::start(SelectionSettings settings) {
  auto x = XConnection::open();
  if (!x) return err(x.error());
  auto state = std::make_unique<State>();
  state->settings = settings;
  state->dpy = (*x)->display();
  Display* dpy = state->dpy;
  int error_base = 0;
  if (!XFixesQueryExtension(dpy, &state->xfixes_event, &error_base))
    return err("the X server has no XFixes extension");
  state->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake_fd < 0) return err("cannot create the selection thread's wake-up");

  XSetWindowAttributes attributes{};
  // Property events on this window bring the pieces of INCR reads and the time stamp for
  // server_time.
  attributes.event_mask = PropertyChangeMask;
  state->window = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWEventMask, &attributes);
  state->sel_atom[0] = (*x)->atom("CLIPBOARD");
  state->sel_atom[1] = XA_PRIMARY;
  state->targets_atom = (*x)->atom("TARGETS");
  state->timestamp_atom = (*x)->atom("TIMESTAMP");
  state->multiple_atom = (*x)->atom("MULTIPLE");
  state->incr_atom = (*x)->atom("INCR");
  state->utf8_atom = (*x)->atom("UTF8_STRING");
  state->text_atom = (*x)->atom("TEXT");
  state->plain_utf8_atom = (*x)->atom("text/plain;charset=utf-8");
  state->png_atom = (*x)->atom("image/png");
  state->time_property = (*x)->atom("SV_TIME");
  for (int i = 0; i < kReadProperties; ++i)
    state->read_property[i] = (*x)->atom(("SV_SELECTION_" + std::to_string(i)).c_str());
  // Besides a new owner, an owner whose window or connection goes away also counts as a change.
  unsigned long mask = XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                       XFixesSelectionClientCloseNotifyMask;
  for (Atom selection : state->sel_atom)
    XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), selection, mask);

  long max_request = XExtendedMaxRequestSize(dpy);
  if (max_request == 0) max_request = XMaxRequestSize(dpy);
  // The limit comes in units of 4 bytes, and 1024 bytes are kept for the request itself. 65535
  // units give 262140 - 1024 = 261116 bytes, just under the 256 KiB cap; larger limits are cut to
  // the cap.
  size_t server_limit = size_t(max_request) * 4 - 1024;
  state->incr_threshold =
      settings.incr_threshold ? settings.incr_threshold : std::min<size_t>(server_limit, 256 * 1024);
  XSync(dpy, False);
  state->x = std::move(*x);

  auto thread = std::unique_ptr<SelectionThread>(new SelectionThread(std::move(state)));
  return thread;
}

SelectionThread::SelectionThread(std::unique_ptr<State> state) : state_(std::move(state)) {
  thread_ = std::thread([s = state_.get()] { s->run(); });
}

SelectionThread::~SelectionThread() {
  state_->stop = true;
  // The empty task wakes the loop, which could otherwise sleep up to a second before it sees stop.
  post([] {});
  thread_.join();
  // The window and the descriptor are released after the join, since the loop uses both until its
  // end.
  XDestroyWindow(state_->dpy, state_->window);
  close(state_->wake_fd);
}

// Runs fn on the selection thread and waits up to 5 seconds for its value. It must not be called
// from that thread, which would wait for itself. After a timeout the task stays queued and may
// still run, so fn must hold what it needs by value.
template <class T>
std::optional<T> SelectionThread::call(std::function<T()> fn) {
  // Shared because std::function needs a copyable callable, and because the task may finish after
  // the caller has given up.
  auto promise = std::make_shared<std::promise<T>>();
  auto done = promise->get_future();
  post([promise, fn = std::move(fn)] { promise->set_value(fn()); });
  if (done.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return done.get();
}

void SelectionThread::post(std::function<void()> task) {
  {
    std::lock_guard lock(state_->tasks_mu);
    // Queued before the write, so the loop finds the task when it wakes.
    state_->tasks.push_back(std::move(task));
  }
  uint64_t one = 1;
  if (::write(state_->wake_fd, &one, sizeof one) < 0) {
    // The counter cannot overflow with one write per task.
  }
}

Result<SelectionData, SelectionError> SelectionThread::read(Selection which, std::string_view target,
                                                            size_t max_bytes) {
  // Shared between this call and the loop, so the promise stays valid if the wait below ends
  // first.
  auto job = std::make_shared<State::ReadJob>();
  job->which = which;
  job->max_bytes = max_bytes;
  std::string target_name(target);
  auto done = job->done.get_future();
  post([s = state_.get(), job, target_name] {
    // The name becomes an atom on the selection thread, because the connection is used there.
    job->target = XInternAtom(s->dpy, target_name.c_str(), False);
    s->reads.push_back(job);
  });
  // Reads queue behind each other, each with its own limit; the wait here
  // only guards against a thread that no longer runs.
  if (done.wait_for(state_->settings.read_limit * 20 + std::chrono::seconds(2)) != std::future_status::ready)
    return err(SelectionError{SelectionError::Kind::Busy, "the selection thread does not answer"});
  return done.get();
}

Result<std::vector<std::string>, SelectionError> SelectionThread::targets(Selection which) {
  auto data = read(which, "TARGETS", 64 * 1024);
  if (!data) return err(data.error());
  std::vector<std::string> names;
  // An answer of another type is no list of atoms; it counts as no targets, not as an error.
  if (data->type != "ATOM") return names;
  // One long per atom, as in convert: 48 bytes give 6 atoms, and a partial one at the end is
  // ignored.
  std::vector<Atom> atoms(data->bytes.size() / sizeof(long));
  for (size_t i = 0; i < atoms.size(); ++i) {
    long a = 0;
    // Copied out because the string's bytes need not be aligned for a long.
    std::memcpy(&a, data->bytes.data() + i * sizeof(long), sizeof a);
    atoms[i] = Atom(a);
  }
  auto named = call<std::vector<std::string>>([s = state_.get(), atoms] {
    std::vector<std::string> out;
    ErrorScope errors(s->dpy);  // an owner may list atoms that do not exist
    for (Atom a : atoms)
      if (a != None) {
        std::string n = s->atom_name(a);
        if (!n.empty()) out.push_back(std::move(n));
      }
    return out;
  });
  if (!named) return err(SelectionError{SelectionError::Kind::Busy, "the selection thread does not answer"});
  return std::move(*named);
}

Status SelectionThread::own(Selection which, SelectionContent content) {
  // Held by pointer so that the task can be copied without copying the text or image.
  auto shared = std::make_shared<SelectionContent>(std::move(content));
  auto taken = call<Status>([s = state_.get(), which, shared] { return s->take(which, std::move(*shared)); });
  if (!taken) return err("the selection thread does not answer");
  return std::move(*taken);
}

// Gives the stored content without asking the server, so it can lag behind a loss whose
// SelectionClear is not handled yet; owned_now asks first.
std::shared_ptr<const SelectionContent> SelectionThread::owned(Selection which) const {
  std::lock_guard lock(state_->owned_mu);
  return state_->owned[state_->index(which)];
}

std::shared_ptr<const SelectionContent> SelectionThread::owned_now(Selection which) {
  auto content = call<std::shared_ptr<const SelectionContent>>([s = state_.get(), which] {
    int i = s->index(which);
    std::shared_ptr<const SelectionContent> out;
    // The server's view decides, so content is not returned once another program has taken over,
    // even if its clear event is still queued.
    if (XGetSelectionOwner(s->dpy, s->sel_atom[i]) == s->window) {
      std::lock_guard lock(s->owned_mu);
      out = s->owned[i];
    }
    return out;
  });
  // Null means that we are not the owner, or that the thread did not answer in time.
  return content ? *content : nullptr;
}

uint64_t SelectionThread::sequence(Selection which) const {
  return state_->sequence[state_->index(which)].load();
}

}  // namespace sv::platform::linux_desktop
