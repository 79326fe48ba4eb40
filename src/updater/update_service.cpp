/*
 * Connects the updater to the running application. Settings start from the built-in configuration,
 * with the application's options laid over it, and serve both the update cycle and the install.
 * The cycle runs on its own thread and shares the application's pending slot with the functions
 * that read the waiting version and install it.
 */
#include "updater/update_service.hpp"

#include "base/log.hpp"
#include "config/context.hpp"
#include "core/app.hpp"
#include "updater/update_install.hpp"

namespace sv::updater {

UpdateSettings update_settings(core::App& app) {
  const auto& built = config::builtin_context();
  const core::UpdateOptions& o = app.options().update;
  UpdateSettings s;
  // A set option wins even when it holds an empty string; only an unset one falls back to the
  // first built-in endpoint, and to an empty address when there is none.
  s.endpoint =
      o.endpoint ? *o.endpoint : (built.updater.endpoints.empty() ? "" : built.updater.endpoints.front());
  s.public_key = o.public_key ? *o.public_key : built.updater.pubkey;
  s.running_version = built.version;
  // The package waits in the user's own folder, so that it downloads also
  // while the program's folder is not the user's to write (the install then
  // says so).
  if (auto data_dir = app.shell().app_data_dir()) s.download_dir = std::move(*data_dir);
  s.first_delay =
      o.first_delay ? *o.first_delay : std::chrono::milliseconds(built.updater.first_check_delay_ms);
  s.period = o.period;
  s.manifest_timeout = o.manifest_timeout;
  s.max_manifest_bytes = o.max_manifest_bytes;
  s.max_package_bytes = o.max_package_bytes;
  s.http.connect_timeout = o.connect_timeout;
  s.http.low_speed_time = o.low_speed_time;
  // This option is a plain string, so here empty means "not set", unlike the optional endpoint and
  // key above.
  s.http.ca_file = o.ca_file.empty() ? built.updater.ca_file : o.ca_file;
  return s;
}

std::unique_ptr<UpdateCycle> make_update_cycle(core::App& app, std::function<void()> refresh_tray_menu) {
  UpdateSettings settings = update_settings(app);
  // Must come before the cycle is built: the transport takes a copy of settings.http, and settings
  // is moved away below.
  auto transport = make_https_transport(settings.http);
  return std::make_unique<UpdateCycle>(
      std::move(settings), std::move(transport), app.pending_update(),
      [&app, refresh = std::move(refresh_tray_menu)](const std::string& version) {
        (void)app.shell().emit_all("update-ready", update_status_json(version));
        if (refresh) refresh();
      });
}

void start_update_loop(core::App& app, std::function<void()> refresh_tray_menu) {
  // The thread's function shares ownership of the cycle, which therefore outlives this call. `app`
  // is held by reference only and has to outlive the thread.
  auto cycle = std::shared_ptr<UpdateCycle>(make_update_cycle(app, std::move(refresh_tray_menu)));
  auto started = app.desktop().system->spawn_thread("update", size_t{2} << 20,
                                                    [&app, cycle] { cycle->run(app.clock()); });
  // A thread that does not start is only logged; the program goes on without update checks.
  if (!started) log::line("Không khởi tạo được updater: " + started.error());
}

std::optional<std::string> pending_update_version(core::App& app) {
  auto slot = app.pending_update();
  if (!slot) return std::nullopt;
  return slot->version();
}

Status install_pending_update(core::App& app) {
  InstallHooks hooks;
  const auto& executable = app.options().update.executable;
  if (!executable.empty())
    hooks.executable = [executable]() -> Result<std::filesystem::path> { return executable; };
  // The clipboard is handed over first because a successful restart does not return. Its result is
  // ignored, so a failed handover does not stop the restart.
  hooks.restart = [&app](const std::filesystem::path& exe) {
    // X11 drops a selection with its owner: what the user copied from us
    // goes to the clipboard manager, if one runs.
    if (auto* clipboard = app.desktop().clipboard)
      (void)clipboard->save_to_manager(app.options().update.clipboard_handover);
    return app.shell().restart(exe);
  };
  auto slot = app.pending_update();
  // A null slot is allowed and ends as "no pending update".
  return updater::install_pending_update(slot.get(), update_settings(app), hooks);
}

}  // namespace sv::updater
