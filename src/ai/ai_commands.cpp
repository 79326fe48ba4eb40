#include "ai/ai_commands.hpp"

#include <mutex>
#include <string>

#include "ai/ai_run.hpp"
#include "base/text.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"
#include "engine/ai_request.hpp"
#include "engine/api_key_store.hpp"
#include "engine/prompts.hpp"
#include "engine/provider_request.hpp"
#include "engine/result_cache.hpp"

namespace sv::ai {

using core::App;
using core::AppState;
using core::arg_ok;
using core::Args;
using core::CommandTable;

namespace {

using engine::Provider;

constexpr Provider kProviders[] = {Provider::OpenAi, Provider::Gemini, Provider::Anthropic};

Result<engine::AiSettings> read_ai_arg(const platform::Invocation& inv) {
  Args args(inv);
  auto value = args.value("ai");
  if (!value) return err(value.error());
  auto ai = engine::decode_ai_settings(**value);
  if (!ai) return err(args.error("ai", ai.error()));
  return std::move(*ai);
}

asio::awaitable<void> get_ai_settings(App& app, platform::Invocation inv) {
  const engine::AiSettings ai = app.state().settings_copy().ai;
  bool saved[3] = {};
  for (size_t i = 0; i < 3; ++i) {
    saved[i] = engine::load_api_key(*app.desktop().credentials, kProviders[i]).has_value();
  }
  inv.reply.resolve(ai_settings_view(ai, saved));
  co_return;
}

void set_ai_settings(App& app, platform::Invocation& inv) {
  auto ai = read_ai_arg(inv);
  if (!arg_ok(inv, ai)) return;
  AppState& state = app.state();
  std::lock_guard settings_lock(state.settings_mu);
  state.settings.ai = std::move(*ai);
  auto saved = state.save_settings_locked(core::kAiMember);
  // Cached answers came from the settings just replaced, which are in force
  // now whether or not they reached the file (settings lock, then cache
  // lock: the one nesting the program allows).
  {
    std::lock_guard cache_lock(state.cache_mu);
    state.cache->clear();
  }
  if (!saved) return inv.reply.reject_text(saved.error());
  inv.reply.resolve_null();
}

void set_api_key(App& app, platform::Invocation& inv) {
  Args args(inv);
  auto word = args.string("provider");
  if (!arg_ok(inv, word)) return;
  auto provider = engine::parse_provider(*word);
  if (!provider) {
    return inv.reply.reject_text(args.error(
        "provider", "unknown variant `" + *word + "`, expected `openai`, `gemini` or `anthropic`"));
  }
  auto key = args.string("key");
  if (!arg_ok(inv, key)) return;
  auto& store = *app.desktop().credentials;
  std::string_view trimmed = text::trim(*key);
  if (!trimmed.empty()) {
    auto stored = engine::store_api_key(store, *provider, trimmed);
    if (!stored) return inv.reply.reject_text(stored.error().message);
  } else {
    auto removed = engine::delete_api_key(store, *provider);
    if (!removed && removed.error().kind != engine::KeyStoreError::Kind::NoEntry) {
      return inv.reply.reject_text(removed.error().message);
    }
  }
  inv.reply.resolve_null();
}

asio::awaitable<void> test_api_key(App& app, platform::Invocation inv) {
  auto ai = read_ai_arg(inv);
  if (!arg_ok(inv, ai)) co_return;
  auto config = engine::load_provider_config(*app.desktop().credentials, *ai);
  if (!config) co_return inv.reply.reject(engine::error_to_json(config.error()));
  engine::PromptRequest request{"Hello", "vi", "en", std::nullopt};
  auto prompts = engine::build_system_prompt(engine::Task::Translate, request);
  std::string text;
  auto read = co_await engine::stream_provider_answer(*app.state().provider_http, *config, prompts,
                                                      {app.options().anthropic_retry_delay},
                                                      [&](const std::string& piece) { text += piece; });
  if (!read) co_return inv.reply.reject(engine::error_to_json(read.error()));
  inv.reply.resolve(Json(text));
}

}  // namespace

Json ai_settings_view(const engine::AiSettings& ai, const bool (&saved)[3]) {
  Json view = engine::encode_ai_settings(ai);
  Json keys = Json::array();
  Json defaults = Json::object();
  for (size_t i = 0; i < 3; ++i) {
    if (saved[i]) keys.push_back(engine::provider_word(kProviders[i]));
    defaults[std::string(engine::provider_word(kProviders[i]))] = engine::default_model(kProviders[i]);
  }
  view["saved_keys"] = std::move(keys);
  view["default_models"] = std::move(defaults);
  return view;
}

void register_ai_commands(CommandTable& table) {
  table.add_async("ai_run", ai_run);
  table.add_sync("ai_cancel", ai_cancel);
  table.add_async("get_ai_settings", get_ai_settings);
  table.add_sync("set_ai_settings", set_ai_settings);
  table.add_sync("set_api_key", set_api_key);
  table.add_async("test_api_key", test_api_key);
}

}  // namespace sv::ai
