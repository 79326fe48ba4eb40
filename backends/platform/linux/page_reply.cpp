/*
 * Turns a pending WebKit script message into a Responder that may be called from another thread.
 * The responder shares ownership of the reply and its context, builds the envelope where it is
 * called, and leaves the WebKit calls to the loop's ordered queue. The loop is held by plain
 * pointer and has to outlive each responder.
 */
#include "platform/linux/page_reply.hpp"

#include <webkit2/webkit2.h>

#include <memory>

#include "base/text.hpp"
#include "platform/bridge_message.hpp"

namespace sv::platform::linux_desktop {
namespace {

// A reply that WebKit holds open until we answer; released on the loop
// thread whichever thread drops the last reference.
struct OpenReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
};

std::shared_ptr<OpenReply> hold_reply(GtkLoop* loop, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto* open = new OpenReply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(context))};
  return std::shared_ptr<OpenReply>(open, [loop](OpenReply* p) {
    // Captures the bare pointer, so the posted release owns the record and can run after the
    // shared pointer is gone.
    auto release = [p] {
      webkit_script_message_reply_unref(p->reply);
      g_object_unref(p->context);
      delete p;
    };
    if (loop->is_loop_thread())
      release();
    else
      loop->post(release);
  });
}

}  // namespace

std::string valid_text(std::string text) {
  if (text::is_valid_utf8(text)) return text;
  return text::sanitize_utf8(text);
}

Responder page_responder(GtkLoop& loop, WebKitScriptMessageReply* reply, JSCContext* context) {
  auto open = hold_reply(&loop, reply, context);
  GtkLoop* l = &loop;
  return Responder([l, open](bool ok, std::string json) {
    std::string envelope = valid_text(reply_envelope(ok, json));
    // The queued step holds its own share of the reply, so the reply stays open even if the
    // responder is destroyed before the step runs.
    l->run_in_order([open, envelope = std::move(envelope)] {
      JSCValue* value = jsc_value_new_string(open->context, envelope.c_str());
      webkit_script_message_reply_return_value(open->reply, value);
      g_object_unref(value);
    });
  });
}

}  // namespace sv::platform::linux_desktop
