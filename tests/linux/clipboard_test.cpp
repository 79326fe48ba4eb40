// The selection thread and the clipboard against other X clients (xclip,
// a second connection of our own, and a silent owner).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>

#include "linux/desktop_fixture.hpp"
#include "linux/desktop_helpers.hpp"
#include "platform/dib_image.hpp"
#include "platform/linux/png_image.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_connection.hpp"
#include "platform/linux/x11_selection.hpp"
#include "support/temp_dir.hpp"

namespace sv::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::Child;
using testing::run;
using testing::wait_until;

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = SelectionThread::start(SelectionSettings{200ms, 1000ms, 2000ms, 0});
    ASSERT_TRUE(started) << started.error();
    selections = std::move(*started);
    clipboard = std::make_unique<X11Clipboard>(*selections, [] { return std::nullopt; });
  }

  // Starts xclip serving `bytes` as `target` and waits until it owns the
  // selection.
  std::unique_ptr<Child> serve_with_xclip(const std::string& bytes, const char* target = "UTF8_STRING",
                                          const char* selection = "clipboard") {
    Selection which = selection[0] == 'c' ? Selection::Clipboard : Selection::Primary;
    auto file = (temp / "xclip-input").string();
    testing::write_file(file, bytes);
    auto child = std::make_unique<Child>(
        std::vector<std::string>{"xclip", "-quiet", "-selection", selection, "-t", target, "-i", file});
    EXPECT_TRUE(wait_until([&] {
      if (selections->owned_now(which)) return false;
      auto offered = selections->targets(which);
      return offered && std::find(offered->begin(), offered->end(), target) != offered->end();
    })) << "xclip did not take the selection";
    return child;
  }

  testing::TempDir temp;  // the files handed to xclip and ImageMagick
  std::unique_ptr<SelectionThread> selections;
  std::unique_ptr<X11Clipboard> clipboard;
};

TEST_F(ClipboardTest, OurTextIsServedToOtherClientsInEveryTextFormat) {
  uint64_t before = clipboard->sequence();
  clipboard->write_text("Xin chào thế giới");
  EXPECT_GT(clipboard->sequence(), before) << "the sequence grows before write_text returns";

  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard"}), "Xin chào thế giới");
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard", "-t", "text/plain;charset=utf-8"}),
            "Xin chào thế giới");
  // STRING is Latin-1: "à" fits, "ế" and "ớ" do not.
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard", "-t", "STRING"}), "Xin ch\xe0o th? gi?i");
  std::string targets = run({"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"});
  for (const char* t : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"})
    EXPECT_NE(targets.find(t), std::string::npos) << t;
  EXPECT_EQ(targets.find("image/png"), std::string::npos);

  auto own = clipboard->read_text();
  ASSERT_TRUE(own);
  EXPECT_EQ(*own, "Xin chào thế giới");
}

TEST_F(ClipboardTest, AnotherProgramsTextIsCutAtNulAndMadeValid) {
  struct Case {
    std::string served;
    const char* target;
    std::string expected;
  } cases[] = {
      {"before\0after"s, "UTF8_STRING", "before"},
      {"bad \xff byte", "UTF8_STRING", "bad \xef\xbf\xbd byte"},
      {"caf\xe9", "STRING", "café"},  // an owner that only speaks Latin-1
      {"  dòng một\ndòng hai  ", "UTF8_STRING", "  dòng một\ndòng hai  "},
  };
  for (const Case& c : cases) {
    auto owner = serve_with_xclip(c.served, c.target);
    auto text = clipboard->read_text();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, c.expected);
  }
}

TEST_F(ClipboardTest, EmptyAndSilentOwnersFail) {
  // Nobody owns the clipboard.
  auto x = XConnection::open();
  ASSERT_TRUE(x);
  Display* d = (*x)->display();
  XSetSelectionOwner(d, (*x)->atom("CLIPBOARD"), None, CurrentTime);
  XSync(d, False);
  EXPECT_FALSE(clipboard->read_text());

  // An owner that never answers: the read gives up within its limit.
  ::Window silent = XCreateSimpleWindow(d, (*x)->root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, (*x)->atom("CLIPBOARD"), silent, CurrentTime);
  XSync(d, False);
  auto start = std::chrono::steady_clock::now();
  auto text = clipboard->read_text();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "the clipboard is busy");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  // A picture only: no text.
  auto other = SelectionThread::start();
  ASSERT_TRUE(other);
  SelectionContent picture;
  picture.png = "\x89PNG";
  ASSERT_TRUE((*other)->own(Selection::Clipboard, picture));
  auto no_text = clipboard->read_text();
  ASSERT_FALSE(no_text);
  EXPECT_EQ(no_text.error(), "the clipboard holds no text");
}

