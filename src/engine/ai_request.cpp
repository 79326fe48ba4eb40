/*
 * Builds the JSON events a page receives while an AI request runs, chooses the language to answer
 * in, checks the input, and gathers what a call to the personal provider needs. The functions keep
 * no state between calls, so their results depend only on their arguments and, for the provider
 * settings, on the credential store. Failures come back as AppError values with a code and a text.
 */
#include "engine/ai_request.hpp"

#include "base/text.hpp"
#include "engine/api_key_store.hpp"
#include "engine/languages.hpp"

namespace sv::engine {

namespace {

constexpr size_t kMaxTextChars = 5000;

}  // namespace

Json started_event(const std::optional<std::string>& detected, std::string_view target) {
  Json j = Json::object();
  j["kind"] = "started";
  j["detected"] = detected ? Json(*detected) : Json(nullptr);
  j["target"] = target;
  return j;
}

Json delta_event(std::string_view text) {
  Json j = Json::object();
  j["kind"] = "delta";
  j["text"] = text;
  return j;
}

Json done_event(std::string_view model, bool cached) {
  Json j = Json::object();
  j["kind"] = "done";
  j["model"] = model;
  j["cached"] = cached;
  return j;
}

void send_event(platform::Channel& channel, const Json& event) { (void)channel.send(dump_compact(event)); }

// Languages are compared as exact strings, and with nothing detected the target stands. For
// example, detected "vi" with target "vi" gives "en", while detected "en" with target "en" gives
// "vi" under a "vi" or "en" interface.
std::string effective_target(const std::optional<std::string>& detected, const std::string& target,
                             std::string_view ui_locale) {
  if (!detected || *detected != target) return target;
  if (*detected != "en") return "en";
  return ui_locale == "en" ? "vi" : std::string(ui_locale);
}

std::optional<AppError> validate_request(std::string_view text, std::string_view source,
                                         std::string_view target) {
  if (text::is_blank(text)) return AppError{ErrorCode::EmptyText, "text is empty"};
  // The limit is inclusive: 5000 characters pass and 5001 fail.
  if (text::char_count(text) > kMaxTextChars) {
    return AppError{ErrorCode::TextTooLong,
                    "text is longer than " + std::to_string(kMaxTextChars) + " characters"};
  }
  if (!is_language_code(target)) {
    return AppError{ErrorCode::UnsupportedLanguage, "unsupported language: " + std::string(target)};
  }
  // The word "auto" skips the language check for the source only.
  if (source != "auto" && !is_language_code(source)) {
    return AppError{ErrorCode::UnsupportedLanguage, "unsupported language: " + std::string(source)};
  }
  return std::nullopt;
}

Result<ProviderConfig, AppError> load_provider_config(platform::CredentialStore& store,
                                                      const AiSettings& ai) {
  // A missing key, a blank one and an unreadable store all end in the same InvalidApiKey error,
  // because load_api_key reports none for each.
  auto key = load_api_key(store, ai.provider);
  if (!key) return err(AppError{ErrorCode::InvalidApiKey, "missing API key"});
  ProviderConfig c;
  c.model = std::string(text::trim(ai.model));
  if (c.model.empty()) c.model = std::string(default_model(ai.provider));
  c.api_key = std::move(*key);
  // A blank address leaves base_url unset; any other is copied as it was entered, untrimmed,
  // unlike the model.
  if (ai.base_url && !text::is_blank(*ai.base_url)) c.base_url = ai.base_url;
  c.provider = ai.provider;
  return c;
}

}  // namespace sv::engine
