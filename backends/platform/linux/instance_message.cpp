/*
 * Encodes and decodes the list of links passed between instances; an empty list travels as [] and
 * comes back as an empty vector, not an error.
 */
#include "platform/linux/instance_message.hpp"

#include "base/json.hpp"

namespace sv::platform::linux_desktop {

std::string instance_message(const std::vector<std::string>& urls) {
  Json array = Json::array();
  for (const auto& url : urls) array.push_back(url);
  return dump_compact(array);
}

Result<std::vector<std::string>> parse_instance_message(std::string_view text) {
  // Checked before parsing, so an oversized message costs no parsing work.
  if (text.size() > kInstanceMessageLimit) return err("message too long");
  auto parsed = parse_json_strict(text);
  if (!parsed) return err(parsed.error());
  if (!parsed->is_array()) return err("not an array");
  std::vector<std::string> urls;
  for (const Json& item : *parsed) {
    if (!item.is_string()) return err("not an array of strings");
    urls.push_back(item.get<std::string>());
  }
  return urls;
}

}  // namespace sv::platform::linux_desktop
