#pragma once
// The one way a page's message reaches the application, for both shells:
// who may invoke what (config/permissions, from the window and the page's
// origin as the shell knows them, never from the message), the bridge's own
// operations, and the answers the shell gives itself: a refusal, an unknown
// command, a handler that threw.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "config/permissions.hpp"
#include "platform/bridge.hpp"

namespace sv::platform {

// Where a message came from: the window whose view it arrived on and the
// address of the page showing there.
struct PageSource {
  std::string window;
  config::PageOrigin origin = config::PageOrigin::Foreign;
};

// The bridge operations that act on the invoking window.
struct WindowOperations {
  std::function<void()> start_dragging;
  std::function<void()> toggle_maximize;
};

using ChannelOpener = std::function<Result<std::shared_ptr<Channel>>(const Json& value)>;

// A page's event to every window (no target) or to the window labelled
// `target`, with its payload as JSON text.
using PageEmitter = std::function<Status(const std::optional<std::string>& target, std::string_view event,
                                         std::string_view payload_json)>;

class InvocationGate {
 public:
  InvocationGate() = default;
  InvocationGate(std::string app_version, CommandHandler command, PageEmitter emit = nullptr)
      : app_version_(std::move(app_version)), command_(std::move(command)), emit_(std::move(emit)) {}

  // A text a page posted ({"cmd", "args"}); an unreadable one is answered
  // with why.
  void invoke_text(std::string_view text, const PageSource& source, Responder reply,
                   ChannelOpener open_channel, const WindowOperations& window) const;
  // A command and its arguments, answered exactly once.
  void invoke(std::string command, Json args, const PageSource& source, Responder reply,
              ChannelOpener open_channel, const WindowOperations& window) const;

 private:
  void run_bridge_operation(const std::string& op, const Json& args, Responder& reply,
                            const WindowOperations& window) const;
  void emit_from_page(const std::string& op, const Json& args, Responder& reply) const;

  std::string app_version_;
  CommandHandler command_;
  PageEmitter emit_;
};

}  // namespace sv::platform
