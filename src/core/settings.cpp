/*
 * Loads and saves the settings record as JSON, keeping apart a file that cannot be read from one
 * that reads but does not decode. The first is reported in `unreadable` and left in place; the
 * second is copied aside and replaced by defaults, so later saves may overwrite it. SettingsSaves
 * takes the load's `unreadable` and from then on decides whether a save writes the run's record
 * whole or merges it into what the file holds.
 */
#include "core/settings.hpp"

#include <utility>

#include "base/json.hpp"
#include "base/log.hpp"
#include "core/private_files.hpp"

namespace sv::core {

namespace {

constexpr const char* kFileName = "settings.json";
constexpr const char* kTempName = "settings.json.tmp";
constexpr const char* kBadName = "settings.json.bad";

// Keeps the bytes of a file that failed to decode before the next save
// replaces them with defaults.
void keep_bad_copy(const std::filesystem::path& data_dir, std::string_view bytes) {
  // Each bad file replaces the copy kept before. A failed copy is only logged, and loading goes on
  // with the defaults.
  auto saved = write_private_file(data_dir, kBadName, std::string(kBadName) + ".tmp", bytes);
  if (saved) {
    log::line("settings.json không đọc được; bản cũ được giữ ở settings.json.bad");
  } else {
    log::line("settings.json không đọc được; không giữ được bản cũ: " + saved.error());
  }
}

}  // namespace

Result<Settings> decode_settings(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return err(std::move(parsed).error());
  const Json& root = *parsed;
  JsonFields f(root);
  SV_TRY(f.check_object());

  Settings s;
  // A missing flag keeps its default; a present one must be a boolean.
  auto flag = [&](std::string_view key, bool& out) -> Status {
    if (!f.has(key)) return ok();
    SV_TRY_ASSIGN(out, f.boolean(key));
    return ok();
  };
  // For ui_locale and prefs, null means the same as missing, matching the null encode_settings
  // writes when they are unset.
  if (const Json* v = f.find("ui_locale"); v && !v->is_null()) {
    if (!v->is_string()) return err(field_error("ui_locale", "expected a string or null"));
    s.ui_locale = v->get<std::string>();
  }
  if (const Json* v = f.find("prefs"); v && !v->is_null()) {
    auto prefs = decode_prefs(*v);
    if (!prefs) return err(field_error("prefs", prefs.error()));
    s.prefs = std::move(*prefs);
  }
  SV_TRY(flag("onboarding_done", s.onboarding_done));
  // No null test here: a null "ai" goes to its decoder like any other value.
  if (const Json* v = f.find("ai")) {
    auto ai = engine::decode_ai_settings(*v);
    if (!ai) return err(field_error("ai", ai.error()));
    s.ai = std::move(*ai);
  }
  SV_TRY(flag("show_in_dock", s.show_in_dock));
  return s;
}

std::string encode_settings(const Settings& s) {
  Json j = Json::object();
  j["ui_locale"] = s.ui_locale ? Json(*s.ui_locale) : Json(nullptr);
  j["prefs"] = s.prefs ? encode_prefs(*s.prefs) : Json(nullptr);
  j["onboarding_done"] = s.onboarding_done;
  j["ai"] = engine::encode_ai_settings(s.ai);
  j["show_in_dock"] = s.show_in_dock;
  return dump_pretty(j);
}

namespace {

// The file as it stands, without a word on standard error.
LoadedSettings read_record(const std::filesystem::path& data_dir) {
  auto text = read_private_file(data_dir / kFileName);
  if (!text) return {Settings{}, text.error()};
  // The outer result tells whether reading worked, the inner optional whether the file was there;
  // a missing file gives defaults with `unreadable` unset.
  if (!*text) return {};
  auto decoded = decode_settings(**text);
  if (decoded) return {std::move(decoded).value(), std::nullopt};
  keep_bad_copy(data_dir, **text);
  return {};
}

// `base` with the members named in `changed` taken from `run`.
Settings with_members(Settings base, const Settings& run, unsigned changed) {
  // `changed` is a set of bits: 10 is 2 + 8, which takes prefs and ai from `run` and leaves the
  // other members of `base`.
  if (changed & kUiLocaleMember) base.ui_locale = run.ui_locale;
  if (changed & kPrefsMember) base.prefs = run.prefs;
  if (changed & kOnboardingDoneMember) base.onboarding_done = run.onboarding_done;
  if (changed & kAiMember) base.ai = run.ai;
  if (changed & kShowInDockMember) base.show_in_dock = run.show_in_dock;
  return base;
}

}  // namespace

std::string unreadable_settings_error(std::string_view detail) {
  return std::string(kFileName) + " cannot be read (" + std::string(detail) +
         "); it is left as it is and changes are not saved";
}

LoadedSettings read_settings_file(const std::filesystem::path& data_dir) {
  LoadedSettings loaded = read_record(data_dir);
  if (loaded.unreadable) {
    log::line("Không đọc được settings.json (" + *loaded.unreadable +
              "); Sorvane dùng thiết lập mặc định và không ghi đè tệp này");
  }
  return loaded;
}

// Drops the `unreadable` text, so a caller that will save later needs read_settings_file to build
// its SettingsSaves.
Settings load_settings(const std::filesystem::path& data_dir) {
  return read_settings_file(data_dir).settings;
}

Status save_settings(const std::filesystem::path& data_dir, const Settings& s) {
  if (auto made = ensure_private_dir(data_dir); !made) return err(data_dir.string() + ": " + made.error());
  return write_private_file(data_dir, kFileName, kTempName, encode_settings(s));
}

// reread_ is declared before unreadable_ and so is set before the text is moved away. It stays
// true for the whole run, even once the file becomes readable.
SettingsSaves::SettingsSaves(std::optional<std::string> unreadable_at_start)
    : reread_(unreadable_at_start.has_value()), unreadable_(std::move(unreadable_at_start)) {}

Status SettingsSaves::save(const std::filesystem::path& data_dir, const Settings& run, unsigned changed) {
  // Added up over the run and not cleared after a save, because each merge starts from the file
  // again. If a ui_locale change (1) is refused and a prefs change (2) follows, the bits are 3 and
  // both reach the file once it is readable.
  changed_ |= changed;
  Status saved = ok();
  if (reread_) {
    LoadedSettings found = read_record(data_dir);
    unreadable_ = std::move(found.unreadable);
    if (unreadable_) {
      // No write was tried this time, so an earlier write error no longer describes the state.
      failed_.reset();
      return err(unreadable_settings_error(*unreadable_));
    }
    saved = save_settings(data_dir, with_members(std::move(found.settings), run, changed_));
  } else {
    // The file was readable or missing at the start, so the run's record is written whole without
    // looking at the file again.
    saved = save_settings(data_dir, run);
  }
  if (saved) {
    failed_.reset();
  } else {
    failed_ = saved.error();
  }
  return saved;
}

SettingsSaveStatus SettingsSaves::status() const {
  if (unreadable_) return {SettingsSaveStatus::Problem::NotRead, *unreadable_};
  if (failed_) return {SettingsSaveStatus::Problem::NotWritten, *failed_};
  return {};
}

}  // namespace sv::core
