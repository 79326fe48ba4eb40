#include "base/json.hpp"

#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace sv {
namespace {

// Deeper input is refused: copying and writing a value recurse once per
// level, so unbounded nesting from outside would exhaust the stack.
constexpr size_t kMaxDepth = 512;

// The library's messages start with "[json.exception.parse_error.101] ".
std::string strip_exception_tag(std::string message) {
  if (!message.empty() && message.front() == '[') {
    auto end = message.find("] ");
    if (end != std::string::npos) message.erase(0, end + 2);
  }
  return message;
}

// Builds the value in the one pass that also checks what the DOM parser does
// not: no key twice in one object, and a bounded depth. It keeps only the
// keys of the objects still open.
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  explicit StrictBuilder(Json& root) : dom_(root, false) {}

  bool null() override { return dom_.null(); }
  bool boolean(bool v) override { return dom_.boolean(v); }
  bool number_integer(number_integer_t v) override { return dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) override { return dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) override { return dom_.number_float(v, s); }
  bool string(string_t& v) override { return dom_.string(v); }
  bool binary(binary_t& v) override { return dom_.binary(v); }

  bool start_object(std::size_t len) override {
    if (!enter()) return false;
    keys_.emplace_back();
    return dom_.start_object(len);
  }
  bool key(string_t& key) override {
    if (!keys_.back().insert(key).second) {
      error_ = "duplicate key `" + key + "`";
      return false;
    }
    return dom_.key(key);
  }
  bool end_object() override {
    keys_.pop_back();
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t len) override { return enter() && dom_.start_array(len); }
  bool end_array() override {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = strip_exception_tag(ex.what());
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  bool enter() {
    if (++depth_ > kMaxDepth) {
      error_ = "JSON nested deeper than " + std::to_string(kMaxDepth) + " levels";
      return false;
    }
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::vector<std::unordered_set<std::string>> keys_;
  size_t depth_ = 0;
  std::string error_;
};

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
  // The library would skip a byte order mark silently.
  if (text.starts_with("\xEF\xBB\xBF")) return err("JSON text starts with a byte order mark");
  Json root;
  StrictBuilder builder(root);
  if (!Json::sax_parse(text, &builder)) {
    if (builder.error().empty()) return err("invalid JSON");
    return err(builder.error());
  }
  return root;
}

std::string dump_compact(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string dump_pretty(const Json& value) {
  return value.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string field_error(std::string_view key, std::string_view detail) {
  std::string out;
  out.reserve(key.size() + detail.size() + 4);
  out += '`';
  out += key;
  out += "`: ";
  out += detail;
  return out;
}

Result<int64_t> json_to_integer(const Json& value, int64_t lo, int64_t hi) {
  auto out_of_range = [&] {
    return err("must be between " + std::to_string(lo) + " and " + std::to_string(hi));
  };
  if (value.is_number_unsigned()) {
    auto v = value.get<uint64_t>();
    if (hi < 0 || v > static_cast<uint64_t>(hi) || static_cast<int64_t>(v) < lo) return out_of_range();
    return static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) {
    auto v = value.get<int64_t>();
    if (v < lo || v > hi) return out_of_range();
    return v;
  }
  return err("expected an integer");
}

Result<uint64_t> json_to_unsigned(const Json& value, uint64_t hi) {
  uint64_t v = 0;
  if (value.is_number_unsigned()) {
    v = value.get<uint64_t>();
  } else if (value.is_number_integer()) {
    auto s = value.get<int64_t>();
    if (s < 0) return err("must not be negative");
    v = static_cast<uint64_t>(s);
  } else {
    return err("expected an integer");
  }
  if (v > hi) return err("must be at most " + std::to_string(hi));
  return v;
}

JsonFields::JsonFields(const Json& object) : object_(object) {}

Status JsonFields::check_object() const {
  if (!object_.is_object()) return err("expected an object");
  return ok();
}

const Json* JsonFields::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  auto it = object_.find(key);
  return it == object_.end() ? nullptr : &*it;
}

bool JsonFields::has(std::string_view key) const { return find(key) != nullptr; }

namespace {

std::string missing(std::string_view key) { return "missing `" + std::string(key) + "`"; }

// Missing and null both mean "absent" for the optional readers.
const Json* present(const Json* v) { return v && !v->is_null() ? v : nullptr; }

template <class T, class Read>
Result<T> required(const JsonFields& fields, std::string_view key, Read read) {
  const Json* v = fields.find(key);
  if (!v) return err(missing(key));
  auto r = read(*v);
  if (!r.ok()) return err(field_error(key, r.error()));
  return std::move(r).value();
}

template <class T, class Read>
Result<std::optional<T>> optional(const JsonFields& fields, std::string_view key, Read read) {
  const Json* v = present(fields.find(key));
  if (!v) return std::optional<T>();
  auto r = read(*v);
  if (!r.ok()) return err(field_error(key, r.error()));
  return std::optional<T>(std::move(r).value());
}

Result<std::string> read_string(const Json& v) {
  if (!v.is_string()) return err("expected a string");
  return v.get<std::string>();
}

Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return err("expected a boolean");
  return v.get<bool>();
}

Result<std::vector<std::string>> read_string_list(const Json& v) {
  if (!v.is_array()) return err("expected a list of strings");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& item : v) {
    if (!item.is_string()) return err("expected a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

Result<std::string> JsonFields::string(std::string_view key) const {
  return required<std::string>(*this, key, read_string);
}
Result<std::optional<std::string>> JsonFields::optional_string(std::string_view key) const {
  return optional<std::string>(*this, key, read_string);
}
Result<bool> JsonFields::boolean(std::string_view key) const { return required<bool>(*this, key, read_bool); }
Result<std::optional<bool>> JsonFields::optional_boolean(std::string_view key) const {
  return optional<bool>(*this, key, read_bool);
}
Result<std::vector<std::string>> JsonFields::string_list(std::string_view key) const {
  return required<std::vector<std::string>>(*this, key, read_string_list);
}

Result<int64_t> JsonFields::integer(std::string_view key, int64_t lo, int64_t hi) const {
  return required<int64_t>(*this, key, [&](const Json& v) { return json_to_integer(v, lo, hi); });
}
Result<std::optional<int64_t>> JsonFields::optional_integer(std::string_view key, int64_t lo,
                                                            int64_t hi) const {
  return optional<int64_t>(*this, key, [&](const Json& v) { return json_to_integer(v, lo, hi); });
}
Result<uint64_t> JsonFields::unsigned_integer(std::string_view key, uint64_t hi) const {
  return required<uint64_t>(*this, key, [&](const Json& v) { return json_to_unsigned(v, hi); });
}
Result<std::optional<uint64_t>> JsonFields::optional_unsigned_integer(std::string_view key,
                                                                      uint64_t hi) const {
  return optional<uint64_t>(*this, key, [&](const Json& v) { return json_to_unsigned(v, hi); });
}

Result<uint32_t> JsonFields::u32(std::string_view key) const {
  SV_TRY_ASSIGN(auto v, unsigned_integer(key, std::numeric_limits<uint32_t>::max()));
  return static_cast<uint32_t>(v);
}

Result<int64_t> JsonFields::i64(std::string_view key) const {
  return integer(key, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

Result<const Json*> JsonFields::object(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return err(missing(key));
  if (!v->is_object() && !v->is_array()) return err(field_error(key, "expected an object or a list"));
  return v;
}

}  // namespace sv
