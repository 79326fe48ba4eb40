/*
 * Checks how preferences pass between JSON and the Prefs struct, and how odd values are then
 * pulled into range. Text goes through the strict JSON parser into decode_prefs, which refuses a
 * record whose values have the wrong type or size. encode_prefs writes the record back in a fixed
 * key order. normalize_prefs is a separate step on an already decoded struct: it repairs values
 * where the decoder would refuse them. The tests share no state.
 */
#include "core/prefs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sv::core {

namespace {

using Strings = std::vector<std::string>;

// A parse failure is recorded with its text but does not stop the test, since gtest's ASSERT
// macros need a void function. The caller then gets a default Json, so an empty result is not
// dereferenced.
Json parse(std::string_view text) {
  auto j = parse_json_strict(text);
  EXPECT_TRUE(j.ok()) << text;
  return j.ok() ? *j : Json();
}

TEST(PrefsDecode, OnlyTheRequiredKeysGiveDefaultsForTheRest) {
  auto p = decode_prefs(parse(R"({"source_lang":"auto","target_lang":"vi","font_size":18})"));
  ASSERT_TRUE(p.ok()) << p.error();
  // The same locale as the JSON's target_lang, so font_size is the one field left to set before
  // the whole records are compared.
  Prefs expected = default_prefs("vi");
  expected.font_size = 18;
  EXPECT_EQ(*p, expected);
  EXPECT_EQ(p->bubble_excluded, default_excluded_apps());
  // The line above compares two results that come from the same defaults, so this one pins a
  // concrete first entry.
  EXPECT_EQ(p->bubble_excluded.front(), "xterm");
}

// Unknown keys are skipped whatever they hold: a nested array with a null inside and a plain
// string both pass.
TEST(PrefsDecode, KeysOutsideTheRecordAreIgnored) {
  auto p = decode_prefs(
      parse(R"({"source_lang":"en","target_lang":"vi","font_size":16,"icon":[1,{"x":null}],"zoom":"big"})"));
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->source_lang, "en");
}

TEST(PrefsDecode, RefusesWhatDoesNotFitTheRecord) {
  // Lacks its opening brace so that a case can add one more key and close the object. The three
  // required keys are valid here, so a refusal must come from the added key.
  const char* base = R"("source_lang":"auto","target_lang":"vi","font_size":16)";
  // Numbers are refused, not clamped: 300 and 256 are past 255, and 70000 is past 65535. A null
  // for an optional key is not the same as leaving the key out, and one wrong element spoils a
  // whole list.
  const std::vector<std::string> bad = {
      "{}",
      R"({"source_lang":"auto","target_lang":"vi"})",
      R"({"source_lang":"auto","target_lang":"vi","font_size":300})",
      R"({"source_lang":"auto","target_lang":"vi","font_size":16.5})",
      R"({"source_lang":"auto","target_lang":"vi","font_size":-1})",
      R"({"source_lang":"auto","target_lang":"vi","font_size":"16"})",
      R"({"source_lang":null,"target_lang":"vi","font_size":16})",
      std::string("{") + base + R"(,"bubble_delay":70000})",
      std::string("{") + base + R"(,"speech_rate":256})",
      std::string("{") + base + R"(,"theme":"Dark"})",
      std::string("{") + base + R"(,"bubble_style":"bubble"})",
      std::string("{") + base + R"(,"double_copy":1})",
      std::string("{") + base + R"(,"double_copy":null})",
      std::string("{") + base + R"(,"recent_targets":["en",3]})",
      std::string("{") + base + R"(,"bubble_excluded":"calc.exe"})",
      "[]",
  };
  for (const auto& text : bad) {
    // parse also expects success, so a text has to be valid JSON and be turned down by the decoder
    // alone.
    EXPECT_FALSE(decode_prefs(parse(text)).ok()) << text;
  }
}

TEST(PrefsEncode, RoundTripKeepsEveryFieldInRecordOrder) {
  Prefs p;
  p.source_lang = "ja";
  p.target_lang = "pt-BR";
  p.font_size = 20;
  p.theme = Theme::Light;
  p.double_copy = false;
  p.ocr_copy = false;
  p.speech_rate = 75;
  p.save_history = false;
  p.recent_targets = {"pt-BR", "en"};
  p.bubble = false;
  p.bubble_delay = 0;
  p.bubble_style = BubbleStyle::Icon;
  p.bubble_excluded = {"code", "firefox-esr"};
  const Json j = encode_prefs(p);
  // Pins key order and the lower-case enum words. False and 0 must be written out, since a dropped
  // key would come back as its default.
  EXPECT_EQ(
      dump_compact(j),
      R"({"source_lang":"ja","target_lang":"pt-BR","font_size":20,"theme":"light","double_copy":false,)"
      R"("ocr_copy":false,"speech_rate":75,"save_history":false,"recent_targets":["pt-BR","en"],)"
      R"("bubble":false,"bubble_delay":0,"bubble_style":"icon","bubble_excluded":["code","firefox-esr"]})");
  auto back = decode_prefs(j);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, p);
}

