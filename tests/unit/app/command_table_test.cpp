// The program's command table against the front end: every command that
// frontend/src/bridge.ts declares is in the native table, runs the way the
// table below says and reads the argument keys the page sends.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.hpp"
#include "platform/bridge.hpp"
#include "support/app_harness.hpp"

namespace sv::app {

using core::CommandTable;
using core::RunMode;
namespace {

using enum RunMode;

struct Expected {
  std::string_view name;
  std::vector<std::string_view> keys;
  RunMode mode;
};

// The whole command set: argument keys and how each command runs.
const Expected kTable[] = {
    {"get_locale", {}, Sync},
    {"set_locale", {"locale"}, Sync},
    {"list_languages", {}, Sync},
    {"get_prefs", {}, Sync},
    {"set_prefs", {"prefs"}, Sync},
    {"get_onboarding_done", {}, Sync},
    {"set_onboarding_done", {"done"}, Sync},
    {"get_show_in_dock", {}, Sync},
    {"set_show_in_dock", {"show"}, Sync},
    {"get_permissions", {}, Sync},
    {"request_permission", {"permission"}, Sync},
    {"get_autostart", {}, Sync},
    {"set_autostart", {"enabled"}, Sync},
    {"take_pending_link_text", {}, Sync},
    {"open_link", {"page"}, Sync},
    {"update_status", {}, Sync},
    {"update_install", {}, Sync},
    {"list_running_apps", {}, Sync},
    {"history_list", {"query", "limit"}, Sync},
    {"history_delete", {"id"}, Sync},
    {"history_clear", {}, Sync},
    {"history_status", {}, Sync},
    {"settings_status", {}, Sync},
    {"get_ai_settings", {}, Async},
    {"set_ai_settings", {"ai"}, Sync},
    {"set_api_key", {"provider", "key"}, Sync},
    {"test_api_key", {"ai"}, Async},
    {"ai_run", {"task", "text", "sourceLang", "targetLang", "requestId", "onEvent"}, Async},
    {"ai_cancel", {"requestId"}, Sync},
    {"warm_up", {}, Async},
    {"get_usage", {}, Async},
    {"get_device_id", {}, Async},
    {"popup_take_pending", {}, Sync},
    {"popup_present", {}, Sync},
    {"popup_hide", {}, Sync},
    {"popup_set_pinned", {"pinned"}, Sync},
    {"popup_copy", {"text"}, Sync},
    {"popup_replace", {"text"}, Async},
    {"popup_expand", {"text"}, Sync},
    {"bubble_translate", {}, Sync},
};

// Commands of the table that the native side does not have yet. Whoever
// builds one takes it off this list.
const std::set<std::string_view> kMissing = {};

const Expected* expected(std::string_view name) {
  for (const auto& e : kTable) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

std::set<std::string> key_set(const std::vector<std::string_view>& keys) {
  return {keys.begin(), keys.end()};
}

// The members of `interface Commands` in bridge.ts: each command's name and
// the keys of its argument object (none for NoArgs).
std::map<std::string, std::set<std::string>> bridge_commands() {
  std::ifstream in(SV_SOURCE_DIR "/frontend/src/bridge.ts");
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string ts = buffer.str();
  const std::string start = "export interface Commands {\n";
  size_t from = ts.find(start);
  if (from == std::string::npos) return {};
  from += start.size();
  const std::string block = "\n" + ts.substr(from, ts.find("\n}\n", from) - from);

  std::map<std::string, std::set<std::string>> out;
  static const std::regex member(R"(\n  ([a-z_]+): \[\s*)");
  static const std::regex key(R"(([A-Za-z_][A-Za-z0-9_]*)\??\s*:)");
  std::vector<std::pair<std::string, size_t>> starts;  // name, start of its tuple
  for (std::sregex_iterator it(block.begin(), block.end(), member), end; it != end; ++it) {
    starts.emplace_back((*it)[1], it->position() + it->length());
  }
  for (size_t n = 0; n < starts.size(); ++n) {
    auto& keys = out[starts[n].first];
    size_t i = starts[n].second;
    if (block[i] != '{') continue;  // NoArgs
    // The text at the argument object's own depth holds its keys.
    std::string own;
    for (int depth = 0; i < block.size(); ++i) {
      if (block[i] == '{') ++depth;
      if (block[i] == '}' && --depth == 0) break;
      if (depth == 1 && block[i] != '{') own += block[i];
    }
    for (std::sregex_iterator it(own.begin(), own.end(), key), end; it != end; ++it) keys.insert((*it)[1]);
  }
  return out;
}

TEST(CommandTable, FrontEndDeclaresTheCommandsWithTheirKeys) {
  auto bridge = bridge_commands();
  ASSERT_GT(bridge.size(), 30u) << "bridge.ts: interface Commands not read";
  for (const auto& [name, keys] : bridge) {
    const Expected* e = expected(name);
    ASSERT_NE(e, nullptr) << name << " is declared in bridge.ts but is no command of the table";
    EXPECT_EQ(keys, key_set(e->keys)) << name;
  }
}

TEST(CommandTable, EveryCommandIsNativeWithItsRunModeUnlessListedMissing) {
  const CommandTable& table = command_table();
  for (const auto& e : kTable) {
    auto mode = table.run_mode(e.name);
    if (kMissing.contains(e.name)) {
      EXPECT_FALSE(mode.has_value()) << e.name << " is native now: take it off kMissing";
    } else if (!mode) {
      ADD_FAILURE() << e.name << " is not in the native table";
    } else {
      EXPECT_EQ(*mode, e.mode) << e.name;
    }
  }
}

struct NativeKeys : ::testing::Test {
  sv::testing::AppHarness h;
  std::vector<std::shared_ptr<platform::memory::MemoryChannel>> channels;
  void SetUp() override { ASSERT_TRUE(h.start().ok()); }

  // A value of the right type for each argument key.
  Json sample(std::string_view key) {
    if (key == "onEvent") return h.shell.new_channel_arg(channels.emplace_back());
    if (key == "prefs") return h.call("get_prefs");
    if (key == "ai") return {{"mode", "cloud"}, {"provider", "openai"}, {"model", ""}, {"base_url", nullptr}};
    static const std::map<std::string_view, Json> plain = {
        {"locale", "en"},
        {"done", true},
        {"show", false},
        {"enabled", false},
        {"permission", "accessibility"},
        {"query", ""},
        {"limit", 5},
        {"id", 1},
        {"provider", "openai"},
        {"key", "sk-test"},
        {"task", "translate"},
        {"text", "Hello"},
        {"sourceLang", "en"},
        {"targetLang", "vi"},
        {"requestId", 1},
        {"pinned", false},
        {"page", "home"},
    };
    auto it = plain.find(key);
    return it == plain.end() ? Json() : it->second;
  }

  Json args_without(const Expected& e, std::string_view left_out) {
    Json args = Json::object();
    for (auto key : e.keys) {
      if (key != left_out) args[std::string(key)] = sample(key);
    }
    return args;
  }

  // The error text when the reply is an invalid-argument error; none otherwise.
  std::optional<std::string> argument_error(std::string_view command, const Json& args) {
    auto reply = h.invoke(command, args);
    if (reply.ok()) return std::nullopt;
    auto value = parse_json_strict(reply.json());
    std::string text = value.ok() && value->is_string() ? value->get<std::string>() : reply.json();
    if (text.starts_with("invalid argument `")) return text;
    return std::nullopt;
  }
};

// Each key left out in turn is the one the handler names; a synchronous
// command given every key reads none besides them.
TEST_F(NativeKeys, HandlersReadTheKeysThePageSends) {
  const CommandTable& table = command_table();
  for (const auto& e : kTable) {
    if (!table.run_mode(e.name) || e.keys.empty()) continue;
    for (auto key : e.keys) {
      EXPECT_EQ(argument_error(e.name, args_without(e, key)),
                platform::invalid_argument_error(e.name, key, "missing"))
          << e.name << " without " << key;
    }
    if (e.mode == Sync) {
      EXPECT_EQ(argument_error(e.name, args_without(e, "")), std::nullopt) << e.name;
    }
  }
}

}  // namespace
}  // namespace sv::app
