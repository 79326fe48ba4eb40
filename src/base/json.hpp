#pragma once
// JSON: a strict reader and an ordered writer.
//
// Strict means: one JSON value and nothing but white space after it; a key
// repeated inside one object fails at any depth; a byte order mark and nesting
// deeper than 512 levels fail too. The typed field readers fail
// on a wrong type, on a fraction or an out-of-range value for an integer, and
// name the key in the error. Members a record does not know are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace sv {

// Objects keep their members in insertion order, so records come out in
// field order.
using Json = nlohmann::ordered_json;

// Parses one JSON text strictly (see above). The error names a repeated key.
Result<Json> parse_json_strict(std::string_view text);

// Compact form (no white space) for records crossing to the front end, the
// cloud service and the providers. Invalid UTF-8 in strings is written as
// U+FFFD instead of throwing.
std::string dump_compact(const Json& value);

// Indented form (two spaces per level) for the settings file.
std::string dump_pretty(const Json& value);

// Reads typed members of one JSON object. Every failure names the key.
//   required: missing -> "missing `key`"; wrong type -> "`key`: expected <type>"
//   optional: missing or null -> std::nullopt
class JsonFields {
 public:
  // `object` must outlive the reader.
  explicit JsonFields(const Json& object);

  // Fails unless the value given to the constructor is an object.
  Status check_object() const;

  bool has(std::string_view key) const;
  const Json* find(std::string_view key) const;

  Result<std::string> string(std::string_view key) const;
  Result<std::optional<std::string>> optional_string(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<std::optional<bool>> optional_boolean(std::string_view key) const;
  Result<std::vector<std::string>> string_list(std::string_view key) const;

  // Integers: a JSON fraction (even 16.0), a negative value for an unsigned
  // type, or a value outside [lo, hi] fails.
  Result<int64_t> integer(std::string_view key, int64_t lo, int64_t hi) const;
  Result<std::optional<int64_t>> optional_integer(std::string_view key, int64_t lo, int64_t hi) const;
  Result<uint64_t> unsigned_integer(std::string_view key, uint64_t hi) const;
  Result<std::optional<uint64_t>> optional_unsigned_integer(std::string_view key, uint64_t hi) const;

  Result<uint32_t> u32(std::string_view key) const;
  Result<int64_t> i64(std::string_view key) const;

  // An object or array member, unchanged.
  Result<const Json*> object(std::string_view key) const;

 private:
  const Json& object_;
};

// Integer checks on a single value, for arrays and arguments.
Result<int64_t> json_to_integer(const Json& value, int64_t lo, int64_t hi);
Result<uint64_t> json_to_unsigned(const Json& value, uint64_t hi);

// "`key`: <detail>", the shape of every field error.
std::string field_error(std::string_view key, std::string_view detail);

}  // namespace sv
