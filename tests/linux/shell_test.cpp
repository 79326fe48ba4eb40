// The shell under a real X server: the windows as configured, the pages
// served from our scheme with their policy, and the bridge between them.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <thread>

#include "linux/desktop_fixture.hpp"
#include "platform/linux/page_server.hpp"

namespace sv::test {
namespace {

using platform::WindowEventKind;

// One shell, reached through test_shell(), serves these tests and is checked from both sides: GTK
// and WebKit calls look at the native windows, while run_in_page runs a script in a window's page
// and returns JSON with ok and a value or an error. Results that need the GTK loop are awaited
// with pump_until, or given a fixed time with pump_for, mostly where nothing should happen.
// Windows, pages and recorded events outlive a test, so tests clear the record before provoking
// something, and put back the size, visibility or page they changed.
WebKitWebView* view_of(const std::string& label) { return test_shell().window(label).view(); }

GtkWindow* gtk_window_of(const std::string& label) { return GTK_WINDOW(test_shell().window(label).widget()); }

// Needs the windows still hidden and at their configured size, so a test that shows or resizes one
// has to undo it.
TEST(ShellWindows, AreCreatedHiddenWithTheirConfiguration) {
  auto& shell = *test_shell().shell;
  ASSERT_EQ(shell.windows().size(), 3u);
  for (const char* label : {"main", "popup", "bubble"}) {
    SCOPED_TRACE(label);
    auto w = shell.window(label);
    ASSERT_TRUE(w);
    // A failed query counts as visible here, so it fails the check instead of passing for a hidden
    // window.
    EXPECT_EQ(w->is_visible().value_or(true), false);
    EXPECT_STREQ(gtk_window_get_title(gtk_window_of(label)), "Sorvane");
  }
  int width = 0, height = 0;
  // The default size is a stored request, so it can be read before the window is ever mapped; it
  // would be -1 if none had been set.
  gtk_window_get_default_size(gtk_window_of("main"), &width, &height);
  EXPECT_EQ(width, 560);
  EXPECT_EQ(height, 560);
  EXPECT_TRUE(gtk_window_get_decorated(gtk_window_of("main")));
  EXPECT_TRUE(gtk_window_get_resizable(gtk_window_of("main")));
  for (const char* label : {"popup", "bubble"}) {
    SCOPED_TRACE(label);
    GtkWindow* w = gtk_window_of(label);
    EXPECT_FALSE(gtk_window_get_decorated(w));
    EXPECT_FALSE(gtk_window_get_resizable(w));
    EXPECT_TRUE(gtk_window_get_skip_taskbar_hint(w));
  }
  // Popup and bubble share their frame settings and part ways here: the popup may take the
  // keyboard, the bubble asks the window manager to leave it where it is.
  EXPECT_TRUE(gtk_window_get_accept_focus(gtk_window_of("popup")));
  EXPECT_FALSE(gtk_window_get_accept_focus(gtk_window_of("bubble")));
}

TEST(ShellWindows, MainWindowKeepsItsMinimumSize) {
  auto main = test_shell().shell->window("main");
  ASSERT_TRUE(main->show().ok());
  // Too small a size is accepted and clamped, not refused: 100 by 100 must end at 460 by 480 or
  // more.
  ASSERT_TRUE(main->set_logical_size(100, 100).ok());
  // The resize passes through the window manager, so the real size is read after a pause and not
  // straight after the call.
  pump_for(std::chrono::milliseconds(300));
  int width = 0, height = 0;
  gtk_window_get_size(gtk_window_of("main"), &width, &height);
  EXPECT_GE(width, 460);
  EXPECT_GE(height, 480);
  // Back to the configured size, as later tests use the same window.
  ASSERT_TRUE(main->set_logical_size(560, 560).ok());
  ASSERT_TRUE(main->hide().ok());
}

TEST(ShellWindows, OperationsFromAnotherThreadRunOnTheLoop) {
  auto popup = test_shell().shell->window("popup");
  // Both start as errors, so a result the worker never stored cannot pass for success.
  Status moved = err("not run"), shown = err("not run");
  bool done = false;
  std::thread worker([&] {
    moved = popup->set_outer_position({300, 200});
    shown = popup->show();
    done = true;
  });
  // The loop has to run before the join: the worker's calls are carried out on this thread, and
  // joining first would leave the two waiting for each other.
  ASSERT_TRUE(pump_until([&] { return done; }));
  worker.join();
  EXPECT_TRUE(moved.ok());
  EXPECT_TRUE(shown.ok());
  // The window manager places the frame when it gets to it.
  EXPECT_TRUE(pump_until([&] {
    // A failed query reads as the default position, which differs from the wanted one, so polling
    // simply goes on.
    return popup->outer_position().value_or(platform::Position{}) == platform::Position{300, 200};
  }));
  // The fallbacks differ on purpose: false here and true after the hide, so that a failed query
  // fails either check.
  EXPECT_TRUE(popup->is_visible().value_or(false));
  EXPECT_TRUE(popup->hide().ok());
  EXPECT_FALSE(popup->is_visible().value_or(true));
}

TEST(ShellWindows, AMoveWhileHiddenHoldsOnceShown) {
  auto popup = test_shell().shell->window("popup");
  // The position changes each round, from 200,150 in round 0 to 533,357 in round 9, so a window
  // that comes back at its previous place is noticed.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    platform::Position wanted{200 + 37 * round, 150 + 23 * round};
    ASSERT_TRUE(popup->set_outer_position(wanted).ok());
    ASSERT_TRUE(popup->show().ok());
    EXPECT_TRUE(pump_until([&] { return popup->outer_position().value_or(platform::Position{}) == wanted; },
                           std::chrono::seconds(3)));
    ASSERT_TRUE(popup->hide().ok());
    // The next move must find the window really unmapped; otherwise it would test moving a visible
    // window.
    pump_until([&] { return !gtk_widget_get_mapped(test_shell().window("popup").widget()); });
  }
}

TEST(ShellWindows, CloseRequestGoesToTheHookWhichKeepsTheWindow) {
  auto& t = test_shell();
  auto main = t.shell->window("main");
  ASSERT_TRUE(main->show().ok());
  // The close request is made on a window that is already on screen, as a user's would be.
  pump_until([&] { return gtk_widget_get_mapped(t.window("main").widget()); });
  // Cleared once the window is mapped, so that events from showing it are not in the record.
  t.clear();
  // Works like the frame's close button; GTK delivers the request from the loop, which is why the
  // hook is awaited below.
  gtk_window_close(gtk_window_of("main"));
  ASSERT_TRUE(pump_until([&] { return t.saw("main", WindowEventKind::CloseRequested); }));
  // Leaves time for a destruction that might follow the hook, so the checks below would see it.
  pump_for(std::chrono::milliseconds(100));
  // Prevented: the window and its page stay.
  EXPECT_TRUE(main->hide().ok());
  EXPECT_NE(webkit_web_view_get_uri(view_of("main")), nullptr);
  EXPECT_TRUE(main->show().ok());
  EXPECT_TRUE(main->hide().ok());
}

TEST(ShellWindows, ThemeIsWhatThePagesSeeAsTheSystemScheme) {
  auto main = test_shell().shell->window("main");
  // Asks the media query afresh on every call, so it can serve as a polling condition while the
  // theme change travels to the page.
  auto dark = [&] {
    auto r = run_in_page(view_of("main"), "return matchMedia('(prefers-color-scheme: dark)').matches;");
    return r["value"] == true;
  };
  // The desktop's own preference depends on the machine, so it is noted before a theme is forced;
  // going back to System must restore exactly this answer.
  bool desktop = dark();
  ASSERT_TRUE(main->set_theme(platform::Theme::Dark).ok());
  EXPECT_TRUE(pump_until(dark));
  ASSERT_TRUE(main->set_theme(platform::Theme::Light).ok());
  EXPECT_TRUE(pump_until([&] { return !dark(); }));
  ASSERT_TRUE(main->set_theme(platform::Theme::System).ok());
  EXPECT_TRUE(pump_until([&] { return dark() == desktop; }));
}

TEST(ShellWindows, FocusChangesReachTheHookAndThePage) {
  auto& t = test_shell();
  // The page has to be listening before the focus moves. Its list hangs on window, so that the
  // later scripts can read it.
  auto r =
      run_in_page(view_of("main"),
                  "window.focusSeen = []; await __SV__.listen('sv://window-focus', (f) => focusSeen.push(f));"
                  " return true;");
  ASSERT_TRUE(r["ok"]) << r.dump();
  t.clear();
  auto main = t.shell->window("main");
  ASSERT_TRUE(main->show().ok());
  ASSERT_TRUE(main->set_focus().ok());
  // The gain is awaited before hiding, since a window hidden too early might never have had a
  // focus to lose.
  ASSERT_TRUE(pump_until([&] { return t.saw("main", WindowEventKind::FocusGained); }));
  ASSERT_TRUE(main->hide().ok());
  // The page hears of the change separately from the hook, so the page itself is polled until both
  // entries are there.
  EXPECT_TRUE(
      pump_until([&] { return run_in_page(view_of("main"), "return focusSeen;")["value"].size() >= 2; }));
  // True comes from gaining the focus and false from losing it by the hide; the slice ignores
  // whatever focus changes follow.
  EXPECT_EQ(run_in_page(view_of("main"), "return focusSeen.slice(0, 2);")["value"],
            Json::parse("[true,false]"));
  // The bubble never takes the keyboard focus.
  EXPECT_FALSE(t.shell->window("bubble")->set_focus().ok());
}

TEST(ShellPages, ServedWithCharsetAndPolicy) {
  WebKitWebView* view = view_of("main");
  auto r =
      run_in_page(view,
                  "return {text: document.getElementById('text').textContent, charset: document.characterSet,"
                  " app: window.appLoaded === true, inline: window.inlineRan === true};");
  ASSERT_TRUE(r["ok"]) << r.dump();
  // The accented letters take several bytes each in UTF-8, so a wrong charset would garble them
  // even though the page loaded.
  EXPECT_EQ(r["value"]["text"], "Tiếng Việt có dấu");
  EXPECT_EQ(r["value"]["charset"], "UTF-8");
  // The script file must have run: this shows that the policy stops inline scripts and not scripts
  // altogether.
  EXPECT_EQ(r["value"]["app"], true);
  EXPECT_EQ(r["value"]["inline"], false) << "an inline script ran: the policy was not applied";
}

TEST(ShellPages, PolicyRefusesNetworkConnections) {
  // A live server is needed, so that a failed fetch cannot be put down to nobody listening.
  LoopbackPage server;
  // The listener is added before the fetch, and the short timeout lets the violation event arrive
  // even if the fetch is rejected first.
  auto r = run_in_page(view_of("main"), R"JS(
    let violated = "";
    document.addEventListener("securitypolicyviolation", (e) => { violated = e.violatedDirective; });
    let fetched = false;
    try { await fetch(")JS" + server.address() +
                                            R"JS("); fetched = true; } catch (e) {}
    await new Promise((r) => setTimeout(r, 50));
    return {fetched, violated};
  )JS");
  ASSERT_TRUE(r["ok"]) << r.dump();
  EXPECT_EQ(r["value"]["fetched"], false);
  EXPECT_EQ(r["value"]["violated"], "connect-src");
  // No request may have reached the server: the policy has to act before connecting, not merely
  // hide the response.
  EXPECT_EQ(server.requests(), 0);
}

TEST(ShellPages, OnlyTheTableIsServed) {
  auto r = run_in_page(view_of("main"), R"JS(
    // Scripts may load from our origin (fetch may not: connect-src).
    const status = (p) => new Promise((resolve) => {
      const s = document.createElement("script");
      s.onload = () => resolve("ok");
      s.onerror = () => resolve("failed");
      s.src = p;
      document.head.appendChild(s);
    });
    return {known: await status("/app.js"), unknown: await status("/nope.js"), cased: await status("/APP.js"),
            doubled: await status("//app.js")};
  )JS");
  ASSERT_TRUE(r["ok"]) << r.dump();
  // The known script is the control: it proves that the helper can report success, which gives the
  // failures below their meaning.
  EXPECT_EQ(r["value"]["known"], "ok");
  EXPECT_EQ(r["value"]["unknown"], "failed");
  // Paths are matched with their case, so a file served as app.js is not found as APP.js.
  EXPECT_EQ(r["value"]["cased"], "failed");
  // A browser reads two leading slashes as the start of a host name, so this asks for a host
  // called app.js under our scheme, not for a path with an extra slash.
  EXPECT_EQ(r["value"]["doubled"], "failed");
}

TEST(ShellPages, NavigationAwayAndNewWindowsAreRefused) {
  LoopbackPage server;
  WebKitWebView* view = view_of("popup");
  for (std::string target : {server.address(), std::string("file:///etc/hostname")}) {
    SCOPED_TRACE(target);
    // Tries both ways out in one script: a new window first, then replacing the page in this view.
    auto r = run_in_page(view, "window.open('" + target + "'); location.href = '" + target + "'; return 1;");
    ASSERT_TRUE(r["ok"]) << r.dump();
    // A refusal gives no signal to wait for, so a navigation that was wrongly allowed gets time to
    // show.
    pump_for(std::chrono::milliseconds(300));
    EXPECT_EQ(std::string(webkit_web_view_get_uri(view)), "sorvane-ui://app/index.html");
  }
  // The address of this view would not reveal a request that was sent and dropped, or a second
  // window, so both are counted as well.
  EXPECT_EQ(server.requests(), 0);
  EXPECT_EQ(test_shell().shell->windows().size(), 3u);
  // Our own pages stay reachable.
  auto r = run_in_page(view, "location.href = '/other.html'; return 1;");
  // Shows that the lock looks at the target and does not simply block all navigation.
  ASSERT_TRUE(
      pump_until([&] { return std::string(webkit_web_view_get_uri(view)).ends_with("/other.html"); }));
  // Later tests expect the popup to be on its index page.
  webkit_web_view_load_uri(view, "sorvane-ui://app/index.html");
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view); }));
}

