// The memory floor under the program: its three windows with their views,
// as the program makes them, and nothing else. The same environment for
// WebKit, Mesa and GDK and the same sandbox (engine_setup), the same view
// settings, related views in one web process, each window configured from the program's own window table and
// left hidden; each view loads an empty page from a scheme registered as
// the program's is (secure, CORS-enabled). No bridge, no tray, no
// services. bench/peer_compare.py runs it in turns with the program:
//
//   tests/with-desktop -- build/release/bench/bench_x11_floor_views READY_FILE
//
// READY_FILE is created once the three pages have loaded; the program then
// idles until it is stopped. SV_FLOOR_SCRIPT=1: each page runs one line of
// script too.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bare_view.hpp"
#include "config/context.hpp"
#include "platform/linux/engine_setup.hpp"
#include "platform/linux/window_settings.hpp"

namespace {

// With SV_FLOOR_SCRIPT=1 each page also runs one line of script, so the
// floor includes what any page with a script costs.
constexpr char kScriptPage[] =
    "<!doctype html><html><body><div id='app'></div>"
    "<script>document.getElementById('app').textContent = 'ready';</script></body></html>";

void serve_bare_page(WebKitURISchemeRequest* request, gpointer) {
  const char* v = std::getenv("SV_FLOOR_SCRIPT");
  const char* page = v && std::strcmp(v, "1") == 0 ? kScriptPage : sv::bench::kBarePage;
  GInputStream* stream = g_memory_input_stream_new_from_data(page, -1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  namespace desk = sv::platform::linux_desktop;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s READY_FILE\n", argv[0]);
    return 2;
  }
  desk::use_engine_environment();
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_get_default();
  desk::configure_web_context(context);
  webkit_web_context_register_uri_scheme(context, "sv-floor", serve_bare_page, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "sv-floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "sv-floor");
  WebKitSettings* settings = desk::new_web_settings();

  int loaded = 0;
  WebKitWebView* first = nullptr;
  for (const sv::config::WindowConfig& config : sv::config::builtin_context().windows) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* view =
        WEBKIT_WEB_VIEW(first ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", first, "settings",
                                             settings, "user-content-manager", content, nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings",
                                             settings, "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (!first) first = view;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    desk::apply_window_config(window, view, config);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(data);
                     }),
                     &loaded);
    webkit_web_view_load_uri(view, "sv-floor://ui/index.html");
  }
  while (loaded < 3) g_main_context_iteration(nullptr, TRUE);
  if (FILE* ready = std::fopen(argv[1], "w")) std::fclose(ready);
  for (;;) g_main_context_iteration(nullptr, TRUE);
}
