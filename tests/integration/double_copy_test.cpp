// The double-copy watcher in the started application: copies scripted on
// the virtual clock, the watcher's own waits and passes run as its thread
// would.

#include <gtest/gtest.h>

#include "capture/clipboard_access.hpp"
#include "capture/double_copy_watcher.hpp"
#include "integration/popup_fixture.hpp"

namespace sv::testing {
namespace {

using std::chrono::milliseconds;

// Schedules clipboard copies on the virtual clock and drives the watcher by hand, one wait and one
// pass at a time, until a span of virtual time is over. Scheduling a copy does not make it: it
// lands while watch_for moves the clock on. Results are read from the recorded popup-show events
// and the stored source process, which is pid 77 unless a test puts another program in front.
struct DoubleCopyTest : PopupTest {
  std::unique_ptr<capture::ClipboardWatcher> watcher;

  void SetUp() override {
    PopupTest::SetUp();
    foreground(9, 77);
    watcher = std::make_unique<capture::ClipboardWatcher>(h.app);
  }
  // Another program copies `text` `after` from now.
  void copy_at(int after_ms, std::string text) {
    // The callback runs after copy_at has returned, so it holds its own copy of the text.
    h.desk.clock.at(milliseconds(after_ms), [this, text] { h.desk.clipboard.script_text(text); });
  }
  void watch_for(int ms) {
    const auto end = h.desk.clock.now() + milliseconds(ms);
    // The clock is checked before each wait, so the last round may end a little past `ms`.
    while (h.desk.clock.now() < end) {
      watcher->wait();
      watcher->pass();
    }
  }
};

TEST_F(DoubleCopyTest, TwoCopiesOfOneTextOpenThePopupWithTheCopyingProgramAsSource) {
  copy_at(10, "word");
  copy_at(210, "word");
  watch_for(1000);
  EXPECT_EQ(shown(), std::vector<std::string>{R"({"origin":"clipboard","text":"word","error":null})"});
  EXPECT_EQ(source_pid(), 77u);
}

TEST_F(DoubleCopyTest, CopiesTooFarApartWaitForAThird) {
  copy_at(10, "word");
  watch_for(300);
  EXPECT_TRUE(shown().empty()) << "a single copy";
  copy_at(310, "word");
  watch_for(400);
  EXPECT_TRUE(shown().empty()) << "600 ms after the first";
  // Times count from now: the second copy came near 300 + 310 = 610 ms and this one near 700 + 200
  // = 900 ms, about 290 ms apart, which is close enough to pair.
  copy_at(200, "word");
  watch_for(400);
  EXPECT_EQ(shown().size(), 1u);
}

TEST_F(DoubleCopyTest, OffTheClipboardIsNeverRead) {
  h.state().double_copy_enabled->store(false);
  copy_at(10, "word");
  copy_at(150, "word");
  watch_for(600);
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(h.desk.clipboard.text_reads(), 0);
  // Turned on, the next changes count.
  h.state().double_copy_enabled->store(true);
  copy_at(10, "word");
  copy_at(150, "word");
  watch_for(600);
  EXPECT_EQ(shown().size(), 1u);
}

TEST_F(DoubleCopyTest, TheProgramsOwnChangeEmptiesTheHeldCopy) {
  copy_at(10, "word");
  watch_for(100);
  EXPECT_TRUE(watcher->holding());
  // Marked before the write, so the pass that notices the change can already tell whose it is.
  capture::mark_own_clipboard_change(h.app, capture::kPopupCopyMark);
  h.desk.clipboard.write_text("word");
  watch_for(100);
  EXPECT_FALSE(watcher->holding());
  copy_at(10, "word");
  watch_for(600);
  EXPECT_TRUE(shown().empty()) << "the own change is no first copy";
}

TEST_F(DoubleCopyTest, ACopyInsideTheProgramGivesNoSourceProcess) {
  foreground(3, h.desk.processes.own_pid());
  copy_at(10, "word");
  copy_at(200, "word");
  watch_for(500);
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(source_pid(), std::nullopt);
}

}  // namespace
}  // namespace sv::testing
