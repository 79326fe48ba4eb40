/*
 * Builds the text of a script that defines `window.__SV__` in a page. Calls out of the page go
 * through `invoke`, which posts JSON text and settles its promise from the JSON reply; `listen`,
 * `emit` and `startDragging` are built on it. The other direction enters through `_event` and
 * `_channel`, which find their handlers in the maps of listeners and channels held in the script's
 * closure. A page that already has the bridge keeps it, as the body returns at once.
 */
#include "platform/linux/bridge_script.hpp"

#include "base/json.hpp"

namespace sv::platform::linux_desktop {
namespace {

// Invocations travel as JSON text, so a Channel turns into its toJSON form
// on the way; replies come back as the text of {"ok", "value" | "error"}.
constexpr std::string_view kBody = R"JS(
  if (window.__SV__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.sv;
  const settle = (text) => {
    let reply;
    try {
      reply = JSON.parse(text);
    } catch (e) {
      throw "the native side sent an unreadable reply";
    }
    if (reply.ok) return reply.value;
    throw reply.error;
  };
  const invoke = (cmd, args) => {
    if (!handler) return Promise.reject("the bridge is not available on this page");
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("the arguments of " + cmd + " cannot be sent");
    }
    const sent = handler.postMessage(message).then(settle);
    // A channel lives as long as the invocation that carries it (the native
    // side posts all of a channel's messages before that reply), so a long
    // session does not keep every run's handler.
    const carried = [];
    if (args && typeof args === "object") {
      for (const value of Object.values(args)) if (value instanceof Channel) carried.push(value.id);
    }
    if (carried.length > 0) {
      const release = () => carried.forEach((id) => channels.delete(id));
      sent.then(release, release);
    }
    return sent;
  };
  const channels = new Map();
  let nextChannel = 1;
  class Channel {
    constructor() {
      Object.defineProperty(this, "id", { value: nextChannel++, enumerable: true });
      this.onmessage = () => {};
      channels.set(this.id, this);
    }
    toJSON() {
      return { __sv_channel: this.id };
    }
  }
  const listeners = new Map();
  // Events sent before the page first listened for them (a link that
  // started the program is acted on while the page is still loading): kept
  // for the first listener of their name, a bounded few.
  const early = [];
  const heard = new Set();
  const listen = (event, handler) =>
    invoke("sv|listen", { event: String(event) }).then(() => {
      const name = String(event);
      const entry = { handler };
      let set = listeners.get(name);
      if (!set) {
        set = new Set();
        listeners.set(name, set);
      }
      set.add(entry);
      heard.add(name);
      for (let i = 0; i < early.length; ) {
        if (early[i].name !== name) {
          i++;
          continue;
        }
        const { payload } = early.splice(i, 1)[0];
        try {
          handler(payload);
        } catch (e) {
          report(e);
        }
      }
      return () => {
        if (set.delete(entry)) invoke("sv|unlisten", { event: String(event) }).catch(() => {});
      };
    });
  const report = (e) => setTimeout(() => { throw e; });
  const bridge = {
    label,
    platform,
    invoke,
    Channel,
    listen,
    emit(event, payload) {
      return invoke("sv|emit", { event: String(event), payload: payload === undefined ? null : payload });
    },
    emitTo(target, event, payload) {
      return invoke("sv|emit_to", {
        target: String(target),
        event: String(event),
        payload: payload === undefined ? null : payload,
      });
    },
    startDragging() {
      invoke("sv|start_dragging").catch(() => {});
    },
    _event(name, payload) {
      const set = listeners.get(name);
      if (!set) {
        if (!heard.has(name) && early.length < 32) early.push({ name, payload });
        return;
      }
      for (const entry of [...set]) {
        try {
          entry.handler(payload);
        } catch (e) {
          report(e);
        }
      }
    },
    _composited(on) {
      // Without a compositor the window cannot be see-through: the page
      // draws its card edge to edge, without margin or shadow.
      document.documentElement.toggleAttribute("data-opaque", !on);
    },
    _channel(id, message) {
      const channel = channels.get(id);
      if (!channel) return;
      try {
        channel.onmessage(message);
      } catch (e) {
        report(e);
      }
    },
  };
  Object.freeze(bridge);
  Object.defineProperty(window, "__SV__", { value: bridge, writable: false, configurable: false, enumerable: false });
)JS";

}  // namespace

// Some rules of the body matter when changing it. `listen` registers its handler only once the
// native side has replied, so events until then go to the early list, which holds 32 across all
// names and drops later ones. After a name's first listener its set stays in the map even when
// emptied, so events with nobody listening are dropped and not kept. An exception in a handler is
// thrown again from a timer, so the remaining handlers still run. A message for a channel already
// released is ignored.
std::string bridge_script(std::string_view label, std::string_view platform) {
  // The function wrapper keeps `label`, `platform` and the body's own names out of the page's
  // globals, and makes the body's early `return` legal.
  std::string script = "(() => {\n  const label = ";
  // Written as JSON, the label arrives as a quoted and escaped JavaScript string: main gives
  // `const label = "main";`. Pasted in raw, a quote in it would end the literal early.
  script += dump_compact(Json(std::string(label)));
  script += ";\n  const platform = ";
  script += dump_compact(Json(std::string(platform)));
  script += ";";
  // The body reads `label` and `platform` as soon as it builds the bridge object, so both
  // constants have to stand before it and keep exactly these names.
  script += kBody;
  // Closes the function and calls it, so the bridge is there as soon as the script has run.
  script += "})();\n";
  return script;
}

}  // namespace sv::platform::linux_desktop
