#pragma once
// The floor under the bridge: a bare WebKit view with the program's view
// settings and a script message handler "sv" that replies at once with a
// reply of the bridge's shape, and the round-trip loop both benchmarks run.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace sv::bench {

constexpr char kBarePage[] = "<!doctype html><html><body><div id='app'></div></body></html>";

// A page's function that invokes get_locale through the bare handler, as the
// bridge's invoke does (JSON text out, the reply envelope unwrapped).
constexpr char kBareInvoke[] =
    "(() => { const h = window.webkit.messageHandlers.sv;"
    "  return () => h.postMessage(JSON.stringify({cmd: 'get_locale', args: {}})).then((t) => {"
    "    const r = JSON.parse(t); if (!r.ok) throw r.error; return r.value; }); })()";

// The program's bridge.
constexpr char kBridgeInvoke[] = "(() => () => __SV__.invoke(window.benchOp || 'get_locale'))()";

// A script body that makes `count` round trips one after another through
// `invoke` and returns their time in ms, as a text.
inline std::string round_trip_series(const char* invoke, int count) {
  return std::string("const call = ") + invoke + "; const t0 = performance.now(); for (let i = 0; i < " +
         std::to_string(count) + "; i++) await call(); return String(performance.now() - t0);";
}

inline gboolean reply_at_once(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), R"({"ok":true,"value":"vi"})");
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

// A hidden window holding a bare view that loads kBarePage, or `uri` when
// given; *loaded (which must live as long as the view) becomes true once it
// has. `related` (may be null) is a view whose web process it shares;
// `context` the web context of an unrelated one (null: the default).
inline WebKitWebView* create_bare_view(WebKitSettings* settings, WebKitWebView* related,
                                       WebKitWebContext* context, bool* loaded, const char* uri = nullptr) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "sv", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::sv", G_CALLBACK(reply_at_once), nullptr);
  auto* view =
      WEBKIT_WEB_VIEW(related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                             settings, "user-content-manager", content, nullptr)
                              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                             context ? context : webkit_web_context_get_default(), "settings",
                                             settings, "user-content-manager", content, nullptr));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_realize(window);
  g_signal_connect(view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
                   }),
                   loaded);
  if (uri)
    webkit_web_view_load_uri(view, uri);
  else
    webkit_web_view_load_html(view, kBarePage, "sv-bench://ui/");
  return view;
}

}  // namespace sv::bench
