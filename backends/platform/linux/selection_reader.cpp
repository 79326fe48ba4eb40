#include "platform/linux/selection_reader.hpp"

#include <algorithm>

namespace sv::platform::linux_desktop {

using Kind = SelectionError::Kind;

void SelectionReader::start_next() {
  while (!reads_.empty() && !reads_.front()->started) {
    SelectionRead& read = *reads_.front();
    Atom selection = c_.atoms.selection[selection_index(read.which)];
    ::Window owner = XGetSelectionOwner(c_.dpy, selection);
    read.owner = owner;
    if (owner == None) {
      finish(err(selection_error(Kind::NoOwner, "the selection is empty")));
      continue;
    }
    if (owner == c_.window) {
      finish(own_read_(read));
      continue;
    }
    read.started = true;
    // The limits count from the request, not from the queueing: a read
    // that waited behind a slow owner still gets its whole time.
    const auto now = Clock::now();
    read.deadline = now + c_.settings.read_limit;
    read.last_deadline = now + std::max(c_.settings.read_limit, c_.settings.incr_read_limit);
    read.property = c_.atoms.read_property[next_property_];
    next_property_ = (next_property_ + 1) % SelectionAtoms::kReadProperties;
    XDeleteProperty(c_.dpy, c_.window, read.property);
    XConvertSelection(c_.dpy, selection, read.target, read.property, c_.window, CurrentTime);
    XFlush(c_.dpy);
  }
}

void SelectionReader::finish(SelectionReadResult result) {
  if (reads_.empty()) return;
  auto read = reads_.front();
  reads_.pop_front();
  if (read->started) XDeleteProperty(c_.dpy, c_.window, read->property);
  if (observe_) observe_(*read, result);
  deliver(*read, std::move(result));
}

void SelectionReader::deliver(SelectionRead& read, SelectionReadResult result) {
  if (read.then)
    read.then(read, std::move(result));
  else
    read.done.set_value(std::move(result));
}

SelectionRead* SelectionReader::active() {
  if (reads_.empty() || !reads_.front()->started) return nullptr;
  return reads_.front().get();
}

SelectionReadResult SelectionReader::complete(const SelectionRead& read, Atom type, std::string bytes) const {
  if (bytes.size() > read.max_bytes)
    return err(selection_error(Kind::TooLarge, "the selection is too large"));
  return SelectionData{c_.atom_name(type), std::move(bytes)};
}

void SelectionReader::on_selection_notify(const XSelectionEvent& event) {
  SelectionRead* read = active();
  if (!read || event.requestor != c_.window ||
      event.selection != c_.atoms.selection[selection_index(read->which)] || event.target != read->target ||
      (event.property != None && event.property != read->property))
    return;
  if (event.property == None) {
    finish(err(selection_error(Kind::Refused, "the selection has no such format")));
    return;
  }
  auto prop = read_property(c_.dpy, c_.window, read->property, read->max_bytes + 1, true);
  if (!prop) {
    finish(err(selection_error(Kind::TooLarge, "the selection is too large or unreadable")));
    return;
  }
  if (prop->type == c_.atoms.incr) {
    read->incr = true;  // the owner sends pieces as we delete each one
    read->deadline = std::min(Clock::now() + c_.settings.read_limit, read->last_deadline);
    return;
  }
  finish(complete(*read, prop->type, std::move(prop->bytes)));
}

void SelectionReader::on_own_property(const XPropertyEvent& event) {
  SelectionRead* read = active();
  if (!read || !read->incr || event.atom != read->property || event.state != PropertyNewValue) return;
  auto prop = read_property(c_.dpy, c_.window, read->property, read->max_bytes + 1, true);
  if (!prop) {
    finish(err(selection_error(Kind::TooLarge, "the selection is too large or unreadable")));
    return;
  }
  if (prop->bytes.empty()) {
    std::string data = std::move(read->data);
    finish(complete(*read, read->type == None ? prop->type : read->type, std::move(data)));
    return;
  }
  if (read->type == None) read->type = prop->type;
  if (read->data.size() + prop->bytes.size() > read->max_bytes) {
    finish(err(selection_error(Kind::TooLarge, "the selection is too large")));
    return;
  }
  read->data += prop->bytes;
  read->deadline = std::min(Clock::now() + c_.settings.read_limit, read->last_deadline);
}

void SelectionReader::expire(Clock::time_point now) {
  if (SelectionRead* read = active(); read && now >= read->deadline)
    finish(err(selection_error(Kind::Busy, "the selection's owner did not answer in time")));
}

std::optional<SelectionReader::Clock::time_point> SelectionReader::next_deadline() const {
  if (!reads_.empty() && reads_.front()->started) return reads_.front()->deadline;
  return std::nullopt;
}

void SelectionReader::fail_all(const std::string& text) {
  for (auto& read : reads_) deliver(*read, err(selection_error(Kind::Failed, text)));
  reads_.clear();
}

}  // namespace sv::platform::linux_desktop
