#pragma once
// The parts of one AI request that need no application state: its cancel
// signal, the events it sends on the page's channel, the language rule, the
// checks of its text and languages, and the personal provider's settings.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/result.hpp"
#include "engine/ai_settings.hpp"
#include "engine/error_codes.hpp"
#include "engine/provider_request.hpp"
#include "engine/wakeup.hpp"
#include "platform/bridge.hpp"
#include "platform/desktop.hpp"

namespace sv::engine {

// The sending side of a request's one-shot cancel signal, as `running` holds
// it. Sending it, or dropping it, fires the receiving side.
class CancelSignal {
 public:
  struct Receiver {
    std::atomic<bool> fired{false};
    Wakeup wakeup;
  };

  CancelSignal() : receiver_(std::make_shared<Receiver>()) {}
  ~CancelSignal() {
    if (!retired_) send();
  }
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  void send() {
    receiver_->fired = true;
    receiver_->wakeup.notify();
  }
  const std::shared_ptr<Receiver>& receiver() const { return receiver_; }
  // For the request itself once it has finished: dropping it then fires
  // nothing.
  void retire() { retired_ = true; }

 private:
  std::shared_ptr<Receiver> receiver_;
  bool retired_ = false;
};

// The run events, "kind" first.
Json started_event(const std::optional<std::string>& detected, std::string_view target);
Json delta_event(std::string_view text);
Json done_event(std::string_view model, bool cached);

// Posts one event; a window that is gone does not stop the request.
void send_event(platform::Channel& channel, const Json& event);

// The same-language rule: a detected source equal to the requested target
// turns the target to "en", or for English to the interface locale ("vi"
// when that is "en").
std::string effective_target(const std::optional<std::string>& detected, const std::string& target,
                             std::string_view ui_locale);

// The first failing check of a request's text and languages, if any.
std::optional<AppError> validate_request(std::string_view text, std::string_view source,
                                         std::string_view target);

// The provider, model, key and base address of the personal mode.
Result<ProviderConfig, AppError> load_provider_config(platform::CredentialStore& store, const AiSettings& ai);

}  // namespace sv::engine
