/*
 * Answers other programs' requests for the selections this program owns, and takes ownership in
 * the first place. Taking a selection stores its content and the time of ownership; a request is
 * checked against both, converted to the wanted target and written as a property on the
 * requestor's window, and only then is the requestor notified. An answer over the size threshold
 * becomes an entry in a list of sends, which the requestor moves forward by deleting each piece. A
 * mutex guards the content pointers, but not the ownership times or the list of sends.
 */
#include "platform/linux/selection_server.hpp"

#include <algorithm>

namespace sv::platform::linux_desktop {
namespace {

// STRING is Latin-1; what it cannot hold becomes "?".
std::string utf8_to_latin1(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      out.push_back(char(c));
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Joins the low five bits of the lead byte with six of the next: C3 A9 gives (3 << 6) | 0x29
      // = 0xE9, which fits Latin-1, while C4 80 gives 0x100 and becomes "?".
      char32_t cp = (char32_t(c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      out.push_back(cp < 0x100 ? char(cp) : '?');
      i += 2;
    } else {
      // The loop below swallows the continuation bytes, so a three-byte character yields one "?"
      // and not three.
      out.push_back('?');
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

}  // namespace

// Returns a share of the content, so a caller can go on using it after the lock is released, even
// if the selection is lost or replaced meanwhile.
std::shared_ptr<const SelectionContent> SelectionServer::owned(int i) const {
  std::lock_guard lock(owned_mu_);
  return owned_[i];
}

std::optional<std::pair<Atom, std::shared_ptr<const std::string>>> SelectionServer::convert(
    const SelectionContent& content, Atom target, int i) const {
  const SelectionAtoms& a = c_.atoms;
  auto bytes = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
  if (target == a.targets) {
    // Xlib takes format 32 data as an array of long, even where long is 64 bits, so the atoms are
    // stored as longs and not as 32-bit values.
    std::vector<long> list = {long(a.targets), long(a.timestamp)};
    if (content.text) {
      for (Atom t : {a.utf8, a.plain_utf8, a.text, Atom(XA_STRING)}) list.push_back(long(t));
    }
    if (content.png) list.push_back(long(a.png));
    return std::pair{Atom(XA_ATOM), bytes(std::string(reinterpret_cast<const char*>(list.data()),
                                                      list.size() * sizeof(long)))};
  }
  if (target == a.timestamp) {
    long t = long(own_time_[i]);
    return std::pair{Atom(XA_INTEGER), bytes(std::string(reinterpret_cast<const char*>(&t), sizeof t))};
  }
  if (content.text) {
    // A request for TEXT leaves the choice of encoding to the owner; the returned type tells the
    // requestor it got UTF-8.
    if (target == a.utf8 || target == a.plain_utf8 || target == a.text)
      return std::pair{target == a.plain_utf8 ? a.plain_utf8 : a.utf8, bytes(*content.text)};
    if (target == XA_STRING) return std::pair{Atom(XA_STRING), bytes(utf8_to_latin1(*content.text))};
  }
  if (content.png && target == a.png) return std::pair{a.png, bytes(*content.png)};
  return std::nullopt;
}

// ---- answering requests -----------------------------------------------------

void SelectionServer::serve(const XSelectionRequestEvent& request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = c_.dpy;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // None tells the requestor it was refused. It is replaced only once the answer has been written,
  // so every path that falls through still sends a proper refusal.
  reply.property = None;
  // Obsolete clients name no property: the target is the property then.
  Atom property = request.property == None ? request.target : request.property;

  std::shared_ptr<const SelectionContent> content;
  auto i = c_.atoms.index_of(request.selection);
  if (i) content = owned(*i);
  bool in_time =
      i && (request.time == CurrentTime || own_time_[*i] == CurrentTime || request.time >= own_time_[*i]);
  if (content && in_time && request.target == c_.atoms.multiple) {
    // A clipboard manager keeping our clipboard asks for all in one go.
    if (request.property != None && serve_multiple(*content, *i, request.requestor, request.property))
      reply.property = request.property;
  } else if (content && in_time) {
    if (auto data = convert(*content, request.target, *i)) {
      ErrorScope errors(c_.dpy);
      put(request.requestor, property, data->first, data->second);
      // The sync brings back errors from the writes above; a requestor is not told of a property
      // that failed to arrive.
      if (errors.sync() == 0) reply.property = property;
    }
  }
  ErrorScope errors(c_.dpy);  // the requestor may be gone already
  XSendEvent(c_.dpy, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  errors.sync();
}

// MULTIPLE: the requestor's property lists (target, property) pairs; each
// target we can convert goes to its property, the others are answered by
// None in their pair.
bool SelectionServer::serve_multiple(const SelectionContent& content, int i, ::Window requestor,
                                     Atom property) {
  // One scope covers the read, every answer and the write back, so a single X error among them
  // refuses the whole request.
  ErrorScope errors(c_.dpy);
  auto pairs = read_property(c_.dpy, requestor, property, 64 * 1024);
  if (!pairs || pairs->type != c_.atoms.atom_pair || pairs->format != 32) return false;
  std::vector<long> list;
  for (unsigned long item : property_longs(*pairs)) list.push_back(long(item));
  // With only text on offer, the pairs (image/png, P1), (STRING, P2) go back as (None, P1),
  // (STRING, P2). A last atom without a partner is left as it is.
  for (size_t at = 0; at + 1 < list.size(); at += 2) {
    auto data = Atom(list[at]) == c_.atoms.multiple ? std::nullopt : convert(content, Atom(list[at]), i);
    if (data && Atom(list[at + 1]) != None)
      put(requestor, Atom(list[at + 1]), data->first, data->second);
    else
      list[at] = long(None);
  }
  XChangeProperty(c_.dpy, requestor, property, c_.atoms.atom_pair, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
  return errors.sync() == 0;
}

void SelectionServer::on_clear(const XSelectionClearEvent& event) {
  auto i = c_.atoms.index_of(event.selection);
  if (!i) return;
  // A clear stamped before our current ownership belongs to an earlier one and must not drop the
  // new content: owned since 5000, a clear at 4800 is ignored. With no known time, any clear
  // counts.
  if (own_time_[*i] == CurrentTime || event.time >= own_time_[*i]) {
    std::lock_guard lock(owned_mu_);
    owned_[*i].reset();
  }
}

// ---- INCR pieces --------------------------------------------------------------

void SelectionServer::put(::Window requestor, Atom property, Atom type,
                          std::shared_ptr<const std::string> data) {
  int format = (type == XA_ATOM || type == XA_INTEGER) ? 32 : 8;
  if (format == 8 && data->size() > c_.incr_threshold) {
    // Watching starts before the INCR property is written, otherwise the requestor could delete it
    // before we listen and the transfer would never move on.
    XSelectInput(c_.dpy, requestor, PropertyChangeMask);
    long size = long(data->size());
    XChangeProperty(c_.dpy, requestor, property, c_.atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    sends_.push_back(
        Send{requestor, property, type, std::move(data), 0, false, Clock::now() + c_.settings.send_limit});
    return;
  }
  // Format 32 counts longs, not bytes: a TARGETS answer for text alone holds 6 atoms, so 6 items.
  int items = format == 32 ? int(data->size() / sizeof(long)) : int(data->size());
  XChangeProperty(c_.dpy, requestor, property, type, format, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data->data()), items);
}

void SelectionServer::on_requestor_property(const XPropertyEvent& event) {
  // Our own writes to the property come back here as new values; only a deletion means the
  // requestor has taken the piece.
  if (event.state == PropertyDelete) send_next(event.window, event.atom);
}

// The requestor deleted a piece: the next one, or the closing empty one.
void SelectionServer::send_next(::Window requestor, Atom property) {
  auto it = std::find_if(sends_.begin(), sends_.end(),
                         [&](const Send& s) { return s.requestor == requestor && s.property == property; });
  if (it == sends_.end()) return;
  ErrorScope errors(c_.dpy);
  // This deletion was of the empty piece, so the requestor has seen the end.
  if (it->finished) {
    stop_watching(requestor, &*it);
    sends_.erase(it);
    return;
  }
  // With a threshold of 100 and 250 bytes, successive deletions bring pieces of 100, 100, 50 and 0
  // bytes; the 0 is the end mark, and the deletion after it removes the entry.
  size_t n = std::min(c_.incr_threshold, it->data->size() - it->offset);
  XChangeProperty(c_.dpy, requestor, property, it->type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(it->data->data() + it->offset), int(n));
  it->offset += n;
  it->finished = n == 0;
  // The limit runs anew for each piece, so a slow but steady requestor is not cut off.
  it->deadline = Clock::now() + c_.settings.send_limit;
  if (errors.sync() != 0) {
    sends_.erase(it);
  }
}

// The event mask belongs to the window, not to one transfer, so it stays while another send to the
// same window is under way. The leaving entry is recognised by its address and so is still in the
// list during the call.
void SelectionServer::stop_watching(::Window requestor, const Send* leaving) {
  for (const Send& s : sends_)
    if (&s != leaving && s.requestor == requestor) return;
  ErrorScope errors(c_.dpy);
  XSelectInput(c_.dpy, requestor, NoEventMask);
}

void SelectionServer::expire(Clock::time_point now) {
  auto gone = std::remove_if(sends_.begin(), sends_.end(), [&](const Send& s) { return now >= s.deadline; });
  for (auto it = gone; it != sends_.end(); ++it) stop_watching(it->requestor, &*it);
  sends_.erase(gone, sends_.end());
}

// Empty when no send is under way, as there is then nothing to time out.
std::optional<SelectionServer::Clock::time_point> SelectionServer::next_deadline() const {
  std::optional<Clock::time_point> next;
  for (const Send& s : sends_)
    if (!next || s.deadline < *next) next = s.deadline;
  return next;
}

// ---- owning -------------------------------------------------------------------

// The server's time now, from a property change on our window (ICCCM asks
// for a real time stamp when taking a selection).
Time SelectionServer::server_time() {
  // Appending nothing leaves the property's contents alone but still raises a property event
  // carrying the server's time. The sync after it makes sure that event has reached the queue
  // before it is looked for.
  XChangeProperty(c_.dpy, c_.window, c_.atoms.time_property, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  XSync(c_.dpy, False);
  XEvent event;
  struct Match {
    ::Window window;
    Atom atom;
  } match{c_.window, c_.atoms.time_property};
  auto pred = [](Display*, XEvent* e, XPointer arg) -> Bool {
    auto* m = reinterpret_cast<Match*>(arg);
    return e->type == PropertyNotify && e->xproperty.window == m->window && e->xproperty.atom == m->atom;
  };
  if (XCheckIfEvent(c_.dpy, &event, pred, reinterpret_cast<XPointer>(&match))) return event.xproperty.time;
  return CurrentTime;
}

Status SelectionServer::take(Selection which, SelectionContent content) {
  int i = selection_index(which);
  Time t = server_time();
  XSetSelectionOwner(c_.dpy, c_.atoms.selection[i], c_.window, t);
  // XSetSelectionOwner returns no verdict, and the server ignores a time older than the last
  // ownership change, so asking for the owner is how a failure shows. Content is stored only after
  // that.
  if (XGetSelectionOwner(c_.dpy, c_.atoms.selection[i]) != c_.window)
    return err("could not take the selection");
  {
    std::lock_guard lock(owned_mu_);
    owned_[i] = std::make_shared<const SelectionContent>(std::move(content));
  }
  own_time_[i] = t;
  return ok();
}

}  // namespace sv::platform::linux_desktop
