// The caret of a text box in a page: it stops blinking after the desktop's
// blink time-out without input, a key brings the blinking back (and still
// types), and nothing changes while the window is not focused; it follows
// the desktop's blinking as it is turned off and on again.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "linux/desktop_fixture.hpp"

namespace sv::test {
namespace {

using platform::WindowEventKind;

int blink_time() {
  int ms = 0;
  g_object_get(gtk_settings_get_default(), "gtk-cursor-blink-time", &ms, nullptr);
  return ms;
}

// Dark pixels where the caret of the empty box below stands.
bool caret_shown(WebKitWebView* view) {
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(GTK_WIDGET(view)), 0, 0, 40, 48);
  if (!shot) return false;
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* pixels = gdk_pixbuf_get_pixels(shot);
  int dark = 0;
  for (int y = 8; y < 44; ++y)
    for (int x = 4; x < 32; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
    }
  g_object_unref(shot);
  return dark > 4;
}

// How often the caret showed among 12 looks over 1.2 s.
int times_shown(WebKitWebView* view) {
  int shown = 0;
  for (int i = 0; i < 12; ++i) {
    pump_for(std::chrono::milliseconds(100));
    shown += caret_shown(view) ? 1 : 0;
  }
  return shown;
}

// An empty text box at the top left of the main page, focused, in a
// focused window; like our pages' boxes it repaints when its focus changes.
WebKitWebView* focused_box(TestShell& t) {
  WebKitWebView* view = t.window("main").view();
  auto r = run_in_page(view,
                       "const box = document.createElement('textarea'); box.id = 'box';"
                       "box.style.cssText = 'position:fixed; left:0; top:0; width:300px; height:120px;"
                       " margin:0; padding:12px; border:0; outline:none; font:20px sans-serif;"
                       " background:#fff; color:#000; caret-color:#000; resize:none';"
                       "window.typed = ''; box.addEventListener('input', (e) => { typed += e.data || ''; });"
                       "document.getElementById('box-style')?.remove();"
                       "const style = document.createElement('style'); style.id = 'box-style';"
                       "style.textContent = '#box:focus { box-shadow: inset 0 0 0 2px #ddd }';"
                       "document.head.appendChild(style);"
                       "document.body.appendChild(box); box.focus(); return true;");
  EXPECT_TRUE(r["ok"]) << r.dump();
  t.clear();
  auto main = t.shell->window("main");
  EXPECT_TRUE(main->show().ok());
  EXPECT_TRUE(main->set_focus().ok());
  EXPECT_TRUE(pump_until([&] { return t.saw("main", WindowEventKind::FocusGained); }));
  return view;
}

TEST(Caret, StopsBlinkingAfterTheTimeOutAndBlinksAgainAfterAKey) {
  auto& t = test_shell();
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-cursor-blink-timeout", 2, nullptr);
  const int desktop_blink_time = blink_time();
  WebKitWebView* view = focused_box(t);
  auto main = t.shell->window("main");
  int shown = times_shown(view);
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 12) << "a focused box blinks";

  EXPECT_TRUE(pump_until([&] { return blink_time() != desktop_blink_time; }, std::chrono::seconds(6)))
      << "the caret still blinks after the time-out";
  // The rest must reach the page's web process too (WebKit relays the
  // desktop's settings there). This box has no focus style, so the caret may
  // rest hidden; it must not blink.
  pump_for(std::chrono::milliseconds(300));
  const int at_rest = times_shown(view);
  EXPECT_TRUE(at_rest == 0 || at_rest == 12)
      << "the page's caret still blinks at rest: shown " << at_rest << " of 12 times";

  ASSERT_EQ(run_command("xdotool key a BackSpace b BackSpace"), 0);
  EXPECT_TRUE(pump_until([&] { return blink_time() == desktop_blink_time; }));
  EXPECT_TRUE(pump_until([&] {
    return run_in_page(view, "return typed + '|' + box.value;")["value"] == "ab|";
  })) << "the keys must still reach the box";
  shown = times_shown(view);
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, 12) << "after a key the caret blinks again";

  ASSERT_TRUE(main->hide().ok());
  pump_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(blink_time(), desktop_blink_time) << "no rest for a window without the focus";
  run_in_page(view, "box.remove(); return true;");
  gtk_settings_reset_property(settings, "gtk-cursor-blink-timeout");
}

// A settings daemon of the desktop (XSETTINGS) whose caret blinking is
// switched as a user does in the desktop's settings.
class DesktopSettings {
 public:
  explicit DesktopSettings(bool blink)
      : file_(std::string(g_get_tmp_dir()) + "/sv-xsettings-" + std::to_string(getpid())) {
    write(blink);
    pid_ = fork();
    if (pid_ == 0) {
      execlp("xsettingsd", "xsettingsd", "-c", file_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~DesktopSettings() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    unlink(file_.c_str());
  }
  void set_blink(bool blink) {
    write(blink);
    kill(pid_, SIGHUP);  // reads its file again
  }

 private:
  void write(bool blink) { std::ofstream(file_) << "Net/CursorBlink " << (blink ? 1 : 0) << "\n"; }
  std::string file_;
  pid_t pid_ = -1;
};

bool gtk_blinks() {
  gboolean blink = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-cursor-blink", &blink, nullptr);
  return blink != FALSE;
}

TEST(Caret, FollowsTheDesktopsBlinkingOffAndOnAgain) {
  auto& t = test_shell();
  GtkSettings* settings = gtk_settings_get_default();
  // No rest by time-out while this test looks.
  g_object_set(settings, "gtk-cursor-blink-timeout", 120, nullptr);
  const int desktop_blink_time = blink_time();
  WebKitWebView* view = focused_box(t);
  {
    DesktopSettings desktop(true);
    pump_for(std::chrono::milliseconds(500));
    int shown = times_shown(view);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 12) << "the desktop blinks";

    desktop.set_blink(false);
    EXPECT_TRUE(pump_until([&] { return blink_time() != desktop_blink_time; }, std::chrono::seconds(5)))
        << "the caret is not held with the desktop's blinking off";
    pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(times_shown(view), 12) << "a caret held steady shows all the time";

    desktop.set_blink(true);
    EXPECT_TRUE(pump_until([&] { return blink_time() == desktop_blink_time && gtk_blinks(); },
                           std::chrono::seconds(5)))
        << "the desktop's blinking turned on again is not followed";
    pump_for(std::chrono::milliseconds(300));
    shown = times_shown(view);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 12) << "the caret blinks again";

    desktop.set_blink(false);
    EXPECT_TRUE(pump_until([&] { return blink_time() != desktop_blink_time; }, std::chrono::seconds(5)))
        << "off a second time";
  }
  // The daemon gone, GTK's own value (blinking) holds again.
  EXPECT_TRUE(pump_until([&] { return blink_time() == desktop_blink_time && gtk_blinks(); },
                         std::chrono::seconds(5)));
  EXPECT_TRUE(t.shell->window("main")->hide().ok());
  run_in_page(view, "box.remove(); return true;");
  gtk_settings_reset_property(settings, "gtk-cursor-blink-timeout");
}

}  // namespace
}  // namespace sv::test
