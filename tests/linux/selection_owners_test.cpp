// What counts as a new owner of a selection.

#include <gtest/gtest.h>

#include "platform/linux/selection_owners.hpp"

namespace sv::platform::linux_desktop {
namespace {

TEST(SelectionOwners, AManagerTakingOverIsNoChange) {
  EXPECT_FALSE(is_take_over(std::nullopt, 1000, false)) << "a plain copy";
  EXPECT_TRUE(is_take_over(std::nullopt, 1000, true)) << "the owner holds CLIPBOARD_MANAGER";
  EXPECT_TRUE(is_take_over(1000, 1499, false)) << "499 ms after the last owner went away";
  EXPECT_FALSE(is_take_over(1000, 1500, false)) << "500 ms after";
  EXPECT_TRUE(is_take_over(0xFFFFFF00u, 0x10, false)) << "across the server time's wrap";
}

}  // namespace
}  // namespace sv::platform::linux_desktop
