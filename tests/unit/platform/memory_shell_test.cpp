/*
 * Exercises the in-memory shell and its event loop, with the test thread acting as the loop
 * thread. The loop tests let worker threads post work or quit while the test thread runs the loop;
 * the shell tests cover windows, the data folder, events and shortcuts. A shell must be built from
 * a context before windows can be reached or commands invoked. MemoryShellCommands does this in
 * SetUp and installs one handler whose commands answer once, twice, late, by channel or not at
 * all.
 */
#include "platform/memory/memory_shell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "config/context.hpp"

namespace sv::platform::memory {
namespace {

// The order matters: windows are created in it, and a test below compares their labels one after
// another.
config::Context three_windows() {
  config::Context context;
  for (const char* label : {"main", "popup", "bubble"}) {
    config::WindowConfig w;
    w.label = label;
    context.windows.push_back(w);
  }
  return context;
}

TEST(MemoryLoop, InvokeSyncRunsOnTheLoopThread) {
  MemoryLoop loop;

  bool ran_at_once = false;
  // Called on the loop thread the function runs at once. Queued instead, it would wait for a loop
  // that this same thread is meant to run.
  loop.invoke_sync([&] { ran_at_once = true; });
  EXPECT_TRUE(ran_at_once);

  std::thread::id ran_on;
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    loop.invoke_sync([&] { ran_on = std::this_thread::get_id(); });
    returned = true;
  });
  // The loop has to run before the join: the worker is blocked until its function has been
  // executed here, so joining first would hang. The flag is atomic because the worker sets it
  // while this thread polls it.
  EXPECT_TRUE(loop.run_until([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(ran_on, std::this_thread::get_id());

  // What the function throws reaches the thread that asked.
  std::atomic<bool> caught{false};
  std::thread thrower([&] {
    try {
      loop.invoke_sync([] { throw std::runtime_error("boom"); });
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  EXPECT_TRUE(loop.run_until([&] { return caught.load(); }));
  thrower.join();
}

TEST(MemoryLoop, AWaitingInvokeSyncIsReleasedWhenTheLoopGoesAway) {
  auto loop = std::make_unique<MemoryLoop>();
  std::atomic<bool> ran{false};
  std::thread worker([&] { loop->invoke_sync([&] { ran = true; }); });
  while (loop->queued() == 0) std::this_thread::yield();
  // The spin above waits until the task is queued. Reset any earlier, the pointer could already be
  // empty when the worker calls through it.
  loop.reset();
  worker.join();
  EXPECT_FALSE(ran);
}

TEST(MemoryLoop, QuitFromAnotherThreadEndsRun) {
  MemoryShell shell;
  // quit may come before or after run has started; the code must be returned either way.
  std::thread worker([&] { shell.loop().quit(3); });
  EXPECT_EQ(shell.run(), 3);
  worker.join();
  EXPECT_EQ(shell.memory_loop().exit_code(), 3);
}

TEST(MemoryShell, BuildMakesHiddenWindowsThenRunsSetup) {
  MemoryShell shell;
  std::vector<std::string> labels_at_setup;
  ShellCallbacks callbacks;
  callbacks.setup = [&]() -> Status {
    for (const auto& w : shell.windows()) labels_at_setup.push_back(w->label());
    // An error from setup makes build fail with the same text, but the windows made before it
    // remain, as the lookup of "popup" below shows.
    return err("no tray");
  };
  auto built = shell.build(three_windows(), callbacks);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "no tray");
  EXPECT_EQ(labels_at_setup, (std::vector<std::string>{"main", "popup", "bubble"}));
  EXPECT_FALSE(shell.memory_window("popup")->visible());
  // A shell can be built once, and the failed attempt counts.
  EXPECT_FALSE(shell.build(three_windows(), {}));
}

TEST(MemoryShell, EachShellHasADataFolderOfItsOwnThatGoesWithIt) {
  std::filesystem::path kept;
  {
    MemoryShell a, b;
    ASSERT_TRUE(a.app_data_dir() && b.app_data_dir());
    EXPECT_NE(*a.app_data_dir(), *b.app_data_dir());
    kept = *a.app_data_dir();
    // Gives the folder some content, so the shell has to remove a whole tree when it is destroyed.
    std::filesystem::create_directories(kept / "sub");
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// Shares one built shell between the command tests. A test leaves its mark in seen_window and, for
// "later", in a thread that TearDown joins.
class MemoryShellCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ShellCallbacks callbacks;
    callbacks.command = [this](Invocation& inv) { return handle(inv); };
    ASSERT_TRUE(shell.build(three_windows(), callbacks));
  }

  bool handle(Invocation& inv) {
    // Set before the command is examined, so an empty value means that the handler was not entered
    // at all.
    seen_window = inv.window;
    if (inv.command == "twice") {
      inv.reply.resolve(Json("first"));
      inv.reply.resolve(Json("second"));
    } else if (inv.command == "silent") {
      // The responder goes with the invocation, unanswered.
    } else if (inv.command == "later") {
      // Moving the responder into the thread keeps it from dying unanswered with the invocation.
      // The thread is stored in a member that must not be running already: assigning over a
      // joinable std::thread ends the process, so this command may be invoked once per test.
      later = std::thread([reply = std::move(inv.reply)]() mutable { reply.resolve(Json(42)); });
    } else if (inv.command == "stream") {
      auto channel = inv.open_channel(inv.args["onEvent"]);
      if (!channel) {
        inv.reply.reject_text(channel.error());
        // A bad channel still returns true: the command is known and already rejected, and false
        // would report it as unknown.
        return true;
      }
      (void)(*channel)->send(R"({"piece":"a"})");
      (void)(*channel)->send(R"({"piece":"b"})");
      // Answered after both sends, so the messages are there by the time the reply is.
      inv.reply.resolve_null();
    } else {
      return false;
    }
    return true;
  }

  void TearDown() override {
    // Tests that never invoke "later" leave the thread empty, and joining an empty thread throws.
    // A joinable one must be joined before its destructor runs.
    if (later.joinable()) later.join();
  }

  MemoryShell shell;
  std::string seen_window;
  std::thread later;
};

TEST_F(MemoryShellCommands, EachInvocationGetsExactlyOneAnswer) {
  auto twice = shell.invoke("popup", "twice");
  EXPECT_EQ(seen_window, "popup");
  EXPECT_EQ(twice.answers(), 1);
  EXPECT_TRUE(twice.ok());
  EXPECT_EQ(twice.json(), R"("first")");

  auto silent = shell.invoke("main", "silent");
  ASSERT_TRUE(silent.done());
  EXPECT_FALSE(silent.ok());
  // The text sent by a responder that was dropped, as a JSON string.
  EXPECT_EQ(silent.json(), dump_compact(Json(std::string(kDroppedReply))));

  auto unknown = shell.invoke("main", "no_such_command");
  ASSERT_TRUE(unknown.done());
  EXPECT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.json(), dump_compact(Json(unknown_command_error("no_such_command"))));

  auto later = shell.invoke("main", "later");
  // This answer comes from another thread and may not be there when invoke returns, so the test
  // waits for it; the replies above are complete at once.
  ASSERT_TRUE(later.wait(shell.memory_loop()));
  EXPECT_EQ(later.json(), "42");
}

TEST_F(MemoryShellCommands, InvocationsPassThePermissionCheckOfTheDesktopShell) {
  // A bridge operation outside the three windows is refused before any
  // handler runs; one granted to the window is answered by the shell.
  auto refused = shell.invoke("settings", "sv|app_version");
  ASSERT_TRUE(refused.done());
  EXPECT_FALSE(refused.ok());
  EXPECT_NE(refused.json().find("is not allowed"), std::string::npos) << refused.json();
  auto version = shell.invoke("bubble", "sv|app_version");
  EXPECT_TRUE(version.ok()) << version.json();
  // The refused and the answered operation both stayed within the shell.
  EXPECT_TRUE(seen_window.empty());
}

TEST_F(MemoryShellCommands, ChannelArgumentsCarryMessagesInOrder) {
  std::shared_ptr<MemoryChannel> channel;
  // new_channel_arg does two things: it returns the argument to send and sets `channel`, through
  // which the test reads what was sent.
  auto reply = shell.invoke("main", "stream", Json{{"onEvent", shell.new_channel_arg(channel)}});
  EXPECT_TRUE(reply.ok());
  EXPECT_EQ(channel->messages(), (std::vector<std::string>{R"({"piece":"a"})", R"({"piece":"b"})"}));

  // A plain string, an id that belongs to no open channel, and a negative id; the handler's
  // open_channel fails for each and its error becomes the rejection.
  for (const Json& not_a_channel : {Json("x"), Json{{"__sv_channel", 999}}, Json{{"__sv_channel", -1}}}) {
    auto refused = shell.invoke("main", "stream", Json{{"onEvent", not_a_channel}});
    EXPECT_FALSE(refused.ok()) << not_a_channel.dump();
  }

  channel->close();
  EXPECT_FALSE(channel->send("{}"));
}

TEST(MemoryShell, EventsWindowHookAndEmits) {
  MemoryShell shell;
  ShellCallbacks callbacks;
  // Keeps "main" open when asked to close and lets the other windows go; fire_window_event returns
  // whether the close was prevented.
  callbacks.window_event = [](Window& w, WindowEvent& e) {
    if (e.kind == WindowEventKind::CloseRequested && w.label() == "main") e.prevent_close = true;
  };
  ASSERT_TRUE(shell.build(three_windows(), callbacks));
  EXPECT_TRUE(shell.fire_window_event("main", WindowEventKind::CloseRequested));
  EXPECT_FALSE(shell.fire_window_event("popup", WindowEventKind::CloseRequested));

  // One failing window makes the whole emit report failure, yet "popup" still gets its copy of the
  // event.
  shell.memory_window("bubble")->script_failure("gone");
  EXPECT_FALSE(shell.emit_all("locale-changed", R"("en")"));
  EXPECT_EQ(shell.memory_window("popup")->events_named("locale-changed").size(), 1u);
  // No window has this label, so there is nobody to deliver to.
  EXPECT_FALSE(shell.emit_to("settings", "x", "null"));
}

TEST(MemoryShell, ShortcutsHeldElsewhereFailAndOnlyRegisteredOnesArrive) {
  MemoryShell shell;
  std::vector<ShortcutState> delivered;
  const Shortcut screen{kShift | kCtrl, Key::Digit2};
  // The shell remembers the combination and hands it to the facility created later, so registering
  // it further down fails.
  shell.script_shortcut_owned_elsewhere(screen);  // before the facility exists
  shell.script_shortcuts_failure("no X server");
  // A failed attempt leaves no facility behind, so the next call may succeed; once one exists, a
  // further call is refused.
  EXPECT_FALSE(shell.add_global_shortcuts([](const Shortcut&, ShortcutState) {}));
  shell.script_shortcuts_failure(std::nullopt);
  auto facility =
      shell.add_global_shortcuts([&](const Shortcut&, ShortcutState s) { delivered.push_back(s); });
  ASSERT_TRUE(facility);

  const Shortcut copy{kShift | kCtrl, Key::Digit1};
  const Shortcut escape{0, Key::Escape};
  shell.memory_shortcuts()->script_owned_elsewhere(copy);
  auto refused = (*facility)->register_shortcut(copy);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the combination is held by another program");
  EXPECT_FALSE((*facility)->register_shortcut(screen));
  EXPECT_FALSE(shell.add_global_shortcuts([](const Shortcut&, ShortcutState) {}));

  // Not registered yet, so the press is not delivered; after registration the same key yields one
  // press and one release.
  shell.memory_shortcuts()->press(escape);
  EXPECT_TRUE(delivered.empty());
  ASSERT_TRUE((*facility)->register_shortcut(escape));
  shell.memory_shortcuts()->press(escape);
  shell.memory_shortcuts()->release(escape);
  EXPECT_EQ(delivered, (std::vector<ShortcutState>{ShortcutState::Pressed, ShortcutState::Released}));
}

}  // namespace
}  // namespace sv::platform::memory
