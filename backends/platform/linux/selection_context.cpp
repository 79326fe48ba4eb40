#include "platform/linux/selection_context.hpp"

namespace sv::platform::linux_desktop {

SelectionAtoms SelectionAtoms::intern(const XConnection& x) {
  SelectionAtoms a;
  a.selection[0] = x.atom("CLIPBOARD");
  a.selection[1] = XA_PRIMARY;
  a.targets = x.atom("TARGETS");
  a.timestamp = x.atom("TIMESTAMP");
  a.multiple = x.atom("MULTIPLE");
  a.atom_pair = x.atom("ATOM_PAIR");
  a.incr = x.atom("INCR");
  a.utf8 = x.atom("UTF8_STRING");
  a.text = x.atom("TEXT");
  a.plain_utf8 = x.atom("text/plain;charset=utf-8");
  a.png = x.atom("image/png");
  a.time_property = x.atom("SV_TIME");
  a.clipboard_manager = x.atom("CLIPBOARD_MANAGER");
  a.save_targets = x.atom("SAVE_TARGETS");
  a.save_property = x.atom("SV_SAVE_TARGETS");
  for (int i = 0; i < kReadProperties; ++i)
    a.read_property[i] = x.atom(("SV_SELECTION_" + std::to_string(i)).c_str());
  return a;
}

std::optional<int> SelectionAtoms::index_of(Atom atom) const {
  for (int i = 0; i < 2; ++i)
    if (selection[i] == atom) return i;
  return std::nullopt;
}

std::string SelectionContext::atom_name(Atom atom) const {
  if (atom == None) return {};
  char* name = XGetAtomName(dpy, atom);
  if (!name) return {};
  std::string out(name);
  XFree(name);
  return out;
}

}  // namespace sv::platform::linux_desktop
