/*
 * Turns a manifest's text into one platform's version, package address and signature, or into an
 * error text. The parse goes from the outside in (JSON, version, platform entry, address) and
 * stops at the first failure, so a returned manifest has passed each step. The signature is
 * carried along as text and not verified here.
 */
#include "updater/update_manifest.hpp"

#include "base/json.hpp"
#include "base/text.hpp"
#include "updater/semver.hpp"

namespace sv::updater {

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size() || !text::ascii_iequals(url.substr(0, kScheme.size()), kScheme))
    return false;
  std::string_view rest = url.substr(kScheme.size());
  if (rest.empty() || rest[0] == '/' || rest[0] == ':' || rest[0] == '?' || rest[0] == '#') return false;
  // The whole address is scanned, so a space, control character or DEL after the host is refused
  // too. The cast matters where char is signed: a byte such as 0xc3 would be negative there and
  // pass for a control character.
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  return true;
}

Result<UpdateManifest> parse_manifest(std::string_view text, std::string_view platform) {
  auto json = parse_json_strict(text);
  if (!json) return err("the update manifest is not JSON: " + json.error());
  JsonFields fields(*json);
  if (auto object = fields.check_object(); !object) return err("the update manifest is not a JSON object");
  UpdateManifest manifest;
  SV_TRY_ASSIGN(manifest.version, fields.string("version"));
  if (auto parsed = parse_semver(manifest.version); !parsed)
    return err("the update manifest's " + parsed.error());
  SV_TRY_ASSIGN(const Json* platforms, fields.object("platforms"));
  if (!platforms->is_object()) return err(field_error("platforms", "expected an object"));
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end()) return err("the update manifest has no entry for " + std::string(platform));
  if (!entry->is_object()) return err(field_error(platform, "expected an object"));
  JsonFields entry_fields(*entry);
  SV_TRY_ASSIGN(manifest.url, entry_fields.string("url"));
  SV_TRY_ASSIGN(manifest.signature, entry_fields.string("signature"));
  if (!is_https_url(manifest.url)) return err("the update package's address is not https");
  return manifest;
}

}  // namespace sv::updater
