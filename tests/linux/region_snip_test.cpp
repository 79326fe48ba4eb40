// The region overlay marked with a real pointer drag, and cancelled.

#include "platform/linux/region_snip.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "linux/desktop_fixture.hpp"
#include "linux/desktop_helpers.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_screen_text.hpp"
#include "platform/linux/x11_selection.hpp"
#include "support/temp_dir.hpp"

namespace sv::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;

// The region is handed over in memory: the user's clipboard, here another
// program's text, is not touched at all.
TEST(RegionSnip, ADragHandsTheRegionOverAndLeavesTheClipboardAlone) {
  // The overlay needs GTK started, and its events are handled only while the tests pump the main
  // context.
  auto& loop = sv::test::gtk_loop();
  auto selections = SelectionThread::start();
  ASSERT_TRUE(selections);
  X11Clipboard clipboard(**selections, [] { return std::nullopt; });
  TesseractOcr ocr({});
  X11ScreenText screen_text(loop, ocr);
  testing::TempDir temp;
  testing::write_file(temp / "text", "the user");
  // With -quiet xclip stays in the foreground, so this child itself owns the clipboard until the
  // test ends.
  testing::Child owner({"xclip", "-quiet", "-selection", "clipboard", "-i", (temp / "text").string()});
  ASSERT_TRUE(testing::wait_until([&] { return clipboard.read_text().value_or("") == "the user"; }));

  // Read only after xclip's text has arrived, so that its own take-over is not counted as a
  // change.
  uint64_t before = clipboard.sequence();
  ASSERT_TRUE(screen_text.launch_region_snip("Drag to mark a region · Esc to cancel"));
  ASSERT_TRUE(sv::test::pump_until([] { return region_snip_showing(); }));
  EXPECT_EQ(screen_text.region_snip_state(), SnipState::Showing);
  sv::test::pump_for(200ms);  // mapped and grabbed
  // `run` blocks until xdotool exits, while this thread has to keep pumping GTK for the overlay to
  // see the drag.
  std::thread drag([] {
    testing::run({"xdotool", "mousemove", "200", "150", "mousedown", "1", "mousemove", "260", "180",
                  "mousemove", "320", "190", "mouseup", "1"});
  });
  bool marked =
      sv::test::pump_until([&] { return screen_text.region_snip_state() == SnipState::Marked; }, 5s);
  // Joined before the assertion: returning with the thread still joinable would end the whole test
  // program.
  drag.join();
  ASSERT_TRUE(marked) << "no region was marked";
  EXPECT_FALSE(region_snip_showing());
  auto image = screen_text.take_marked_region();
  ASSERT_TRUE(image) << image.error();
  // From (200, 150) to (320, 190): 120 wide and 40 high. The stop at (260, 180) leaves no mark on
  // the size.
  EXPECT_EQ(image->width, 120u);
  EXPECT_EQ(image->height, 40u);
  EXPECT_EQ(clipboard.sequence(), before);
  EXPECT_EQ(clipboard.read_text().value_or(""), "the user");
}

TEST(RegionSnip, EscapeAndRightClickCancel) {
  for (const char* how : {"escape", "right-click"}) {
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // region. A cancel is a call with an empty inner value.
    std::optional<std::optional<RgbaImage>> outcome;
    ASSERT_TRUE(start_region_snip("hint", [&](std::optional<RgbaImage> r) { outcome = std::move(r); }));
    sv::test::pump_for(200ms);
    std::thread act([how] {
      if (std::string(how) == "escape")
        testing::run({"xdotool", "key", "Escape"});
      else
        testing::run({"xdotool", "mousemove", "50", "50", "click", "3"});
    });
    bool done = sv::test::pump_until([&] { return outcome.has_value(); }, 5s);
    act.join();
    // `outcome` may be looked into only once the callback has filled it.
    ASSERT_TRUE(done) << how;
    EXPECT_FALSE(outcome->has_value()) << how;
    EXPECT_FALSE(region_snip_showing());
  }
}

}  // namespace
}  // namespace sv::platform::linux_desktop
