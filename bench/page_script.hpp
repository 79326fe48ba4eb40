#pragma once
// Runs an async script function in a view and keeps the number it returns.

#include <webkit2/webkit2.h>

namespace sv::bench {

// *out becomes the returned number, or -1 when the script fails; *pending
// counts the scripts started.
inline void run_in_page(WebKitWebView* view, const char* body, double* out, int* pending) {
  webkit_web_view_call_async_javascript_function(
      view, body, -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* target = static_cast<double*>(data);
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        *target = value ? jsc_value_to_double(value) : -1;
        if (value) g_object_unref(value);
      },
      out);
  ++*pending;
}

}  // namespace sv::bench
