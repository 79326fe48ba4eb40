// Strict JSON reader: never crashes, and what it accepts survives a round trip
// through the writer unchanged. An accepted object also goes through every
// typed field reader, for each of its keys and one it lacks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace {

// A failed read must mention its key somewhere in the error text, while a successful one passes
// whatever its value. An empty key is found in every string, so for it this check cannot fail.
template <class T>
void named(const sv::Result<T>& r, std::string_view key) {
  if (!r && r.error().find(key) == std::string::npos) std::abort();
}

void read_fields(const sv::Json& value) {
  sv::JsonFields f(value);
  if (!f.check_object()) return;
  // Takes the readers down their missing-member path, unless the input itself has a key of this
  // name.
  std::vector<std::string> keys = {"absent"};
  for (const auto& item : value.items()) keys.push_back(item.key());
  for (const std::string& key : keys) {
    if (f.has(key) != (f.find(key) != nullptr)) std::abort();
    named(f.string(key), key);
    named(f.optional_string(key), key);
    named(f.boolean(key), key);
    named(f.optional_boolean(key), key);
    named(f.string_list(key), key);
    // Here the check is on the range of an accepted number, ends included: 10 passes and 11
    // aborts. The error's wording is not looked at.
    auto small = f.integer(key, -10, 10);
    if (small && (*small < -10 || *small > 10)) std::abort();
    named(f.optional_integer(key, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()),
          key);
    auto u = f.unsigned_integer(key, 255);
    if (u && *u > 255) std::abort();
    named(f.optional_unsigned_integer(key, std::numeric_limits<uint64_t>::max()), key);
    named(f.u32(key), key);
    named(f.i64(key), key);
    named(f.object(key), key);
    if (const sv::Json* member = f.find(key)) {
      (void)sv::json_to_integer(*member, 0, 65535);
      (void)sv::json_to_unsigned(*member, 65535);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = sv::parse_json_strict(text);
  if (!parsed.ok()) return 0;
  std::string compact = sv::dump_compact(*parsed);
  auto again = sv::parse_json_strict(compact);
  // The two compact texts are compared, not the input, whose spacing may differ from the writer's.
  if (!again.ok() || sv::dump_compact(*again) != compact) std::abort();
  (void)sv::dump_pretty(*parsed);
  read_fields(*parsed);
  // Goes one level down only: [{"a":1}] has its object read, but [[{"a":1}]] hands over just the
  // inner array.
  if (parsed->is_array()) {
    for (const sv::Json& item : *parsed) read_fields(item);
  }
  return 0;
}