TEST_F(ClipboardTest, AReadQueuedBehindASilentOwnerGetsItsOwnTimeLimit) {
  auto x = XConnection::open();
  ASSERT_TRUE(x);
  Display* d = (*x)->display();
  ::Window silent = XCreateSimpleWindow(d, (*x)->root(), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, (*x)->atom("CLIPBOARD"), silent, CurrentTime);
  XSync(d, False);
  // Two reads at once: one waits on the silent owner, the other behind it.
  Result<std::string> reads[2] = {err("not run"), err("not run")};
  std::thread first([&] { reads[0] = clipboard->read_text(); });
  std::thread second([&] { reads[1] = clipboard->read_text(); });
  // A program that answers takes the clipboard while the first read waits.
  std::this_thread::sleep_for(100ms);
  auto other = SelectionThread::start();
  SelectionContent content;
  content.text = "theirs";
  const bool owned = other && (*other)->own(Selection::Clipboard, content);
  const auto owned_at = std::chrono::steady_clock::now();
  first.join();
  second.join();
  ASSERT_TRUE(owned);
  // The queued read starts as soon as the first gives up (limit 200 ms),
  // not when the thread next wakes by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - owned_at, 700ms);
  const int answered = (reads[0] ? 1 : 0) + (reads[1] ? 1 : 0);
  EXPECT_EQ(answered, 1) << "the queued read ran out of time before it was sent";
  for (const auto& r : reads) {
    if (r) {
      EXPECT_EQ(*r, "theirs");
    }
  }
}

TEST_F(ClipboardTest, TextCopiedInOurOwnWindowIsReadOnTheLoopThread) {
  // What a page's copy leaves: the clipboard owned by our own GTK, which
  // answers only while the loop runs, and the read is made on that loop.
  X11Clipboard on_loop(
      *selections, [] { return std::nullopt; }, ClipboardLimits{}, &test::gtk_loop());
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "copied in our page", -1);
  gdk_display_flush(gdk_display_get_default());
  auto text = on_loop.read_text();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "copied in our page");
  gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

TEST_F(ClipboardTest, LargeDataTravelsInPiecesBothWays) {
  // A second connection serves in small pieces, as a large clipboard would.
  auto server = SelectionThread::start(SelectionSettings{200ms, 1000ms, 2000ms, 1000});
  ASSERT_TRUE(server);
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "dòng " + std::to_string(i) + "\n";
  SelectionContent content;
  content.text = big;
  ASSERT_TRUE((*server)->own(Selection::Clipboard, content));

  auto read = clipboard->read_text();
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, big);
  // A standard client reads our pieces too.
  EXPECT_EQ(run({"xclip", "-o", "-selection", "clipboard"}), big);

  // Above the reader's cap the read fails instead of growing without end.
  X11Clipboard capped(
      *selections, [] { return std::nullopt; }, ClipboardLimits{1000, 1000});
  EXPECT_FALSE(capped.read_text());
}

TEST_F(ClipboardTest, OwnershipEndsWhenAnotherProgramTakesTheClipboard) {
  clipboard->write_text("ours");
  auto owner = serve_with_xclip("theirs");
  EXPECT_TRUE(wait_until([&] { return selections->owned(Selection::Clipboard) == nullptr; }));
  auto text = clipboard->read_text();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "theirs");
}

TEST_F(ClipboardTest, PrimaryIsReadAndCounted) {
  uint64_t before = clipboard->primary_sequence();
  auto owner = serve_with_xclip("chọn", "UTF8_STRING", "primary");
  EXPECT_GT(clipboard->primary_sequence(), before);
  EXPECT_EQ(clipboard->read_primary(), "chọn");
}

TEST_F(ClipboardTest, ImagesComeAndGoAsPngAndBitmaps) {
  RgbaImage image{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  SelectionContent ours;
  ours.png = *encode_png(image);
  ASSERT_TRUE(selections->own(Selection::Clipboard, ours));
  auto own = clipboard->read_image();
  ASSERT_TRUE(own);
  EXPECT_EQ(own->pixels, image.pixels);
  EXPECT_FALSE(clipboard->read_text());
  auto png = decode_png(run({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"}));
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->pixels, image.pixels);

  auto encoded = encode_png(RgbaImage{1, 2, {1, 2, 3, 255, 4, 5, 6, 255}});
  ASSERT_TRUE(encoded);
  {
    auto owner = serve_with_xclip(*encoded, "image/png");
    auto read = clipboard->read_image();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->height, 2u);
    EXPECT_EQ(read->pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  }
  {
    auto bmp_path = temp / "red.bmp";
    run({"/usr/bin/convert", "-size", "3x2", "xc:#ff0000", "-type", "TrueColor",
         "BMP3:" + bmp_path.string()});
    std::string bmp = testing::read_file(bmp_path);
    auto owner = serve_with_xclip(bmp, "image/bmp");
    auto read = clipboard->read_image();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->width, 3u);
    EXPECT_EQ(read->height, 2u);
    EXPECT_EQ((std::vector<uint8_t>(read->pixels.begin(), read->pixels.begin() + 4)),
              (std::vector<uint8_t>{255, 0, 0, 255}));
  }
  // A broken PNG is an error, not a crash.
  auto owner = serve_with_xclip("\x89PNG\r\n\x1a\nbroken", "image/png");
  EXPECT_FALSE(clipboard->read_image());
}

}  // namespace
}  // namespace sv::platform::linux_desktop

