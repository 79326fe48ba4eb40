// The popup payload as the page receives it, and the copy chord.

#include <gtest/gtest.h>

#include "base/json.hpp"
#include "capture/popup_state.hpp"
#include "capture/selection_capture.hpp"
#include "platform/memory/memory_desktop.hpp"

namespace sv::capture {
namespace {

using platform::KeyName;
using platform::KeyStroke;

TEST(PopupPayload, CompactObjectWithItsThreeKeysInOrder) {
  struct Case {
    PopupPayload payload;
    const char* json;
  };
  const Case cases[] = {
      {{PopupOrigin::Selection, std::nullopt, "no_selection"},
       R"({"origin":"selection","text":null,"error":"no_selection"})"},
      {{PopupOrigin::Clipboard, "  two\nlines \"q\" \x01", std::nullopt},
       R"({"origin":"clipboard","text":"  two\nlines \"q\" \u0001","error":null})"},
      {{PopupOrigin::Screen, std::nullopt, "no_text"},
       R"({"origin":"screen","text":null,"error":"no_text"})"},
      // Bytes that are not UTF-8 never make the writer throw.
      {{PopupOrigin::Screen, std::string("a\xff"), std::nullopt},
       "{\"origin\":\"screen\",\"text\":\"a\xEF\xBF\xBD\",\"error\":null}"},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_compact(popup_payload_json(c.payload)), c.json);
}

TEST(CopyChord, ReleasesHeldModifiersThenSendsCtrlAndTheKey) {
  const std::vector<KeyStroke> ctrl_c{
      {KeyName::Control, true}, {KeyName::C, true}, {KeyName::C, false}, {KeyName::Control, false}};
  platform::memory::MemoryInput input;
  EXPECT_EQ(copy_chord(input, KeyName::C), ctrl_c);

  // The shortcut still held with the left Shift and Ctrl: only Shift goes up.
  input.script_key_down(KeyName::ShiftLeft, true);
  input.script_key_down(KeyName::Control, true);
  auto strokes = copy_chord(input, KeyName::C);
  ASSERT_EQ(strokes.size(), 5u);
  EXPECT_EQ(strokes[0], (KeyStroke{KeyName::ShiftLeft, false}));
  EXPECT_EQ(std::vector<KeyStroke>(strokes.begin() + 1, strokes.end()), ctrl_c);

  for (KeyName k : {KeyName::ShiftRight, KeyName::Alt, KeyName::SuperLeft, KeyName::SuperRight}) {
    input.script_key_down(k, true);
  }
  strokes = copy_chord(input, KeyName::V);
  ASSERT_EQ(strokes.size(), 9u);
  EXPECT_EQ(strokes[4], (KeyStroke{KeyName::SuperRight, false}));
  EXPECT_EQ(strokes[6], (KeyStroke{KeyName::V, true}));
}

}  // namespace
}  // namespace sv::capture
