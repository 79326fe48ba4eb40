#pragma once
// Reading the links other programs open: absolute URLs parsed by the WHATWG
// URL rules (the subset links need: scheme, authority with an opaque host
// for non-special schemes and a checked host and port for special ones,
// path, query, fragment), the action a link of ours names and its text.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace sv::app {

struct LinkUrl {
  std::string scheme;               // lower-cased
  std::optional<std::string> host;  // none when the URL has no authority
  std::string path;
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
};

// Fails for anything that is not a valid absolute URL.
Result<LinkUrl> parse_link_url(std::string_view text);

// The name/value pairs of a form-encoded query: "&" separates them (empty
// pieces skipped), the first "=" splits them, "+" is a blank, percent
// escapes are decoded and invalid UTF-8 becomes U+FFFD.
std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query);

// The action: the host when it is not empty, else the path without its
// leading and trailing "/"; lower-cased in ASCII.
std::string link_action(const LinkUrl& url);

// The value of the first "text" pair, cut to 5000 characters, when it is
// not blank; otherwise none.
std::optional<std::string> link_text(const LinkUrl& url);

inline constexpr size_t kLinkTextLimit = 5000;

// A link as a later launch hands it to the running program: unchanged up to
// kHandOverWholeLimit bytes; a longer link of ours is rewritten to what the
// program keeps of it (its action and its text cut to 5000 characters), so
// that it fits the hand-over message and acts the same.
inline constexpr size_t kHandOverWholeLimit = 8 * 1024;
std::string link_for_hand_over(std::string_view link);

}  // namespace sv::app
