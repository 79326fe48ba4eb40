/*
 * Checks the in-memory desktop that other tests use in place of a real one: clock, clipboard,
 * keyboard input, screen capture, monitors, credentials and threads. Methods whose names start
 * with script_ play the outside world, while the rest are what the program itself would call.
 * Nothing happens in the background: time moves when a test sleeps or advances the clock, and
 * spawned threads wait until a test runs them. In MemoryDesktop the parts are used together, so a
 * key press can schedule a clipboard change on the clock.
 */
#include "platform/memory/memory_desktop.hpp"

#include <gtest/gtest.h>

#include "platform/memory/memory_shell.hpp"

namespace sv::platform::memory {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, SleepRunsTheEventsFallingDueInTimeOrder) {
  ManualClock clock;
  EXPECT_EQ(clock.unix_ms(), 1780272000000);  // 2026-06-01T00:00:00Z
  const auto start = clock.now();

  std::vector<std::pair<std::string, std::chrono::nanoseconds>> seen;
  auto note = [&](std::string name) { seen.emplace_back(std::move(name), clock.now() - start); };
  // Registered first but due last, so the expected order shows that due time decides and not the
  // order of registration.
  clock.at(60ms, [&] { note("b"); });
  // Delays given inside an event count from that event's own time, 10 ms: 20 ms more is 30, and
  // 200 ms more is 210.
  clock.at(10ms, [&] {
    note("a");
    clock.at(20ms, [&] { note("a+20"); });   // due at 30 ms: inside this sleep
    clock.at(200ms, [&] { note("late"); });  // beyond it
  });

  clock.sleep_for(100ms);
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::chrono::nanoseconds>>{
                      {"a", 10ms}, {"a+20", 30ms}, {"b", 60ms}}));
  EXPECT_EQ(clock.now() - start, 100ms);
  EXPECT_EQ(clock.unix_ms(), 1780272000100);

  // Moves the clock from 100 ms to 300 ms, past the event due at 210, which still sees its own due
  // time and not 300.
  clock.advance(200ms);
  EXPECT_EQ(seen.back().first, "late");
  EXPECT_EQ(seen.back().second, 210ms);
  EXPECT_EQ(clock.slept(), 100ms);  // the test's own advance is not the program sleeping
}

TEST(MemoryClipboard, SequenceCountsEveryChangeOfContent) {
  MemoryClipboard clipboard;
  auto empty = clipboard.read_text();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "the clipboard holds no text");

  const uint64_t start = clipboard.sequence();
  clipboard.script_text("from another program");
  clipboard.write_text("ours");
  // One step for the other program's text and one for ours.
  EXPECT_EQ(clipboard.sequence(), start + 2);
  EXPECT_EQ(*clipboard.read_text(), "ours");
  EXPECT_FALSE(clipboard.read_image());

  clipboard.script_busy(true);
  auto busy = clipboard.read_text();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "the clipboard is busy");
  // While busy, a write is lost altogether: it changes neither the content, nor the sequence, nor
  // the list of writes.
  clipboard.write_text("lost");
  EXPECT_EQ(clipboard.sequence(), start + 2);
  clipboard.script_busy(false);
  // Text put there by script_text is not listed, since the program did not write it.
  EXPECT_EQ(clipboard.writes(), (std::vector<std::string>{"ours"}));

  // What a program reads is valid UTF-8 and ends before a NUL.
  clipboard.script_text(std::string("ok\xff\0tail", 7));
  // The invalid byte 0xFF becomes the replacement character, EF BF BD in UTF-8. The explicit
  // length above is what carries the NUL and the bytes after it into the string.
  EXPECT_EQ(*clipboard.read_text(), "ok\xEF\xBF\xBD");
}

TEST(MemoryInput, KeyReactionScriptsTheForegroundProgram) {
  MemoryDesktop d;
  const std::vector<KeyStroke> ctrl_c{
      {KeyName::Control, true}, {KeyName::C, true}, {KeyName::C, false}, {KeyName::Control, false}};
  // Plays a program that needs 60 ms to answer the copy keys. The whole chord is compared, so
  // presses and releases must come in exactly this order.
  d.input.on_keys([&](const std::vector<KeyStroke>& strokes) {
    if (strokes == ctrl_c) d.clock.at(60ms, [&] { d.clipboard.script_text("selected words"); });
  });
  const uint64_t before = d.clipboard.sequence();
  d.input.send_keys(ctrl_c);
  EXPECT_EQ(d.clipboard.sequence(), before);
  // 50 ms is short of the 60, so nothing has changed yet; the second sleep reaches 100 ms and the
  // text arrives.
  d.clock.sleep_for(50ms);
  EXPECT_EQ(d.clipboard.sequence(), before);
  d.clock.sleep_for(50ms);
  EXPECT_EQ(*d.clipboard.read_text(), "selected words");
  EXPECT_EQ(d.input.sent().size(), 1u);

  // A display without input synthesis: the keys reach no program.
  d.input.script_key_synthesis(false);
  EXPECT_FALSE(d.input.can_send_keys());
  d.input.send_keys(ctrl_c);
  EXPECT_EQ(d.input.sent().size(), 1u);
}

