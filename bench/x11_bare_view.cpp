// The floor under the bridge: a bare WebKit view with the program's view
// settings and a handler that replies at once with a reply of the same
// shape (bare_view.hpp). Prints the time of 1000 round trips one after
// another, per run, and their median. Run inside the desktop wrapper:
//
//   tests/with-desktop -- build/release/bench/bench_x11_bare_view [runs]
//
// Switches that move it toward the program, one at a time:
//   SV_BARE_VIEWS=3     three related views in one web process, each with
//                       the bare page; the first is measured
//   SV_BARE_SCHEME=1    the page from a scheme registered as secure and
//                       CORS-enabled, as the program's pages are
//   SV_BARE_SHOWN=1     the measured view's window shown

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bare_view.hpp"
#include "page_script.hpp"

namespace {

bool flag(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

void serve_bare_page(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(sv::bench::kBarePage, -1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, -1, "text/html");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const int views = std::getenv("SV_BARE_VIEWS") ? std::max(1, std::atoi(std::getenv("SV_BARE_VIEWS"))) : 1;
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  gtk_init(&argc, &argv);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  WebKitWebContext* context = webkit_web_context_get_default();
  if (flag("SV_BARE_SCHEME")) {
    webkit_web_context_register_uri_scheme(context, "sv-bench", serve_bare_page, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "sv-bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "sv-bench");
  }

  std::vector<WebKitWebView*> all;
  auto loaded = std::make_unique<bool[]>(static_cast<size_t>(views));  // as long as the views
  for (int i = 0; i < views; ++i) {
    all.push_back(sv::bench::create_bare_view(settings, all.empty() ? nullptr : all.front(), context,
                                              &loaded[i],
                                              flag("SV_BARE_SCHEME") ? "sv-bench://ui/index.html" : nullptr));
    while (!loaded[i]) g_main_context_iteration(nullptr, TRUE);
  }
  WebKitWebView* view = all.front();
  if (flag("SV_BARE_SHOWN")) gtk_widget_show_all(gtk_widget_get_toplevel(GTK_WIDGET(view)));

  std::vector<double> figures;
  const std::string loop = sv::bench::round_trip_series(sv::bench::kBareInvoke, 1000);
  for (int i = 0; i < runs; ++i) {
    std::string out;
    sv::bench::run_in_page_text(view, loop.c_str(), &out);
    while (out.empty()) g_main_context_iteration(nullptr, TRUE);
    double ms = out == "error" ? -1 : std::atof(out.c_str());
    std::printf("run %d: 1000 round trips one after another %.1f ms\n", i + 1, ms);
    figures.push_back(ms);
  }
  std::sort(figures.begin(), figures.end());
  std::printf("median %.1f ms\n", figures[figures.size() / 2]);
  return 0;
}
