// Link reading: never crashes; an accepted URL's action and text are valid
// UTF-8 and the text stays within its limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/link_url.hpp"
#include "base/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto url = sv::app::parse_link_url(input);
  if (!url.ok()) return 0;
  std::string action = sv::app::link_action(*url);
  auto text = sv::app::link_text(*url);
  if (!sv::text::is_valid_utf8(action)) std::abort();
  if (text && (!sv::text::is_valid_utf8(*text) || sv::text::char_count(*text) > sv::app::kLinkTextLimit ||
               sv::text::is_blank(*text)))
    std::abort();
  return 0;
}
