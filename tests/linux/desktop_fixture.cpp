/*
 * Gives the desktop tests one real shell with its windows and pages, plus a local web server, with
 * GTK's loop turned by the tests themselves. test_shell builds the shell on first use: gtk_loop
 * prepares WebKit and GTK, test_context supplies the embedded pages, and the callbacks record what
 * the windows do. Tests then act through run_in_page or run_command, which keep the loop turning
 * with pump_until while they wait. The records are shared under TestShell's mutex and carry over
 * from test to test until clear is called.
 */
#include "linux/desktop_fixture.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "config/context.hpp"
#include "platform/linux/engine_setup.hpp"

namespace sv::test {
namespace {

using platform::linux_desktop::GtkLoop;
using platform::linux_desktop::LinuxShell;
using platform::linux_desktop::ShellSettings;
using platform::linux_desktop::WebWindow;

struct PageFile {
  std::string path, mime, body;
};

// A page with an inline script (which the policy must block), text that
// needs the charset, and a second page of our own to navigate to.
const std::vector<PageFile>& page_files() {
  static const std::vector<PageFile> files{
      {"/index.html", "text/html; charset=utf-8",
       "<!doctype html><html><head><title>Sorvane</title><script src=\"/app.js\"></script></head>"
       "<body><p id=\"text\">Tiếng Việt có dấu</p><script>window.inlineRan = true;</script></body></html>"},
      {"/app.js", "text/javascript; charset=utf-8", "window.appLoaded = true;\n"},
      {"/other.html", "text/html; charset=utf-8", "<!doctype html><title>other</title><p>other</p>"},
  };
  return files;
}

std::vector<uint8_t> compress(const std::string& text) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  // size goes in as the capacity, Brotli's upper bound, and comes back as the bytes really
  // written; resize then cuts off the unused tail.
  size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

const config::Context& test_context() {
  static const config::Context context = [] {
    config::Context c = config::builtin_context();
    // The compressed bytes sit in a static, so they outlive this lambda and an asset that merely
    // refers to them stays valid.
    static std::vector<std::vector<uint8_t>> stored;
    c.assets.clear();
    c.script_hashes_all_pages = {"'sha256-AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA='"};
    stored.reserve(page_files().size());
    for (const auto& f : page_files()) {
      stored.push_back(compress(f.body));
      c.assets.push_back(config::EmbeddedAsset{f.path, f.mime, stored.back(), f.body.size()});
    }
    return c;
  }();
  return context;
}

// The commands the test pages invoke.
bool test_command(TestShell& t, platform::Invocation& inv) {
  {
    // The lock covers the record alone and is gone before a reply is sent, so code run by the
    // reply can take the same mutex.
    std::lock_guard lock(t.mu);
    t.invocations.emplace_back(inv.window, inv.command);
  }
  if (inv.command == "echo") {
    inv.reply.resolve(inv.args);
  } else if (inv.command == "label") {
    inv.reply.resolve(Json(inv.window));
  } else if (inv.command == "fail") {
    inv.reply.reject(Json{{"code", "network"}, {"message", "no route"}});
  } else if (inv.command == "drop") {
    // The reply goes out of scope unanswered.
  } else if (inv.command == "stream") {
    // A channel that can't be opened is answered with the error and still counts as handled, hence
    // true; false is kept for unknown command names.
    auto channel = inv.open_channel(inv.args.value("onEvent", Json()));
    if (!channel) {
      inv.reply.reject_text(channel.error());
      return true;
    }
    int count = inv.args.value("count", 0);
    // The closure holds its own channel and reply, since a detached thread can outlive this call
    // and inv with it. With count 3 the page gets n = 0, 1 and 2, then "done".
    auto send_all = [channel = *channel, count, reply = std::move(inv.reply)]() mutable {
      for (int i = 0; i < count; ++i) (void)channel->send(dump_compact(Json{{"n", i}}));
      reply.resolve(Json("done"));
    };
    // Sent from another thread, as the run time does, or here on the loop
    // thread, as a synchronous command does; the reply comes last.
    if (inv.args.value("here", false))
      send_all();
    else
      std::thread(std::move(send_all)).detach();
  } else {
    return false;
  }
  return true;
}

}  // namespace

// GTK starts on first use only: other tests of this program run child
// processes that must not talk to a display or a session bus.
GtkLoop& gtk_loop() {
  // The loop is never deleted, so it is not torn down among the statics at exit. The engine
  // environment has to be in place before GTK and WebKit start.
  static GtkLoop* loop = [] {
    // WebKit set up as the program sets it up (the sandbox, the render node).
    platform::linux_desktop::use_engine_environment();
    if (!gtk_init_check(nullptr, nullptr)) {
      ADD_FAILURE() << "the desktop tests need a display (tests/with-desktop)";
      std::abort();
    }
    return new GtkLoop;
  }();
  return *loop;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The iteration below blocks until some event arrives. This 5 ms timer makes sure one does, so
  // the deadline is looked at even when nothing else happens.
  guint tick = g_timeout_add(
      5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool reached = done();
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  g_source_remove(tick);
  return reached;
}

void pump_for(std::chrono::milliseconds time) {
  auto until = std::chrono::steady_clock::now() + time;
  // The extra second keeps the deadline behind the condition, so it is the condition that ends the
  // wait.
  pump_until([&] { return std::chrono::steady_clock::now() >= until; }, time + std::chrono::seconds(1));
}

// Runs body inside an async function, so it may use await and must return its value: "return 1 +
// 1" gives {"ok":true,"value":2}. A thrown object becomes the error member, so a rejection with
// code and message keeps both, while a plain Error turns into {} because its fields are not
// enumerable. Without a return value the value member is absent.
Json run_in_page(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    std::string json;
    std::string error;
  } outcome;
  std::string wrapped = "try { return JSON.stringify({ok: true, value: await (async () => {" + body +
                        "})()}); } catch (e) { return JSON.stringify({ok: false, error: e}); }";
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          char* s = jsc_value_to_string(value);
          out->json = s ? s : "";
          g_free(s);
          g_object_unref(value);
        } else {
          out->error = error ? error->message : "no result";
          if (error) g_error_free(error);
        }
        out->done = true;
      },
      &outcome);
  if (!pump_until([&] { return outcome.done; }))
    return Json{{"ok", false}, {"error", "the page did not answer"}};
  // A failure of the call itself takes the same shape as an error thrown in the page, so callers
  // can check ok alone.
  if (!outcome.error.empty()) return Json{{"ok", false}, {"error", outcome.error}};
  auto parsed = parse_json_strict(outcome.json);
  return parsed ? *parsed : Json{{"ok", false}, {"error", "unreadable result: " + outcome.json}};
}

