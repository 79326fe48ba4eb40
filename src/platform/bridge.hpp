#pragma once
// The command bridge between the pages and the native side, as both back
// ends share it: an invocation (command name, JSON arguments, the invoking
// window's label), its one reply, and channels that carry JSON texts to the
// page in order.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"

namespace sv::platform {

// A channel the page passed as an argument (for instance `onEvent`).
class Channel {
 public:
  virtual ~Channel() = default;
  // Posts one JSON text; messages arrive in the order they were sent.
  // Fails when the page or its window is gone.
  virtual Status send(std::string json_text) = 0;
};

// Answers one invocation exactly once. A responder destroyed without an
// answer answers with an error itself, so the page is never left waiting.
// Thread-safe; the first answer wins and later ones are ignored.
class Responder {
 public:
  // ok: true for a value, false for an error; json: the value or error as
  // JSON text.
  using Sink = std::function<void(bool ok, std::string json)>;

  Responder() = default;
  explicit Responder(Sink sink);
  Responder(Responder&&) noexcept = default;
  Responder& operator=(Responder&&) noexcept;
  ~Responder();

  void resolve(std::string json_value);
  void resolve(const Json& value);
  void resolve_null();
  // The error value as JSON text (a JSON string or an object).
  void reject(std::string json_error);
  void reject(const Json& error);
  // A plain message text, sent as a JSON string.
  void reject_text(std::string_view message);

  bool answered() const;
  explicit operator bool() const { return static_cast<bool>(state_); }

 private:
  struct State {
    Sink sink;
    std::atomic<bool> done{false};
  };
  void answer(bool ok, std::string json);
  std::shared_ptr<State> state_;
};

// Text of the error a responder sends when dropped unanswered.
inline constexpr std::string_view kDroppedReply = "the command ended without a reply";

// One invocation from a page.
struct Invocation {
  std::string command;
  Json args = Json::object();  // the page's argument object
  std::string window;          // label of the invoking window, from the web view
  Responder reply;
  // Turns a channel argument (the value the page's bridge put in place of a
  // channel object) into a channel; fails on anything else.
  std::function<Result<std::shared_ptr<Channel>>(const Json& value)> open_channel;
};

// The command handler the application registers. Returns false when it does
// not know the command; the shell then answers with its own error.
using CommandHandler = std::function<bool(Invocation& invocation)>;

// The id of a channel argument ({"__sv_channel": <id>}, what the page's
// bridge puts in place of a channel object).
Result<uint64_t> channel_argument_id(const Json& value);

// The shell's invalid-argument error, naming the key and the command.
std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view detail);
// The shell's error for a command it does not know.
std::string unknown_command_error(std::string_view command);

}  // namespace sv::platform