namespace sv::platform::linux_desktop {
namespace {

// A clipboard manager of our own: it owns CLIPBOARD_MANAGER and, asked to
// SAVE_TARGETS, reads CLIPBOARD's text (served by the asker) and says it
// kept it; a silent one never answers.
class StandInManager {
 public:
  explicit StandInManager(bool answers) : answers_(answers) {
    x_ = std::move(*XConnection::open());
    Display* d = x_->display();
    window_ = XCreateSimpleWindow(d, x_->root(), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, x_->atom("CLIPBOARD_MANAGER"), window_, CurrentTime);
    XSync(d, False);
    thread_ = std::thread([this] { run(); });
  }
  ~StandInManager() {
    stop_ = true;
    thread_.join();
  }
  std::string kept() {
    std::lock_guard lock(mu_);
    return kept_;
  }

 private:
  void run() {
    Display* d = x_->display();
    std::optional<XSelectionRequestEvent> asked;
    while (!stop_) {
      if (XPending(d) == 0) {
        std::this_thread::sleep_for(5ms);
        continue;
      }
      XEvent event;
      XNextEvent(d, &event);
      if (event.type == SelectionRequest && event.xselectionrequest.target == x_->atom("SAVE_TARGETS") &&
          answers_) {
        asked = event.xselectionrequest;
        XConvertSelection(d, x_->atom("CLIPBOARD"), x_->atom("UTF8_STRING"), x_->atom("KEPT"), window_,
                          CurrentTime);
      } else if (event.type == SelectionNotify && asked) {
        if (auto text = read_property(d, window_, x_->atom("KEPT"), 1 << 20)) {
          std::lock_guard lock(mu_);
          kept_ = text->bytes;
        }
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = asked->requestor;
        reply.selection = asked->selection;
        reply.target = asked->target;
        reply.property = asked->property;
        reply.time = asked->time;
        XSendEvent(d, asked->requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
        asked.reset();
      }
    }
  }

  bool answers_;
  std::unique_ptr<XConnection> x_;
  ::Window window_ = None;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::string kept_;
  std::thread thread_;
};

TEST_F(ClipboardTest, AClipboardManagerIsAskedToKeepWhatWeOwn) {
  // No manager, or nothing of ours on the clipboard: nothing to ask.
  clipboard->write_text("ours");
  EXPECT_FALSE(clipboard->save_to_manager(500ms));
  {
    StandInManager manager(true);
    auto xclip = serve_with_xclip("another program's");
    EXPECT_FALSE(clipboard->save_to_manager(500ms));
    EXPECT_EQ(manager.kept(), "");

    clipboard->write_text("kept for later");
    EXPECT_TRUE(clipboard->save_to_manager(2s));
    EXPECT_EQ(manager.kept(), "kept for later");
  }
  // A manager that never answers holds us no longer than the limit.
  StandInManager silent(false);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(clipboard->save_to_manager(300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace sv::platform::linux_desktop

namespace sv::platform::linux_desktop {
namespace {

// A program that quits takes its clipboard with it; a clipboard manager then
// takes CLIPBOARD over with what it held, which is no new copy. Anything
// else right after the quit is the user's: a selection, a copy of another
// text.
TEST_F(ClipboardTest, OnlyAManagerKeepingTheLostClipboardIsNoChange) {
  auto quits_then = [&](const char* selection, const std::string& lost, const std::string& next) {
    Selection which = selection[0] == 'c' ? Selection::Clipboard : Selection::Primary;
    auto count = [&] {
      return which == Selection::Clipboard ? clipboard->sequence() : clipboard->primary_sequence();
    };
    auto first = serve_with_xclip(lost, "UTF8_STRING", selection);
    // What we read of it is what a manager would keep.
    EXPECT_EQ(which == Selection::Clipboard ? clipboard->read_text().value_or("") : clipboard->read_primary(),
              lost);
    first.reset();
    EXPECT_TRUE(wait_until([&] { return !selections->targets(which); })) << "the owner did not quit";
    const uint64_t before = count();
    auto second = serve_with_xclip(next, "UTF8_STRING", selection);
    std::this_thread::sleep_for(300ms);
    return count() - before;
  };
  EXPECT_EQ(quits_then("primary", "selected", "selected next"), 1u) << "a selection after a quit";
  EXPECT_EQ(quits_then("primary", "selected", "selected"), 1u) << "PRIMARY has no manager";
  EXPECT_EQ(quits_then("clipboard", "copied", "copied next"), 1u) << "a copy after a quit";
  EXPECT_EQ(quits_then("clipboard", "copied", "copied"), 0u) << "a manager keeping what was lost";
}

}  // namespace
}  // namespace sv::platform::linux_desktop
