/*
 * Delivers the outcome of an invocation through its sink and builds the bridge's error texts. The
 * resolve and reject forms all end in answer(), as does the destructor with its dropped-reply
 * text. The shared state holds the sink and the done flag; moving a responder hands that state on,
 * so the one moved from stays silent.
 */
#include "platform/bridge.hpp"

#include <utility>

namespace sv::platform {

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The invocation being replaced must not be left waiting.
    Responder dropped(std::move(*this));
    // `dropped` is destroyed after this assignment, so the old invocation gets its error once the
    // new state is in place.
    state_ = std::move(other.state_);
  }
  return *this;
}

Responder::~Responder() {
  if (state_ && !state_->done.load()) answer(false, dump_compact(Json(std::string(kDroppedReply))));
}

void Responder::resolve(std::string json_value) { answer(true, std::move(json_value)); }
void Responder::resolve(const Json& value) { answer(true, dump_compact(value)); }
void Responder::resolve_null() { answer(true, "null"); }
void Responder::reject(std::string json_error) { answer(false, std::move(json_error)); }
void Responder::reject(const Json& error) { answer(false, dump_compact(error)); }
void Responder::reject_text(std::string_view message) {
  answer(false, dump_compact(Json(std::string(message))));
}

bool Responder::answered() const { return state_ && state_->done.load(); }

void Responder::answer(bool ok, std::string json) {
  // One atomic exchange both tests and claims the answer: of two racing threads only one sees
  // false and reaches the sink.
  if (!state_ || state_->done.exchange(true)) return;
  if (state_->sink) state_->sink(ok, std::move(json));
}

Result<uint64_t> channel_argument_id(const Json& value) {
  // An object with further keys is refused, so ordinary data is not taken for a channel.
  if (!value.is_object() || value.size() != 1) return err("expected a channel");
  auto id = value.find("__sv_channel");
  if (id == value.end()) return err("expected a channel");
  auto number = json_to_unsigned(*id, UINT64_MAX);
  if (!number) return err("expected a channel");
  return *number;
}

std::string invalid_argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  std::string out = "invalid argument `";
  out += key;
  out += "` of command `";
  out += command;
  out += "`: ";
  out += detail;
  return out;
}

std::string unknown_command_error(std::string_view command) {
  std::string out = "unknown command `";
  out += command;
  out += '`';
  return out;
}

}  // namespace sv::platform