LoopbackPage::LoopbackPage() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one and getsockname reads it back for address().
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd_, 8) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    ADD_FAILURE() << "no loopback server";
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms limit brings the thread back to stop_; a bare accept would wait for another
      // client and hold up the destructor.
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      char buffer[4096];
      (void)::recv(client, buffer, sizeof(buffer), 0);
      ++requests_;
      // With no Content-Length the body ends where the connection closes. The allow-origin header
      // lets a page of any origin read the reply, so a fetch that fails was not refused for lack
      // of it.
      const char reply[] =
          "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nAccess-Control-Allow-Origin: *\r\n\r\n<p>away</p>";
      (void)::send(client, reply, sizeof(reply) - 1, MSG_NOSIGNAL);
      ::close(client);
    }
  });
}

LoopbackPage::~LoopbackPage() {
  // The thread uses fd_ until it ends, so the socket is closed only after the join.
  stop_ = true;
  thread_.join();
  ::close(fd_);
}

std::string LoopbackPage::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

// Returns the raw wait status of std::system: 0 is success, but an exit code of 1 shows up as 256.
int run_command(const std::string& command) {
  // Other programs talk to our display while the loop keeps answering.
  int status = -1;
  bool done = false;
  std::thread runner([&] {
    status = std::system(command.c_str());
    done = true;
  });
  pump_until([&] { return done; }, std::chrono::seconds(20));
  // The thread writes to locals by reference, so it has to end before they go out of scope.
  runner.join();
  return status;
}

WebWindow& TestShell::window(const std::string& label) {
  // The label must name an existing window, as the result is dereferenced; one that is no
  // WebWindow throws std::bad_cast.
  return dynamic_cast<WebWindow&>(*shell->window(label));
}

std::vector<std::pair<std::string, std::string>> TestShell::invocations_seen() {
  // The caller gets a copy made under the lock and can go through it while callbacks keep adding.
  std::lock_guard lock(mu);
  return invocations;
}

bool TestShell::saw(const std::string& label, platform::WindowEventKind kind) {
  std::lock_guard lock(mu);
  for (auto& [seen_label, seen_kind] : window_events)
    if (seen_label == label && seen_kind == kind) return true;
  return false;
}

void TestShell::clear() {
  // prevent_close is left as it is, so a test that sets it has to set it back.
  std::lock_guard lock(mu);
  invocations.clear();
  window_events.clear();
}

TestShell& test_shell() {
  static TestShell* shell = [] {
    // Never deleted, because the callbacks below keep this raw pointer for as long as the shell
    // lives.
    auto* t = new TestShell;
    ShellSettings settings;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    settings.runtime_dir = std::filesystem::path(runtime ? runtime : "/tmp") / "sorvane-test";
    settings.data_dir = std::filesystem::path(g_get_user_data_dir()) / "com.sorvane.app";
    settings.autostart_file =
        std::filesystem::path(g_get_user_config_dir()) / "autostart" / "sorvane.desktop";
    t->shell = std::make_unique<LinuxShell>(gtk_loop(), settings);
    platform::ShellCallbacks callbacks;
    callbacks.command = [t](platform::Invocation& inv) { return test_command(*t, inv); };
    callbacks.window_event = [t](platform::Window& window, platform::WindowEvent& event) {
      std::lock_guard lock(t->mu);
      t->window_events.emplace_back(window.label(), event.kind);
      if (event.kind == platform::WindowEventKind::CloseRequested) event.prevent_close = t->prevent_close;
    };
    auto built = t->shell->build(test_context(), callbacks);
    EXPECT_TRUE(built.ok());
    for (const char* label : {"main", "popup", "bubble"}) {
      WebKitWebView* view = t->window(label).view();
      pump_until([&] {
        // A view that has not begun to load also reports that it isn't loading, so the address is
        // checked too.
        return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) &&
               std::string(webkit_web_view_get_uri(view)).find("index.html") != std::string::npos;
      });
    }
    return t;
  }();
  return *shell;
}

}  // namespace sv::test
