#include "base/json.hpp"

#include <gtest/gtest.h>

namespace sv {
namespace {

TEST(ParseJsonStrict, RejectsRepeatedKeyAtAnyDepthAndNamesIt) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"a":1,"a":2})", "`a`"},
      {R"({"x":{"y":[{"deep":1,"deep":1}]}})", "`deep`"},
      {R"([{"k":1},{"k":2},{"z":0,"z":0}])", "`z`"},
  };
  for (auto [text, key] : cases) {
    auto r = parse_json_strict(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_NE(r.error().find(key), std::string::npos) << r.error();
  }
}

TEST(ParseJsonStrict, SameKeyInSiblingOrNestedObjectsIsFine) {
  auto r = parse_json_strict(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ((*r)["b"][1]["a"], 2);
}

TEST(ParseJsonStrict, OneValueOnly) {
  EXPECT_TRUE(parse_json_strict(" \n\t{\"a\":[1,2]}\r\n ").ok());
  for (const char* bad : {"", "   ", "{} {}", "1 2", "{}x", "[1,]", "{\"a\":1,}", "nul"}) {
    EXPECT_FALSE(parse_json_strict(bad).ok()) << bad;
  }
}

TEST(ParseJsonStrict, RejectsByteOrderMarkAndInvalidUtf8) {
  EXPECT_FALSE(parse_json_strict("\xEF\xBB\xBF{}").ok());
  EXPECT_FALSE(parse_json_strict("\"\xC0\xAF\"").ok());
}

TEST(ParseJsonStrict, RefusesUnboundedNesting) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(parse_json_strict(deep).ok());
  std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(parse_json_strict(fine).ok());
}

TEST(ParseJsonStrict, KeepsMemberOrder) {
  auto r = parse_json_strict(R"({"z":1,"a":2,"m":3})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(dump_compact(*r), R"({"z":1,"a":2,"m":3})");
}

TEST(DumpJson, PrettyGolden) {
  Json record = Json::object();
  record["theme"] = "dark";
  record["bubble_delay"] = 300;
  record["recent_targets"] = Json::array();
  record["nested"] = {{"on", true}, {"list", {"vi", "en"}}, {"none", nullptr}};
  record["text"] = "tab\there \"q\" \\ \x01 \x1f ti\xE1\xBA\xBFng";
  const char* expected =
      "{\n"
      "  \"theme\": \"dark\",\n"
      "  \"bubble_delay\": 300,\n"
      "  \"recent_targets\": [],\n"
      "  \"nested\": {\n"
      "    \"on\": true,\n"
      "    \"list\": [\n"
      "      \"vi\",\n"
      "      \"en\"\n"
      "    ],\n"
      "    \"none\": null\n"
      "  },\n"
      "  \"text\": \"tab\\there \\\"q\\\" \\\\ \\u0001 \\u001f ti\xE1\xBA\xBFng\"\n"
      "}";
  EXPECT_EQ(dump_pretty(record), expected);
}

TEST(DumpJson, InvalidUtf8IsReplacedNotThrown) {
  Json v = {{"k\xFF", "a\xC3"}};
  EXPECT_EQ(dump_compact(v), "{\"k\xEF\xBF\xBD\":\"a\xEF\xBF\xBD\"}");
}

class JsonFieldsTest : public ::testing::Test {
 protected:
  Json doc = parse_json_strict(R"({
    "name": "x", "flag": true, "langs": ["vi", "en"], "mixed": ["vi", 1],
    "n": 16, "f": 16.0, "h": 16.5, "neg": -3, "big": 18446744073709551615,
    "exp": 1e2, "nil": null, "obj": {}, "arr": []
  })")
                 .value();
  JsonFields fields{doc};
};

TEST_F(JsonFieldsTest, ReadsTypedValues) {
  EXPECT_EQ(fields.string("name").value(), "x");
  EXPECT_TRUE(fields.boolean("flag").value());
  EXPECT_EQ(fields.string_list("langs").value(), (std::vector<std::string>{"vi", "en"}));
  EXPECT_EQ(fields.integer("n", 0, 16).value(), 16);
  EXPECT_EQ(fields.integer("neg", -3, 0).value(), -3);
  EXPECT_EQ(fields.unsigned_integer("big", UINT64_MAX).value(), UINT64_MAX);
  EXPECT_EQ(fields.u32("n").value(), 16u);
  EXPECT_TRUE(fields.object("obj").ok());
  EXPECT_TRUE(fields.object("arr").ok());
}

TEST_F(JsonFieldsTest, OptionalTreatsMissingAndNullAsAbsentButNotWrongType) {
  EXPECT_EQ(fields.optional_string("nope").value(), std::nullopt);
  EXPECT_EQ(fields.optional_integer("nil", 0, 1).value(), std::nullopt);
  EXPECT_EQ(fields.optional_boolean("flag").value(), true);
  EXPECT_FALSE(fields.optional_string("n").ok());
  EXPECT_FALSE(fields.optional_unsigned_integer("neg", 10).ok());
}

// The error text of a failed read, or "" when it succeeded.
template <class R>
std::string error_of(const R& r) {
  return r.ok() ? std::string() : r.error();
}

TEST_F(JsonFieldsTest, EveryErrorNamesTheKey) {
  const JsonFields& j = fields;
  const std::pair<const char*, std::string> cases[] = {
      {"f", error_of(j.integer("f", 0, 100))},  // 16.0 is not an integer
      {"h", error_of(j.integer("h", 0, 100))},
      {"exp", error_of(j.i64("exp"))},
      {"n", error_of(j.integer("n", 0, 15))},
      {"n", error_of(j.integer("n", 17, 20))},
      {"big", error_of(j.i64("big"))},
      {"neg", error_of(j.u32("neg"))},
      {"flag", error_of(j.integer("flag", 0, 1))},
      {"name", error_of(j.boolean("name"))},
      {"n", error_of(j.string("n"))},
      {"mixed", error_of(j.string_list("mixed"))},
      {"name", error_of(j.object("name"))},
      {"absent", error_of(j.string("absent"))},
      {"nil", error_of(j.string("nil"))},
  };
  for (const auto& [key, error] : cases) {
    ASSERT_FALSE(error.empty()) << key;
    EXPECT_NE(error.find(std::string("`") + key + "`"), std::string::npos) << error;
  }
}

TEST(JsonToInteger, RangesOnBothSignednesses) {
  EXPECT_EQ(json_to_integer(Json(5), 0, 5).value(), 5);  // built as signed
  EXPECT_EQ(json_to_unsigned(Json(5), 5).value(), 5u);   // signed but not negative
  EXPECT_EQ(json_to_integer(Json(uint64_t{7}), -1, 7).value(), 7);
  EXPECT_FALSE(json_to_integer(Json(uint64_t{7}), -10, -1).ok());  // negative upper bound
  EXPECT_FALSE(json_to_integer(Json(uint64_t{1} << 63), INT64_MIN, INT64_MAX).ok());
  EXPECT_FALSE(json_to_unsigned(Json(-1), 10).ok());
  EXPECT_FALSE(json_to_unsigned(Json("1"), 10).ok());
}

TEST(JsonFields, CheckObject) {
  EXPECT_TRUE(JsonFields(Json::object()).check_object().ok());
  Json list = Json::array();
  JsonFields not_object(list);
  EXPECT_FALSE(not_object.check_object().ok());
  EXPECT_FALSE(not_object.has("a"));
}

}  // namespace
}  // namespace sv
