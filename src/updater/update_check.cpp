/*
 * Turns the settings into a validated Updater and drives the cycles that use it. In a cycle the
 * manifest's version decides only whether a download is worth starting; check_package then
 * requires the signed version to match it and to be newer. The slot and the callback are reached
 * only after that check, and any earlier failure is logged and leaves the slot as it was.
 */
#include "updater/update_check.hpp"

#include "base/json.hpp"
#include "base/log.hpp"
#include "updater/update_manifest.hpp"

namespace sv::updater {

Result<Updater> make_updater(const UpdateSettings& settings) {
  if (!is_https_url(settings.endpoint)) return err("the update address is not https");
  if (settings.public_key.empty()) return err("no update key is built in");
  Updater updater;
  updater.endpoint = settings.endpoint;
  SV_TRY_ASSIGN(updater.key, decode_public_key(settings.public_key));
  SV_TRY_ASSIGN(updater.running, parse_semver(settings.running_version));
  return updater;
}

Status check_package(const Updater& updater, std::string_view signature_text, const PackageFile& package,
                     std::string_view offered) {
  SV_TRY_ASSIGN(auto signature, decode_signature(signature_text));
  SV_TRY_ASSIGN(auto check, SignatureCheck::start(updater.key, signature));
  // This callback refuses nothing, so an error here comes from reading the file; the verdict on
  // the signature comes from finish().
  SV_TRY(package.read_each([&](std::string_view piece) -> Status {
    check.update(piece);
    return ok();
  }));
  SV_TRY(check.finish());
  // start() has already verified this comment's signature, so the version is the signer's
  // statement and not the manifest's.
  SV_TRY_ASSIGN(auto version_text, trusted_version(signature.trusted_comment));
  // Compared as text, so versions that differ only in build metadata do not match, although
  // compare_semver calls them equal.
  if (version_text != offered)
    return err("the package is signed as version " + version_text + ", not " + std::string(offered));
  SV_TRY_ASSIGN(auto version, parse_semver(version_text));
  // Stops a correctly signed but older package from being installed as an update: with 1.3.0
  // running, a signed 1.2.0 compares as -1. An equal version is refused too, and so is 1.3.0+5,
  // since build metadata does not count.
  if (compare_semver(version, updater.running) <= 0)
    return err("the signed version " + version_text + " is not newer than the running one");
  return ok();
}

// `transport` must not be null. With a null `slot` a cycle does nothing, and an empty `ready` is
// skipped.
UpdateCycle::UpdateCycle(UpdateSettings settings, std::shared_ptr<UpdateTransport> transport,
                         std::shared_ptr<PendingUpdateSlot> slot,
                         std::function<void(const std::string& version)> ready)
    : settings_(std::move(settings)),
      transport_(std::move(transport)),
      slot_(std::move(slot)),
      ready_(std::move(ready)) {}

void UpdateCycle::check_and_download() {
  if (!slot_ || slot_->version()) return;  // no network while an update waits

  auto updater = make_updater(settings_);
  if (!updater) {
    log::line("Không khởi tạo được updater: " + updater.error());
    return;
  }

  auto manifest_text =
      transport_->get(updater->endpoint, settings_.max_manifest_bytes, settings_.manifest_timeout);
  if (!manifest_text) {
    log::line("Kiểm tra cập nhật lỗi: " + manifest_text.error());
    return;
  }
  auto manifest = parse_manifest(*manifest_text);
  if (!manifest) {
    log::line("Kiểm tra cập nhật lỗi: " + manifest.error());
    return;
  }
  // parse_manifest checked the version's form.
  if (compare_semver(*parse_semver(manifest->version), updater->running) <= 0) return;

  // Returns nothing, so that `return fail(...)` logs and ends the cycle in one statement.
  auto fail = [&](const std::string& text) {
    log::line("Tải bản cập nhật " + manifest->version + " lỗi: " + text);
  };
  // The package goes to its file as it arrives, and is verified from there.
  // It streams for as long as it keeps moving; the low-speed abort ends a
  // stalled one. On every failure the file goes with `package`.
  auto package = PackageFile::create(settings_.download_dir);
  if (!package) return fail(package.error());
  // An error from append goes back through the sink to the transport, which is to stop there and
  // return it as its own.
  auto fetched = transport_->fetch(manifest->url, settings_.max_package_bytes, std::chrono::milliseconds{0},
                                   [&](std::string_view piece) { return package->append(piece); });
  if (!fetched) return fail(fetched.error());
  if (auto checked = check_package(*updater, manifest->signature, *package, manifest->version); !checked)
    return fail(checked.error());

  // The move hands the descriptor to the slot, so `package` closes nothing when this method
  // returns.
  slot_->replace(PendingUpdate{manifest->version, manifest->signature, std::move(*package)});
  if (ready_) ready_(manifest->version);
}

void UpdateCycle::run(Clock& clock, size_t cycles) {
  clock.sleep_for(settings_.first_delay);
  for (size_t i = 0; i < cycles; ++i) {
    check_and_download();
    // No wait follows the last cycle: three cycles sleep for the first delay and two periods.
    if (i + 1 < cycles) clock.sleep_for(settings_.period);
  }
}

std::string update_status_json(std::string_view version) {
  Json status = Json::object();
  // Set through the JSON value, not joined as text, so that quotes in the version would be
  // escaped.
  status["version"] = std::string(version);
  return dump_compact(status);
}

}  // namespace sv::updater
