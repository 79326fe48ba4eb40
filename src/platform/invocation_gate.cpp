/*
 * Takes a page's message from JSON text to exactly one route: a refusal, one of the bridge's own
 * operations, or the application's command handler. Text is parsed first and then joins the path
 * of ready-made commands, so both pass the same permission check. The answer travels in the
 * Responder, which moves into the Invocation when the handler takes over.
 */
#include "platform/invocation_gate.hpp"

#include "platform/bridge_message.hpp"

namespace sv::platform {

void InvocationGate::invoke_text(std::string_view text, const PageSource& source, Responder reply,
                                 ChannelOpener open_channel, const WindowOperations& window) const {
  auto message = parse_bridge_message(text);
  if (!message) {
    reply.reject_text(message.error());
    return;
  }
  invoke(std::move(message->cmd), std::move(message->args), source, std::move(reply), std::move(open_channel),
         window);
}

void InvocationGate::invoke(std::string command, Json args, const PageSource& source, Responder reply,
                            ChannelOpener open_channel, const WindowOperations& window) const {
  // The check comes before the split below, so the bridge's own operations need permission just as
  // application commands do.
  if (auto allowed = config::check_invocation(command, source.window, source.origin); !allowed) {
    reply.reject_text(allowed.error());
    return;
  }
  if (config::is_bridge_operation(command)) {
    run_bridge_operation(command, args, reply, window);
    return;
  }

  Invocation invocation;
  invocation.command = std::move(command);
  invocation.args = std::move(args);
  invocation.window = source.window;
  invocation.reply = std::move(reply);
  invocation.open_channel = std::move(open_channel);
  // The command now sits in the invocation that the handler receives, so the two error answers use
  // a copy of the name.
  std::string name = invocation.command;
  bool handled = false;
  try {
    // Without a handler this stays false, and the page gets the unknown-command answer.
    handled = command_ && command_(invocation);
  } catch (...) {
    invocation.reply.reject_text("the command " + name + " failed");
    return;
  }
  if (!handled) invocation.reply.reject_text(unknown_command_error(name));
}

// {event, payload} to every window, or {target, event, payload} to one.
void InvocationGate::emit_from_page(const std::string& op, const Json& args, Responder& reply) const {
  // On a missing, non-string or empty value this rejects the reply itself, so callers just return
  // on nullopt and must not answer again.
  auto text_argument = [&](const char* key) -> std::optional<std::string> {
    auto value = args.find(key);
    if (value == args.end() || !value->is_string() || value->get<std::string>().empty()) {
      reply.reject_text(invalid_argument_error(op, key, "expected a text"));
      return std::nullopt;
    }
    return value->get<std::string>();
  };
  std::optional<std::string> target;
  if (op == "sv|emit_to") {
    target = text_argument("target");
    if (!target) return;
  }
  auto event = text_argument("event");
  if (!event) return;
  auto payload = args.find("payload");
  // A missing payload is sent as the JSON text null, the same as an explicit null.
  std::string payload_json = payload == args.end() ? "null" : dump_compact(*payload);
  Status sent = emit_ ? emit_(target, *event, payload_json) : err("events cannot be sent from this page");
  if (sent)
    reply.resolve_null();
  else
    reply.reject_text(op + ": " + sent.error());
}

void InvocationGate::run_bridge_operation(const std::string& op, const Json& args, Responder& reply,
                                          const WindowOperations& window) const {
  if (op == "sv|app_version") {
    reply.resolve(Json(app_version_));
  } else if (op == "sv|listen" || op == "sv|unlisten") {
    auto event = args.find("event");
    if (event == args.end() || !event->is_string()) {
      reply.reject_text(invalid_argument_error(op, "event", "expected a string"));
      return;
    }
    reply.resolve_null();  // the page keeps its own listeners
  } else if (op == "sv|emit" || op == "sv|emit_to") {
    emit_from_page(op, args, reply);
  } else if (op == "sv|start_dragging") {
    // A window without this function still gets a resolved reply.
    if (window.start_dragging) window.start_dragging();
    reply.resolve_null();
  } else if (op == "sv|toggle_maximize") {
    if (window.toggle_maximize) window.toggle_maximize();
    reply.resolve_null();
  } else {
    reply.reject_text(unknown_command_error(op));
  }
}

}  // namespace sv::platform