TEST(MemoryScreenText, AMarkedRegionIsTakenOnceAndTheClipboardNeverChanges) {
  MemoryDesktop d;
  d.clipboard.script_text("before");
  const uint64_t before = d.clipboard.sequence();

  ASSERT_TRUE(d.screen_text.launch_region_snip("hint"));  // nothing scripted: cancelled
  EXPECT_EQ(d.screen_text.region_snip_state(), SnipState::Cancelled);
  EXPECT_FALSE(d.screen_text.take_marked_region());

  // Two pixels of four bytes each make the 8 bytes.
  d.screen_text.script_snip(RgbaImage{2, 1, std::vector<uint8_t>(8, 0xff)});
  ASSERT_TRUE(d.screen_text.launch_region_snip("hint"));
  EXPECT_EQ(d.screen_text.region_snip_state(), SnipState::Marked);
  auto image = d.screen_text.take_marked_region();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_FALSE(d.screen_text.take_marked_region());
  EXPECT_EQ(d.clipboard.sequence(), before);
  EXPECT_EQ(*d.clipboard.read_text(), "before");

  d.screen_text.script_snip_launch_failure("no X server");
  EXPECT_FALSE(d.screen_text.launch_region_snip("hint"));
  // The cancelled and the marked snip count; the launch that failed does not.
  EXPECT_EQ(d.screen_text.snips(), 2);
}

TEST(MemoryScreens, MonitorAtFindsTheMonitorByItsBounds) {
  MemoryScreens screens;
  const Monitor left = standard_monitor();
  const Monitor right{Rect{1920, -200, 2560, 1440}, Rect{1920, -200, 2560, 1440}, 2.0};
  screens.script_monitors({left, right});
  // The points sit on the edges: x 1919 still belongs to the left monitor and 1920 to the right
  // one, so a monitor's far edge lies outside it. The right one begins at y -200, and (100, 1080)
  // is just below the left one.
  const struct {
    Position p;
    std::optional<Monitor> expected;
  } cases[] = {
      {{0, 0}, left},        {{1919, 1079}, left},        {{1920, 0}, right},
      {{1920, -200}, right}, {{100, 1080}, std::nullopt}, {{-1, 5}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = screens.monitor_at(c.p);
    // Two levels: the query itself must succeed, and the optional inside it is empty when no
    // monitor covers the point.
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, c.expected) << c.p.x << "," << c.p.y;
  }
}

TEST(MemoryCredentials, MissingEntriesAreKeptApartFromFailures) {
  MemoryCredentials store;
  EXPECT_EQ(store.read("api-key-openai").error().kind, CredentialError::Kind::NoEntry);
  EXPECT_EQ(store.remove("api-key-openai").error().kind, CredentialError::Kind::NoEntry);
  ASSERT_TRUE(store.write("api-key-openai", "sk-1"));
  EXPECT_EQ(*store.read("api-key-openai"), "sk-1");

  // The failure stays in force until it is cleared with nullopt, so it hits both the read and the
  // write below.
  store.script_failure(CredentialError{CredentialError::Kind::Unavailable, "no Secret Service"});
  EXPECT_EQ(store.read("api-key-openai").error().kind, CredentialError::Kind::Unavailable);
  EXPECT_FALSE(store.write("api-key-openai", "sk-2"));
  store.script_failure(std::nullopt);
  // Succeeds because the failed write left the earlier entry in place.
  ASSERT_TRUE(store.remove("api-key-openai"));
  EXPECT_TRUE(store.entries().empty());
}

TEST(MemorySystem, SpawnedThreadsRunWhenTheTestSaysInStartOrder) {
  MemoryDesktop d;
  std::vector<std::string> order;
  ASSERT_TRUE(d.system.spawn_thread("watch", 2 << 20, [&] { order.push_back("watch"); }));
  ASSERT_TRUE(d.system.spawn_thread("capture", 2 << 20, [&] {
    order.push_back("capture");
    (void)d.system.spawn_thread("capture", 2 << 20, [&] { order.push_back("capture again"); });
  }));
  EXPECT_TRUE(order.empty());

  // Two runs: the thread queued by the first one has the same name and is run in the same call,
  // while "watch" stays queued.
  EXPECT_EQ(d.system.run_spawned("capture"), 2u);
  EXPECT_EQ(order, (std::vector<std::string>{"capture", "capture again"}));
  EXPECT_EQ(d.system.queued_threads(), 1u);
  EXPECT_EQ(d.system.run_spawned(), 1u);
  // Lists the names in the order of the spawn calls and keeps those that have already run.
  EXPECT_EQ(d.system.spawned_names(), (std::vector<std::string>{"watch", "capture", "capture"}));

  d.system.script_spawn_failure("out of threads");
  EXPECT_FALSE(d.system.spawn_thread("late", 0, [] {}));
  EXPECT_EQ(d.system.queued_threads(), 0u);
}

}  // namespace
}  // namespace sv::platform::memory
