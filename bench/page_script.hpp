#pragma once
// Runs an async script function in a view and keeps the text it returns.

#include <webkit2/webkit2.h>

#include <string>

namespace sv::bench {

// *out becomes the returned text, or "error" when the script fails or
// returns something else; it stays empty until the script ends.
inline void run_in_page_text(WebKitWebView* view, const char* body, std::string* out) {
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* target = static_cast<std::string*>(data);
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        char* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        *target = text ? text : "error";
        g_free(text);
        if (value) g_object_unref(value);
      },
      out);
}

}  // namespace sv::bench
