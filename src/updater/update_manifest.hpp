#pragma once
// The update manifest at the update endpoint:
//   {"version": "<semver>", "notes": "...", "pub_date": "<RFC 3339>",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<.minisig text>"}}}
// Members not named here are ignored.

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::updater {

// The platform entry this build reads.
inline constexpr std::string_view kUpdatePlatform = "linux-x86_64";

struct UpdateManifest {
  std::string version;  // a valid semantic version
  std::string url;      // an https address
  std::string signature;
};

// Fails on text that is not strict JSON, a version that is not semantic, a
// missing platform entry, or a package address that is not https.
Result<UpdateManifest> parse_manifest(std::string_view text, std::string_view platform = kUpdatePlatform);

// Whether `url` is an absolute https address with a host.
bool is_https_url(std::string_view url);

}  // namespace sv::updater