TEST(Bridge, TellsThePageItsWindowAndPlatform) {
  for (const char* label : {"main", "popup", "bubble"}) {
    SCOPED_TRACE(label);
    // The label and platform are plain properties of the bridge object, while the version takes a
    // round trip through an invocation, so both routes are covered.
    auto r = run_in_page(view_of(label),
                         "return {label: __SV__.label, platform: __SV__.platform,"
                         " version: await __SV__.invoke('sv|app_version')};");
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_EQ(r["value"]["label"], label);
    EXPECT_EQ(r["value"]["platform"], "linux");
    EXPECT_EQ(r["value"]["version"], "1.0.0");
  }
}

TEST(Bridge, InvocationsAreAnsweredWithTheViewsLabel) {
  auto& t = test_shell();
  t.clear();
  for (const char* label : {"main", "popup", "bubble"}) {
    SCOPED_TRACE(label);
    // The nested array, mixed types and null show that arguments survive the trip unchanged. Each
    // view also claims to be main: the popup does so too, and must still be told popup.
    auto r = run_in_page(view_of(label),
                         "return {echo: await __SV__.invoke('echo', {a: [1, 'x'], b: null}),"
                         " label: await __SV__.invoke('label', {window: 'main'})};");
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_EQ(r["value"]["echo"], Json::parse(R"({"a":[1,"x"],"b":null})"));
    // Whatever the arguments say, the label is the view's.
    EXPECT_EQ(r["value"]["label"], label);
  }
}

