// What counts as a new owner of a selection.

#include <gtest/gtest.h>

#include "platform/linux/selection_owners.hpp"

namespace sv::platform::linux_desktop {
namespace {

// A manager's take-over is recognised only on CLIPBOARD: by its ownership of CLIPBOARD_MANAGER, or
// suspected when a new owner appears less than 500 ms after the last one quit. The suspicion needs
// the lost text to be known, as there is otherwise nothing to compare with.
TEST(SelectionOwners, OnlyAClipboardManagerTakingOverIsNoChange) {
  struct Case {
    const char* what;
    OwnerChangeFacts facts;
    OwnerChange change;
  };
  constexpr bool kClipboard = true, kPrimary = false;
  auto facts = [](bool clipboard, uint32_t now, std::optional<uint32_t> lost_at = std::nullopt,
                  bool lost_text_known = false) {
    OwnerChangeFacts f;
    f.clipboard = clipboard;
    f.now = now;
    f.lost_at = lost_at;
    f.lost_text_known = lost_text_known;
    return f;
  };
  // Takes the facts by value, so each case changes a copy and the helpers can be nested.
  auto by_manager = [](OwnerChangeFacts f) {
    f.by_manager = true;
    return f;
  };
  auto ours = [](OwnerChangeFacts f) {
    f.ours = true;
    return f;
  };
  // X server time is a 32-bit millisecond count that wraps: from 0xFFFFFF00 to 0x10 is 0x110, or
  // 272 ms, inside the limit. The case of our own write lies 100 ms after a loss, yet counts.
  const Case cases[] = {
      {"a plain copy", facts(kClipboard, 1000), OwnerChange::Counts},
      {"the owner holds CLIPBOARD_MANAGER", by_manager(facts(kClipboard, 1000)), OwnerChange::TakeOver},
      {"our own write, whoever went before", ours(facts(kClipboard, 1000, 900, true)), OwnerChange::Counts},
      {"499 ms after the owner quit, its text known", facts(kClipboard, 1499, 1000, true),
       OwnerChange::AskText},
      {"across the server time's wrap", facts(kClipboard, 0x10, 0xFFFFFF00u, true), OwnerChange::AskText},
      {"500 ms after", facts(kClipboard, 1500, 1000, true), OwnerChange::Counts},
      {"right after, its text never read", facts(kClipboard, 1010, 1000), OwnerChange::Counts},
      {"PRIMARY right after a quit", facts(kPrimary, 1010, 1000, true), OwnerChange::Counts},
      {"PRIMARY taken by a manager's window", by_manager(facts(kPrimary, 1000)), OwnerChange::Counts},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_owner_change(c.facts), c.change) << c.what;
}

}  // namespace
}  // namespace sv::platform::linux_desktop
