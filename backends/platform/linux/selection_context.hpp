#pragma once
// What the parts of the selection thread share: its connection, its unmapped
// window, the atoms it speaks and the limits it keeps. All of it is set
// before the thread starts and read only on that thread afterwards.

#include <cstddef>
#include <optional>
#include <string>

#include "platform/linux/selection_types.hpp"
#include "platform/linux/x11_connection.hpp"

namespace sv::platform::linux_desktop {

struct SelectionAtoms {
  // Read replies land in these properties of our window in turn, so a late
  // answer to an expired read cannot be taken for the next read's.
  static constexpr int kReadProperties = 8;

  Atom selection[2] = {None, None};  // by Selection: CLIPBOARD, PRIMARY
  Atom targets = None, timestamp = None, multiple = None, atom_pair = None, incr = None;
  Atom utf8 = None, text = None, plain_utf8 = None, png = None;
  Atom time_property = None;  // changed on our window to learn the server's time
  // The clipboard manager's selection, the request to keep our CLIPBOARD,
  // and our window's property that lists the targets to keep.
  Atom clipboard_manager = None, save_targets = None, save_property = None;
  Atom read_property[kReadProperties] = {};

  static SelectionAtoms intern(const XConnection& x);
  // Which of our two selections `atom` is.
  std::optional<int> index_of(Atom atom) const;
};

struct SelectionContext {
  Display* dpy = nullptr;
  ::Window window = None;
  SelectionAtoms atoms;
  SelectionSettings settings;
  // Data above this goes out in INCR pieces of this size.
  size_t incr_threshold = 0;

  std::string atom_name(Atom atom) const;
};

inline int selection_index(Selection which) { return static_cast<int>(which); }

inline SelectionError selection_error(SelectionError::Kind kind, std::string text) {
  return {kind, std::move(text)};
}

}  // namespace sv::platform::linux_desktop