TEST(Bridge, InvocationsAtOnceEachGetTheirOwnAnswer) {
  // A burst is answered partly at once and partly through the loop's queue.
  auto r = run_in_page(view_of("main"), R"JS(
    const answers = await Promise.all(Array.from({length: 300}, (_, i) => __SV__.invoke('echo', {i})));
    return answers.every((a, i) => a.i === i);
  )JS");
  ASSERT_TRUE(r["ok"]) << r.dump();
  EXPECT_EQ(r["value"], true);
}

TEST(Bridge, FailuresRejectWithTheirValue) {
  struct Case {
    const char* command;
    Json error;  // null: a text naming the command
  };
  // The first case must arrive as an object, not flattened to text. A dropped command must still
  // reject, or the page would wait forever. ECHO fails although echo exists, because names are
  // matched with their case.
  const Case cases[] = {
      {"fail", Json{{"code", "network"}, {"message", "no route"}}},
      {"drop", Json("the command ended without a reply")},
      {"no_such_command", Json()},
      {"ECHO", Json()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto r = run_in_page(view_of("main"), std::string("return await __SV__.invoke('") + c.command + "');");
    ASSERT_FALSE(r["ok"]) << r.dump();
    if (!c.error.is_null()) {
      EXPECT_EQ(r["error"], c.error);
    } else {
      ASSERT_TRUE(r["error"].is_string()) << r.dump();
      EXPECT_NE(r["error"].get<std::string>().find(c.command), std::string::npos) << r.dump();
    }
  }
}

TEST(Bridge, ShellOperationsOutsideTheGrantsAreRefused) {
  auto& t = test_shell();
  for (const char* op : {"sv|hide", "sv|set_size", "sv|set_focus", "sv|autostart_enable"}) {
    SCOPED_TRACE(op);
    // Cleared for each operation, so that the empty record below speaks for this one alone.
    t.clear();
    auto r = run_in_page(view_of("popup"), std::string("return await __SV__.invoke('") + op + "');");
    ASSERT_FALSE(r["ok"]) << r.dump();
    EXPECT_NE(r["error"].get<std::string>().find(op), std::string::npos);
    // A refused operation must not fall through to the application's command handler either.
    EXPECT_TRUE(t.invocations_seen().empty());
  }
  // The counterpart: operations the bubble is granted. All three get the same arguments, though
  // the event name is there for listen.
  for (const char* op : {"sv|listen", "sv|start_dragging", "sv|toggle_maximize"}) {
    SCOPED_TRACE(op);
    auto r = run_in_page(view_of("bubble"),
                         std::string("return await __SV__.invoke('") + op + "', {event: 'x'});");
    EXPECT_TRUE(r["ok"]) << r.dump();
  }
}

TEST(Bridge, ChannelMessagesArriveInOrderBeforeTheReply) {
  // From another thread, and on the loop thread, where a reply given with
  // nothing queued goes out at once.
  for (const char* here : {"false", "true"}) {
    // The word is pasted into the script without quotes, so the command receives a boolean and not
    // a string.
    SCOPED_TRACE(here);
    auto r = run_in_page(view_of("popup"), std::string(R"JS(
      const got = [];
      const channel = new __SV__.Channel();
      channel.onmessage = (m) => got.push(m.n);
      const reply = await __SV__.invoke('stream', {count: 200, onEvent: channel, here: )JS") +
                                               here + R"JS(});
      return {reply, count: got.length, ordered: got.every((n, i) => n === i)};
    )JS");
    ASSERT_TRUE(r["ok"]) << r.dump();
    EXPECT_EQ(r["value"]["reply"], "done");
    // Counted as soon as the reply resolves, with no further wait, so a message that came after
    // the reply would leave fewer than 200.
    EXPECT_EQ(r["value"]["count"], 200);
    // Messages are numbered from 0, so each must equal its index; a swapped or repeated one breaks
    // the match.
    EXPECT_EQ(r["value"]["ordered"], true);
  }
}

TEST(Bridge, AChannelIsReleasedWhenItsInvocationSettles) {
  // Once the invocation has settled, the script calls the bridge's delivery function itself, as a
  // late message would. The handler is set only then, so the stream's own message does not count,
  // and late stays 0 if the id no longer leads to the channel.
  auto r = run_in_page(view_of("main"), R"JS(
    let late = 0;
    const channel = new __SV__.Channel();
    await __SV__.invoke('stream', {count: 1, onEvent: channel});
    channel.onmessage = () => late++;
    __SV__._channel(channel.id, {n: 1});
    return late;
  )JS");
  ASSERT_TRUE(r["ok"]) << r.dump();
  EXPECT_EQ(r["value"], 0);
}

TEST(Bridge, ChannelArgumentMustBeAChannel) {
  // An object with an id resembles a channel but was not made by the Channel class; it has to be
  // rejected, not streamed to whatever might hold that id.
  auto r =
      run_in_page(view_of("main"), "return await __SV__.invoke('stream', {count: 1, onEvent: {id: 1}});");
  ASSERT_FALSE(r["ok"]) << r.dump();
}

TEST(Bridge, EventsReachTheirWindowsListeners) {
  auto& shell = *test_shell().shell;
  // The bubble gets no listeners; it acts as the sender further down. The lists and the stop
  // function hang on window, so that later scripts find them.
  for (const char* label : {"main", "popup"}) {
    auto r = run_in_page(view_of(label), R"JS(
      window.seen = [];
      window.stop = await __SV__.listen('popup-show', (p) => window.seen.push(p));
      await __SV__.listen('locale-changed', (p) => window.seen.push('locale:' + p));
      return true;
    )JS");
    ASSERT_TRUE(r["ok"]) << r.dump();
  }
  // The closing script tag and the U+2028 line separator could end a script or a string early if
  // the payload were pasted in carelessly; they must arrive as they were sent.
  ASSERT_TRUE(
      shell.emit_to("popup", "popup-show", R"({"origin":"clipboard","text":"a</script>\u2028"})").ok());
  // Payloads are JSON text, which is why the string carries its own quotes.
  ASSERT_TRUE(shell.emit_all("locale-changed", R"("vi")").ok());
  // An unknown window is reported as an error, not passed over in silence.
  EXPECT_FALSE(shell.emit_to("nowhere", "popup-show", "null").ok());
  pump_for(std::chrono::milliseconds(100));
  auto popup = run_in_page(view_of("popup"), "return window.seen;");
  EXPECT_EQ(popup["value"], Json::parse(R"([{"origin":"clipboard","text":"a</script>\u2028"},"locale:vi"])"));
  // Calls the function that listen returned for popup-show; the locale-changed listener stays, as
  // the later check on this window shows.
  auto main = run_in_page(view_of("main"), "window.stop(); return window.seen;");
  EXPECT_EQ(main["value"], Json::parse(R"(["locale:vi"])"));
  ASSERT_TRUE(shell.emit_to("main", "popup-show", "1").ok());
  pump_for(std::chrono::milliseconds(100));
  main = run_in_page(view_of("main"), "return window.seen;");
  EXPECT_EQ(main["value"], Json::parse(R"(["locale:vi"])")) << "an unlistened handler still ran";

  // The pages emit too: to one window, and to all.
  auto sent = run_in_page(view_of("bubble"), R"JS(
    await __SV__.emitTo('popup', 'popup-show', {origin: 'selection'});
    await __SV__.emit('locale-changed', 'en');
    return await __SV__.emitTo('nowhere', 'x').then(() => 'sent', (e) => String(e));
  )JS");
  ASSERT_TRUE(sent["ok"]) << sent.dump();
  EXPECT_NE(sent["value"].get<std::string>().find("sv|emit_to"), std::string::npos) << sent.dump();
  pump_for(std::chrono::milliseconds(100));
  // Skips the two entries already checked above.
  popup = run_in_page(view_of("popup"), "return window.seen.slice(2);");
  EXPECT_EQ(popup["value"], Json::parse(R"([{"origin":"selection"},"locale:en"])"));
  main = run_in_page(view_of("main"), "return window.seen;");
  EXPECT_EQ(main["value"], Json::parse(R"(["locale:vi","locale:en"])"))
      << "main listens to locale-changed only";
}

TEST(Bridge, PagesFromElsewhereCannotInvoke) {
  auto& t = test_shell();
  auto& popup = t.window("popup");
  WebKitWebView* view = popup.view();
  // Only a test can put a foreign page into our view: the window's own
  // handlers (its navigation lock among them) are held back meanwhile.
  g_signal_handlers_block_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &popup);
  // The last argument is the base address: it gives the page a foreign origin without anything
  // being fetched.
  webkit_web_view_load_html(view, "<p>elsewhere</p>", "http://127.0.0.1:1/");
  pump_until([&] { return !webkit_web_view_is_loading(view); });
  t.clear();
  // With no bridge object to call, the script posts to the raw message handler underneath it, so
  // the refusal has to come from the native side.
  auto r = run_in_page(view, R"JS(
    const direct = window.webkit.messageHandlers.sv.postMessage(JSON.stringify({cmd: 'echo', args: {}}));
    return {bridge: typeof window.__SV__, reply: await direct};
  )JS");
  // Unblocked before the assertions, because a failed one returns at once and would leave the
  // popup without its handlers for later tests.
  g_signal_handlers_unblock_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &popup);
  ASSERT_TRUE(r["ok"]) << r.dump();
  EXPECT_EQ(r["value"]["bridge"], "undefined");
  auto reply = parse_json_strict(r["value"]["reply"].get<std::string>());
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ((*reply)["ok"], false);
  EXPECT_NE((*reply)["error"].get<std::string>().find("echo"), std::string::npos);
  EXPECT_TRUE(t.invocations_seen().empty()) << "the command ran for a foreign page";

  webkit_web_view_load_uri(view, "sorvane-ui://app/index.html");
  ASSERT_TRUE(pump_until([&] { return !webkit_web_view_is_loading(view); }));
  // After the return to our own page the bridge works again and still knows the view as popup.
  auto back = run_in_page(view, "return await __SV__.invoke('label');");
  EXPECT_EQ(back["value"], "popup");
}

TEST(Windows, SeeThroughWindowsTellTheirPagesWhetherACompositorRuns) {
  auto& t = test_shell();
  auto opaque = [&](const char* label) {
    auto r = run_in_page(view_of(label), "return document.documentElement.hasAttribute('data-opaque');");
    EXPECT_TRUE(r["ok"]) << r.dump();
    return r["value"] == true;
  };
  // Whether a compositor runs depends on the machine, so the expected answer is taken from the
  // display and not fixed.
  const bool composited = gdk_screen_is_composited(gdk_screen_get_default());
  for (const char* label : {"popup", "bubble"}) {
    // Told explicitly, so that the outcome does not hang on what an earlier test loaded into the
    // page.
    t.window(label).tell_compositing();
    pump_for(std::chrono::milliseconds(100));
    EXPECT_EQ(opaque(label), !composited) << label;
  }
  EXPECT_FALSE(opaque("main")) << "the main window is never see-through";
}

}  // namespace
}  // namespace sv::test
