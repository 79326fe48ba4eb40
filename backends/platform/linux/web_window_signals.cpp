/*
 * Connects the GTK and WebKit signals of one window to callbacks that cast the user data back to
 * the WebWindow and call its handlers. What the view may load and the reload after a web process
 * dies are settled here, without the WebWindow. The connections hold a raw pointer and take no
 * reference, so the WebWindow has to be alive whenever one of these signals fires.
 */
#include "platform/linux/web_window_signals.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "base/log.hpp"
#include "platform/linux/page_server.hpp"
#include "platform/linux/web_window.hpp"

namespace sv::platform::linux_desktop {
namespace {

gboolean on_script_message_signal(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
  std::string text;
  // A message that is not a string goes on as empty text instead of being dropped, so the handler
  // still gets the reply object the page is waiting on.
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  static_cast<WebWindow*>(self)->on_script_message(text, reply, jsc_value_get_context(value));
  // TRUE tells WebKit that the reply is dealt with here, at once or later.
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // TRUE from a case means the decision has been made; the FALSE at the end leaves any other kind
  // to WebKit's default.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri && is_local_page(uri))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (webkit_response_policy_decision_is_mime_type_supported(response))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);  // never a download
      return TRUE;
    }
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Commit comes before finish within a load, so on_load_committed has run by the time
  // tell_compositing addresses the new page.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<WebWindow*>(self)->on_load_committed();
  if (event == WEBKIT_LOAD_FINISHED) static_cast<WebWindow*>(self)->tell_compositing();
}

void on_composited_changed(GdkScreen*, gpointer self) { static_cast<WebWindow*>(self)->tell_compositing(); }

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // A web process ended through WebKit's API was stopped on purpose; a crash or an exceeded memory
  // limit gets the reload.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return FALSE;
  log::line("Trang giao diện bị dừng bất ngờ; đang tải lại");
  webkit_web_view_reload(view);
  return TRUE;
}

gboolean on_button_event(GtkWidget*, GdkEventButton* event, gpointer self) {
  // Serves both press and release. GDK sends the extra GDK_2BUTTON_PRESS of a double click through
  // the press signal too; it differs from GDK_BUTTON_PRESS, so it arrives with pressed false.
  static_cast<WebWindow*>(self)->on_button(static_cast<int>(event->button), event->x_root, event->y_root,
                                           event->time, event->type == GDK_BUTTON_PRESS);
  return FALSE;  // the page still gets the click
}

gboolean on_key_press_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->on_key_press();
  return FALSE;  // the page still gets the key
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self) {
  // TRUE keeps the window; FALSE lets GTK go on to destroy it, which leads to on_destroyed.
  return static_cast<WebWindow*>(self)->on_delete();
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->on_focus(true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->on_focus(false);
  return FALSE;
}

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WebWindow*>(self)->on_mapped();
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer self) { static_cast<WebWindow*>(self)->on_destroyed(); }

}  // namespace

void connect_script_messages(WebKitUserContentManager* content, WebWindow* window) {
  // The part after :: must equal the name the handler is registered under, or no message arrives
  // here.
  g_signal_connect(content, "script-message-with-reply-received::sv", G_CALLBACK(on_script_message_signal),
                   window);
}

void connect_view_signals(WebKitWebView* view, WebWindow* window) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), window);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_event), window);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button_event), window);
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_press_event), window);
}

void connect_window_signals(GtkWidget* gtk_window, WebWindow* window) {
  g_signal_connect(gtk_window, "delete-event", G_CALLBACK(on_delete_event), window);
  g_signal_connect(gtk_window, "focus-in-event", G_CALLBACK(on_focus_in), window);
  g_signal_connect(gtk_window, "focus-out-event", G_CALLBACK(on_focus_out), window);
  g_signal_connect(gtk_window, "map-event", G_CALLBACK(on_map_event), window);
  g_signal_connect(gtk_window, "destroy", G_CALLBACK(on_destroy), window);
  g_signal_connect(gtk_widget_get_screen(gtk_window), "composited-changed", G_CALLBACK(on_composited_changed),
                   window);
}

}  // namespace sv::platform::linux_desktop
