#pragma once
// The managed application state: everything the running program shares
// between commands, tasks, threads and callbacks. Created once by setup and
// never replaced. Every mutable part has its own lock or is atomic; locks are
// never nested, except that the cache lock may be taken while the settings
// lock is held (settings first).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/history_store.hpp"
#include "core/settings.hpp"

namespace sv::capture {
struct PopupState;
struct BubbleState;
struct CaptureState;
}  // namespace sv::capture

namespace sv::engine {
class HttpClient;
class CloudClient;
class ResultCache;
class CancelSignal;
}  // namespace sv::engine

namespace sv::core {

struct AppState {
  // capture/ declares its own parts (capture/popup_state.hpp); whoever builds
  // the state makes them.
  AppState(std::shared_ptr<capture::PopupState> popup, std::shared_ptr<capture::BubbleState> bubble,
           std::shared_ptr<capture::CaptureState> capture);

  // Fixed after setup.
  std::filesystem::path data_dir;
  std::string cloud_base_url;  // trailing "/" removed
  std::shared_ptr<engine::HttpClient> provider_http;
  std::shared_ptr<engine::CloudClient> cloud;  // has its own token lock

  // The settings record, as loaded and as the commands change it. The
  // settings lock is held from a change until its file has been written.
  std::mutex settings_mu;
  Settings settings;
  // How this run's saves stand (see SettingsSaves), under the settings lock.
  SettingsSaves settings_saves;

  // The interface locale in force ("vi" or "en").
  std::mutex locale_mu;
  std::string ui_locale = "en";

  // Recent finished results.
  std::mutex cache_mu;
  std::shared_ptr<engine::ResultCache> cache;

  // Requests in flight, keyed by (window label, request id): every window
  // numbers its requests from 1.
  std::mutex running_mu;
  std::map<std::pair<std::string, uint32_t>, std::shared_ptr<engine::CancelSignal>> running;

  // The history database (it guards itself with the history lock).
  std::unique_ptr<HistoryStore> history;

  // Shared with the clipboard watcher thread.
  std::shared_ptr<std::atomic<bool>> double_copy_enabled = std::make_shared<std::atomic<bool>>(true);

  // The popup's and the bubble's parts, and what the captures share.
  capture::PopupState& popup;
  capture::BubbleState& bubble;
  capture::CaptureState& capture;

  std::atomic<bool> screen_capture_running{false};

  // Copies of the interface locale and the settings, taken under their locks.
  std::string locale_copy();
  Settings settings_copy();

  // Saves the record after a change of `changed` (SettingsMember bits); the
  // caller holds the settings lock.
  Status save_settings_locked(unsigned changed) { return settings_saves.save(data_dir, settings, changed); }

  // Changes the settings record and saves it, both under the settings lock.
  // A failed save leaves the change in memory; the next save stores it.
  template <class Change>
  Status change_settings(unsigned changed, Change&& change) {
    std::lock_guard lock(settings_mu);
    change(settings);
    return save_settings_locked(changed);
  }

 private:
  std::shared_ptr<capture::PopupState> popup_part_;
  std::shared_ptr<capture::BubbleState> bubble_part_;
  std::shared_ptr<capture::CaptureState> capture_part_;
};

}  // namespace sv::core
