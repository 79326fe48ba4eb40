/*
 * Starts the application: setup gathers settings, locale, clients and history in a Startup record,
 * build_state moves them into the shared AppState, and only then are shortcuts, watcher threads
 * and links connected, since their handlers work on that state. make_shell_callbacks gives the
 * shell setup and the routes for window events and commands. A failed step under SV_TRY ends setup
 * with its error, while a folder that cannot be made or a shortcut that cannot be registered does
 * not. The callbacks and threads hold app by reference, so it must outlive them.
 */
#include "app/setup.hpp"

#include <utility>

#include "app/commands.hpp"
#include "app/deep_links.hpp"
#include "app/event_handlers.hpp"
#include "app/prefs_commands.hpp"
#include "app/tray_menu.hpp"
#include "base/log.hpp"
#include "base/text.hpp"
#include "capture/popup_state.hpp"
#include "capture/thread_stack.hpp"
#include "capture/watchers.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/main_window.hpp"
#include "core/private_files.hpp"
#include "engine/cloud_client.hpp"
#include "engine/http_client.hpp"
#include "engine/result_cache.hpp"
#include "updater/update_service.hpp"

namespace sv::app {

using core::App;
using core::AppOptions;
using core::AppState;
using core::default_prefs;
using core::ensure_private_dir;
using core::HistoryStore;
using core::open_history;
using core::Prefs;
using core::read_settings_file;
using core::Settings;
using core::show_main_window;

namespace {

// Environment names such as "vi_VN.UTF-8" or "sr@latin" carry a codeset and a
// modifier that language tags such as "vi-VN" do not.
std::string primary_language(std::string_view name) {
  // Without a separator cut is npos and the whole name stays; "vi_VN.UTF-8" gives "vi".
  auto cut = name.find_first_of("-_.@");
  return text::ascii_lower(name.substr(0, cut));
}

// What the steps before the state hand to the steps after it.
struct Startup {
  std::filesystem::path data_dir;
  Settings settings;
  // Why the settings file could not be read, if it could not; build_state passes it to
  // SettingsSaves.
  std::optional<std::string> settings_unreadable;
  std::string locale;
  // The stored preferences or the defaults; kept apart from settings because build_state moves
  // those away while the theme is still to be applied.
  Prefs working_prefs;
  std::string cloud_base_url;
  std::shared_ptr<engine::HttpClient> cloud_http;
  std::optional<std::string> device_token;
  std::unique_ptr<HistoryStore> history;
  std::shared_ptr<engine::ResultCache> cache;
  std::shared_ptr<engine::HttpClient> provider_http;
};

Status create_tray(App& app, const Startup& s) {
  auto tray = app.shell().create_tray(main_tray_spec(app, s.locale));
  if (!tray) return err(std::move(tray).error());
  return ok();
}

// An address in the options wins over the one built in.
std::string builtin_cloud_url(const App& app) {
  return app.options().builtin_cloud_url.empty() ? std::string(SV_CLOUD_BASE_URL)
                                                 : app.options().builtin_cloud_url;
}

Status create_http_client(engine::HttpClientOptions options, std::shared_ptr<engine::HttpClient>& out) {
  auto client = engine::HttpClient::create(std::move(options));
  if (!client) return err("tạo HTTP client: " + client.error());
  out = std::move(client).value();
  return ok();
}

// Its own client, so the streams of the cloud service have no whole-request
// limit while the personal providers' requests have one.
Status create_cloud_http(App& app, Startup& s) {
  const AppOptions& o = app.options();
  engine::HttpClientOptions options;
  options.connect_timeout = o.cloud_connect_timeout;
  options.keepalive = o.cloud_keepalive;
  options.idle_timeout = o.cloud_idle_timeout;
  options.ca_file = o.ca_file;
  return create_http_client(std::move(options), s.cloud_http);
}

// The personal providers' client: unlike the cloud one it bounds a whole
// request, so a stalled provider ends in an error.
Status create_provider_http(App& app, Startup& s) {
  const AppOptions& o = app.options();
  engine::HttpClientOptions options;
  options.connect_timeout = o.provider_connect_timeout;
  options.request_timeout = o.provider_request_timeout;
  options.ca_file = o.ca_file;
  return create_http_client(std::move(options), s.provider_http);
}

std::shared_ptr<engine::CloudClient> make_cloud_client(const App& app, Startup& s) {
  engine::CloudClient::Options options;
  options.base_url = s.cloud_base_url;
  options.data_dir = s.data_dir;
  options.http = s.cloud_http;
  options.credentials = app.desktop().credentials;
  // Moves the token out of the startup record, so a second call would not get it.
  options.token = std::move(s.device_token);
  options.request_timeout = app.options().cloud_request_timeout;
  return std::make_shared<engine::CloudClient>(std::move(options));
}

Status open_history_store(App& app, Startup& s) {
  auto history = open_history(s.data_dir, app.clock());
  if (!history) return err(std::move(history).error());
  s.history = std::move(history).value();
  return ok();
}

// Moves the settings, the history, the cache and the provider client out of s; afterwards only
// what was copied, such as working_prefs, may be read from it.
std::shared_ptr<AppState> build_state(App& app, Startup& s) {
  auto state = std::make_shared<AppState>(std::make_shared<capture::PopupState>(),
                                          std::make_shared<capture::BubbleState>(),
                                          std::make_shared<capture::CaptureState>());
  state->data_dir = s.data_dir;
  state->cloud_base_url = s.cloud_base_url;
  state->cloud = make_cloud_client(app, s);
  state->settings = std::move(s.settings);
  state->settings_saves = core::SettingsSaves(std::move(s.settings_unreadable));
  state->ui_locale = s.locale;
  state->provider_http = std::move(s.provider_http);
  state->history = std::move(s.history);
  state->cache = std::move(s.cache);
  // Set before the state is registered, so the watcher threads start with the user's choices and
  // not with initial values.
  state->double_copy_enabled->store(s.working_prefs.double_copy);
  apply_bubble_settings(state->bubble, s.working_prefs);
  return state;
}

Status add_shortcuts(App& app) {
  auto shortcuts = app.shell().add_global_shortcuts(
      [&app](const platform::Shortcut& shortcut, platform::ShortcutState state) {
        on_global_shortcut(app, shortcut, state);
      });
  if (!shortcuts) return err(std::move(shortcuts).error());
  app.set_shortcuts(*shortcuts);
  const std::pair<platform::Shortcut, const char*> startup_shortcuts[] = {
      {kTranslateSelectionShortcut, "⇧⌘1"},
      {kTranslateScreenShortcut, "⇧⌘2"},
  };
  for (const auto& [shortcut, label] : startup_shortcuts) {
    auto registered = (*shortcuts)->register_shortcut(shortcut);
    // Another program may hold the combination already, so a refusal is logged and the start goes
    // on without that shortcut.
    if (!registered) {
      log::line("Không đăng ký được phím tắt " + std::string(label) + ": " + registered.error());
    }
  }
  return ok();
}

Status start_watchers(App& app) {
  auto* system = app.desktop().system;
  auto clipboard = system->spawn_thread("clipboard-watch", capture::kThreadStack,
                                        [&app] { capture::clipboard_watch_loop(app); });
  if (!clipboard) return err("không tạo được luồng theo dõi clipboard: " + clipboard.error());
  auto bubble = system->spawn_thread("bubble-watch", capture::kThreadStack,
                                     [&app] { capture::bubble_watch_loop(app); });
  if (!bubble) return err("không tạo được luồng theo dõi bubble: " + bubble.error());
  return ok();
}

void connect_deep_links(App& app) {
  auto& links = app.shell().deep_links();
  // Listening starts before the launch's own links are read, so a link that arrives in between is
  // not lost.
  links.listen([&app](const std::string& payload) { on_deep_link_event(app, payload); });
  auto urls = links.current_urls();
  if (urls && !urls->empty()) handle_deep_links(app, *urls);
}

}  // namespace

// A stored value other than "vi" or "en" counts as none. Of the preferred languages only the first
// is looked at: "en-US" before "vi-VN" gives "en".
std::string pick_interface_locale(const std::optional<std::string>& stored,
                                  const std::vector<std::string>& preferred) {
  if (stored && (*stored == "vi" || *stored == "en")) return *stored;
  if (!preferred.empty() && primary_language(preferred.front()) == "vi") return "vi";
  return "en";
}

std::string cloud_base_address(const std::optional<std::string>& env_value, std::string_view builtin) {
  // A value copied with a line break or blanks around it would otherwise
  // give an address every request fails on.
  std::string_view address = builtin;
  // A blank variable counts as unset. The value " host/api// " becomes "host/api"; final slashes
  // go from the built-in address as well.
  if (env_value && !text::is_blank(*env_value)) address = text::trim(*env_value);
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address);
}