// Starts from the defaults for en, changes one field and looks at that field alone. The fallback
// passed to normalize_prefs is vi, so a repaired target shows that it came from the argument and
// not from the starting record.
TEST(PrefsNormalize, BringsEveryFieldWithinBounds) {
  struct Case {
    const char* what;
    void (*change)(Prefs&);
    void (*expect)(const Prefs&);
  };
  // The bounds shown are 12 to 20 for the font, 50 to 200 for the rate and at most 1000 for the
  // delay, so 25 becomes 20. AUTO is rewritten to auto, but a known code such as EN keeps its
  // letter case.
  const Case cases[] = {
      {"font 8", [](Prefs& p) { p.font_size = 8; }, [](const Prefs& p) { EXPECT_EQ(p.font_size, 12); }},
      {"font 25", [](Prefs& p) { p.font_size = 25; }, [](const Prefs& p) { EXPECT_EQ(p.font_size, 20); }},
      {"rate 0", [](Prefs& p) { p.speech_rate = 0; }, [](const Prefs& p) { EXPECT_EQ(p.speech_rate, 50); }},
      {"rate 255", [](Prefs& p) { p.speech_rate = 255; },
       [](const Prefs& p) { EXPECT_EQ(p.speech_rate, 200); }},
      {"delay 5000", [](Prefs& p) { p.bubble_delay = 5000; },
       [](const Prefs& p) { EXPECT_EQ(p.bubble_delay, 1000); }},
      {"delay 0", [](Prefs& p) { p.bubble_delay = 0; }, [](const Prefs& p) { EXPECT_EQ(p.bubble_delay, 0); }},
      {"source AUTO", [](Prefs& p) { p.source_lang = "AUTO"; },
       [](const Prefs& p) { EXPECT_EQ(p.source_lang, "auto"); }},
      {"source EN", [](Prefs& p) { p.source_lang = "EN"; },
       [](const Prefs& p) { EXPECT_EQ(p.source_lang, "EN"); }},
      {"source xx", [](Prefs& p) { p.source_lang = "xx"; },
       [](const Prefs& p) { EXPECT_EQ(p.source_lang, "auto"); }},
      {"target auto", [](Prefs& p) { p.target_lang = "auto"; },
       [](const Prefs& p) { EXPECT_EQ(p.target_lang, "vi"); }},
      {"target xx", [](Prefs& p) { p.target_lang = "xx"; },
       [](const Prefs& p) { EXPECT_EQ(p.target_lang, "vi"); }},
      {"target zh-hant", [](Prefs& p) { p.target_lang = "zh-hant"; },
       [](const Prefs& p) { EXPECT_EQ(p.target_lang, "zh-hant"); }},
      {"recent", [](Prefs& p) { p.recent_targets = {"vi", "xx", "vi", "en", "fr", "de", "ja"}; },
       [](const Prefs& p) {
         // Of the seven entries, xx is unknown and the second vi a repeat; vi, en, fr, de, ja
         // remain and the cut to four drops ja.
         EXPECT_EQ(p.recent_targets, (Strings{"vi", "en", "fr", "de"}));
       }},
      {"excluded",
       [](Prefs& p) {
         p.bubble_excluded = {"notepad.exe", "  ", "notepad.exe", "calc.exe", "notepad.exe"};
       },
       [](const Prefs& p) {
         // The blank entry goes first, which makes the first two notepad.exe neighbours, and they
         // merge. The last one follows calc.exe and stays, so repeats are merged only when
         // adjacent.
         EXPECT_EQ(p.bubble_excluded, (Strings{"notepad.exe", "calc.exe", "notepad.exe"}));
       }},
      {"excluded blanks kept",
       [](Prefs& p) {
         // The bytes E3 80 80 are U+3000, a wide space, which counts as blank. An entry with other
         // text keeps its outer spaces.
         p.bubble_excluded = {" calc ", "\xE3\x80\x80", ""};
       },
       [](const Prefs& p) { EXPECT_EQ(p.bubble_excluded, (Strings{" calc "})); }},
  };
  for (const auto& c : cases) {
    // The expectations sit in lambdas, so the trace tells which case failed.
    SCOPED_TRACE(c.what);
    Prefs p = default_prefs("en");
    c.change(p);
    c.expect(normalize_prefs(p, "vi"));
  }
}

TEST(PrefsRecentTargets, PushMovesTheCodeToTheFrontAndKeepsFour) {
  Prefs p;
  p.recent_targets = {"en", "fr", "de", "ja"};
  // Copied before the first push, so both pushes start from the same list.
  Prefs q = p;
  push_recent_target(p, "fr");
  EXPECT_EQ(p.recent_targets, (Strings{"fr", "en", "de", "ja"}));
  // A new code pushes out the last entry, ja, while a code already in the list only moves and the
  // length stays four.
  push_recent_target(q, "ko");
  EXPECT_EQ(q.recent_targets, (Strings{"ko", "en", "fr", "de"}));
}

TEST(PrefsDefaults, TargetFollowsTheInterfaceLocale) {
  EXPECT_EQ(default_prefs("en").target_lang, "en");
  EXPECT_EQ(default_prefs("vi").target_lang, "vi");
  EXPECT_EQ(default_prefs("vi").source_lang, "auto");
}

}  // namespace
}  // namespace sv::core
