// The floor under the program's idle with a focused text box: a bare WebKit
// view with the program's view settings, a page holding one <textarea> that
// fills the window, shown until it is stopped. bench/focused_idle_cpu.py
// clicks into it and counts what WebKit itself costs while nothing happens:
//
//   tests/with-desktop -- python3 bench/focused_idle_cpu.py build/release/sorvane
//
// Alone (it prints nothing; the window is titled "sv-bench-focused"):
//
//   build/release/bench/bench_x11_focused_view [width height]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace {

constexpr char kPage[] =
    "<!doctype html><html><head><style>"
    "html, body { margin: 0; height: 100%; }"
    "textarea { box-sizing: border-box; width: 100%; height: 100%; border: 0; padding: 12px; }"
    "</style></head><body><textarea></textarea></body></html>";

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 560;
  const int height = argc > 2 ? std::atoi(argv[2]) : 560;
  // As the program sets them for its own views, unless the caller did.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("GALLIUM_DRIVER", "softpipe", 0);
  gtk_init(&argc, &argv);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "sv-bench-focused");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(view, kPage, "sv-bench://ui/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
