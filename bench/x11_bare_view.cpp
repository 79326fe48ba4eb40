// The floor under the bridge: a bare WebKit view with a script message
// handler that replies at once, with the same settings as the program's views
// and a reply of the same shape. Prints the time of 1000 round trips one
// after another, per run, and their median. Run inside the desktop wrapper:
//
//   tests/with-desktop -- build/release/bench/bench_x11_bare_view [runs]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "page_script.hpp"

namespace {

constexpr char kPage[] = "<!doctype html><html><body><div id='app'></div></body></html>";
constexpr char kLoop[] =
    "const h = window.webkit.messageHandlers.sv;"
    "const t0 = performance.now();"
    "for (let i = 0; i < 1000; i++) {"
    "  const r = JSON.parse(await h.postMessage(JSON.stringify({cmd: 'get_locale', args: {}})));"
    "  if (!r.ok) throw r;"
    "}"
    "return performance.now() - t0;";

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), R"({"ok":true,"value":"vi"})");
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "sv", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::sv", G_CALLBACK(on_message), nullptr);
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_realize(window);
  bool loaded = false;
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   &loaded);
  webkit_web_view_load_html(view, kPage, "sv-bench://ui/");
  while (!loaded) g_main_context_iteration(nullptr, TRUE);

  std::vector<double> figures;
  for (int i = 0; i < runs; ++i) {
    double ms = -2;
    int pending = 0;
    sv::bench::run_in_page(view, kLoop, &ms, &pending);
    while (ms == -2) g_main_context_iteration(nullptr, TRUE);
    std::printf("run %d: 1000 round trips one after another %.1f ms\n", i + 1, ms);
    figures.push_back(ms);
  }
  std::sort(figures.begin(), figures.end());
  std::printf("median %.1f ms\n", figures[figures.size() / 2]);
  return 0;
}
