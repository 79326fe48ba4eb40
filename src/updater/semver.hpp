#pragma once
// Semantic versions (semver.org 2.0.0): parsing and precedence. Build
// metadata is accepted and ignored when comparing.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace sv::updater {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty: a release
};

// Fails on anything that is not exactly MAJOR.MINOR.PATCH[-PRE][+BUILD]
// (no "v" prefix, no leading zeros, no empty identifiers).
Result<SemVer> parse_semver(std::string_view text);

// <0, 0 or >0 by precedence: a pre-release comes before its release, numeric
// identifiers compare as numbers and before alphanumeric ones, and a shorter
// list of identifiers comes first when all before it are equal.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace sv::updater
