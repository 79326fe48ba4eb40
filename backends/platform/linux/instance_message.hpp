#pragma once
// The message a later launch hands to the running instance: a JSON array of
// its deep links, of bounded size.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace sv::platform::linux_desktop {

inline constexpr size_t kInstanceMessageLimit = 64 * 1024;

// The message text a later launch sends: a JSON array of the URLs.
std::string instance_message(const std::vector<std::string>& urls);
// The URLs of a received message; fails unless it is a JSON array of
// strings within the size limit.
Result<std::vector<std::string>> parse_instance_message(std::string_view text);

}  // namespace sv::platform::linux_desktop
