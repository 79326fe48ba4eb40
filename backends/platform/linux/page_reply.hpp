#pragma once
// The answer to one bridge message, through WebKit's reply channel: the
// reply stays open until we answer and is released on the loop thread.

#include <string>

#include "platform/bridge.hpp"
#include "platform/linux/gtk_loop.hpp"

typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;

namespace sv::platform::linux_desktop {

// A responder that settles the page's promise with the reply envelope. The
// answer keeps its place in the loop's queue, so it never overtakes the
// channel messages sent before it; with nothing queued, a reply given on the
// loop thread goes out at once.
Responder page_responder(GtkLoop& loop, WebKitScriptMessageReply* reply, JSCContext* context);

// `text` itself when it is valid UTF-8, else with the bad bytes replaced:
// WebKit takes only valid strings.
std::string valid_text(std::string text);

}  // namespace sv::platform::linux_desktop