// The order is fixed by what each step needs: the data folder before anything read from it, the
// locale before the tray, and the state before whatever uses it.
Status setup(App& app) {
  auto& shell = app.shell();
  auto* system = app.desktop().system;
  Startup s;

  auto data_dir = shell.app_data_dir();
  if (!data_dir) return err(std::move(data_dir).error());
  s.data_dir = std::move(*data_dir);
  // Saves and the history report a folder that cannot be made.
  (void)ensure_private_dir(s.data_dir);

  auto loaded = read_settings_file(s.data_dir);
  s.settings = std::move(loaded.settings);
  s.settings_unreadable = std::move(loaded.unreadable);
  // Copied now because build_state moves the settings away before the main window is decided on.
  const bool onboarding_done = s.settings.onboarding_done;
  s.locale = pick_interface_locale(s.settings.ui_locale, system->preferred_ui_languages());
  SV_TRY(create_tray(app, s));

  // The slot is in place before the loop starts, and the tray exists by now, because the loop's
  // callback refreshes its menu.
  app.register_pending_update(std::make_shared<updater::PendingUpdateSlot>());
  updater::start_update_loop(app, [&app] { (void)refresh_tray_menu(app); });

  // The defaults depend on the locale, so this follows its choice.
  s.working_prefs = s.settings.prefs ? *s.settings.prefs : default_prefs(s.locale);
  s.cloud_base_url = cloud_base_address(system->env("SV_SERVER_URL"), builtin_cloud_url(app));
  SV_TRY(create_cloud_http(app, s));
  s.device_token = engine::load_device_token(app.desktop().credentials, s.data_dir);
  SV_TRY(open_history_store(app, s));
  s.cache = engine::new_result_cache();
  SV_TRY(create_provider_http(app, s));

  // From here on handlers can reach the state; the steps below start the threads and events that
  // need it.
  app.register_state(build_state(app, s));

  SV_TRY(add_shortcuts(app));
  SV_TRY(start_watchers(app));
  connect_deep_links(app);
  apply_theme(app, s.working_prefs.theme);
  // The main window is shown here only until onboarding is done; later starts skip it.
  if (!onboarding_done) show_main_window(app);
  return ok();
}

// The lambdas keep a reference to app and run later, when the shell calls them.
platform::ShellCallbacks make_shell_callbacks(App& app) {
  platform::ShellCallbacks callbacks;
  callbacks.setup = [&app] { return setup(app); };
  callbacks.window_event = [&app](platform::Window& window, platform::WindowEvent& event) {
    on_window_event(app, window, event);
  };
  callbacks.command = [&app](platform::Invocation& inv) { return command_table().dispatch(app, inv); };
  return callbacks;
}

}  // namespace sv::app
