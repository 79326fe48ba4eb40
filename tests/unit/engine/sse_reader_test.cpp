/*
 * Feeds event-stream text to an SseReader in many different splits and checks that the items
 * coming out do not depend on where the cuts fall. Every body in kCases goes through chunkings,
 * and read_all runs each split through a fresh reader and flattens the results to strings for
 * comparison. Two further tests look at state kept between feeds: an overlong line that spans many
 * chunks, and bytes that arrive after finish.
 */
#include "engine/sse_reader.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sv::engine {
namespace {

// One item as "event|data|id", or "!" and the failure's prefix.
std::vector<std::string> read_all(const std::vector<std::string>& chunks, SseLimits limits = {}) {
  SseReader reader(limits);
  std::vector<std::string> out;
  // Runs after each feed as well as after finish, so items are taken while later chunks are still
  // to come and a reader emptied halfway must carry on correctly.
  auto drain = [&] {
    while (reader.has_next()) {
      auto item = reader.take_next();
      if (item) {
        out.push_back(item->event + "|" + item->data + "|" + item->id);
      } else {
        const std::string& e = item.error();
        // Keeps the text up to and including the first ": ", so the wording after it is free to
        // change. Without a ": " the sum npos + 2 wraps to 1 and one character is left, which
        // matches no expected item.
        out.push_back("!" + e.substr(0, e.find(": ") + 2));
      }
    }
  };
  for (const auto& c : chunks) {
    reader.feed(c);
    drain();
  }
  reader.finish();
  drain();
  return out;
}

// The body whole, byte by byte, cut in two at every place, and in runs of 2, 3 and 7.
std::vector<std::vector<std::string>> chunkings(const std::string& body) {
  std::vector<std::vector<std::string>> all{{body}};
  std::vector<std::string> bytes;
  for (char c : body) bytes.emplace_back(1, c);
  all.push_back(bytes);
  // The cut runs from 1 to size - 1, so neither half is empty. "data: a\n\n" has 9 bytes and gives
  // 8 pairs; in other bodies the cuts also fall inside a CRLF, the byte order mark and multi-byte
  // characters.
  for (size_t cut = 1; cut < body.size(); ++cut) all.push_back({body.substr(0, cut), body.substr(cut)});
  for (size_t run : {2, 3, 7}) {
    std::vector<std::string> pieces;
    // substr shortens the last piece by itself: 9 bytes in runs of 2 give five pieces, the last of
    // one byte.
    for (size_t i = 0; i < body.size(); i += run) pieces.push_back(body.substr(i, run));
    all.push_back(pieces);
  }
  return all;
}

struct Case {
  const char* name;
  std::string body;
  std::vector<std::string> items;
  SseLimits limits{};
};

// An id carries over to later events while an event name does not, hence "message|b|7" after
// "delta|a|7". In the capped cases the line of 22 bytes is over both 16 and 20. The two 16-byte
// lines are within both, but their data joined by a line feed is 21 bytes, over both.
const std::vector<Case> kCases = {
    {"lf", "data: a\n\n", {"message|a|"}},
    {"crlf", "data: a\r\n\r\ndata: b\r\n\r\n", {"message|a|", "message|b|"}},
    {"cr", "data: a\r\rdata: b\r\r", {"message|a|", "message|b|"}},
    {"mixed line ends", "data: a\r\ndata: b\rdata: c\n\r\n", {"message|a\nb\nc|"}},
    {"no space after colon, one space removed", "data:x\ndata:  y\n\n", {"message|x\n y|"}},
    {"comments ignored", ": hi\n:\ndata: a\n: mid\n\n", {"message|a|"}},
    {"event and id", "event: delta\nid: 7\ndata: a\n\ndata: b\n\n", {"delta|a|7", "message|b|7"}},
    {"event name resets after dispatch", "event: x\ndata: 1\n\ndata: 2\n\n", {"x|1|", "message|2|"}},
    {"no data, nothing dispatched", "event: ping\n\nid: 3\n\n", {}},
    {"empty data is an event", "data:\n\ndata\n\n", {"message||", "message||"}},
    {"unknown fields and retry ignored", "retry: 100\nfoo: bar\ndata: a\n\n", {"message|a|"}},
    {"unfinished event dropped", "data: a\n\ndata: b\n", {"message|a|"}},
    {"no line end at all", "data: a", {}},
    {"extra blank lines", "\n\ndata: a\n\n\n\n", {"message|a|"}},
    {"byte order mark",
     "\xEF\xBB\xBF"
     "data: a\n\n",
     {"message|a|"}},
    {"multi-byte text", "data: chào ✓ 😀\n\n", {"message|chào ✓ 😀|"}},
    {"invalid UTF-8 drops its event", "data: \xFF\n\ndata: ok\n\n", {"!UTF8 error: ", "message|ok|"}},
    {"truncated sequence", "data: \xE1\xBA\n\n", {"!UTF8 error: "}},
    {"colon in value", "data: {\"a\":1}\n\n", {"message|{\"a\":1}|"}},
    // With caps: the event that went past one is dropped, the next one read.
    {"overlong line", "data: 0123456789abcdef\n\ndata: ok\n\n", {"!Parse error: ", "message|ok|"}, {16, 20}},
    {"data past the cap",
     "data: 0123456789\ndata: 0123456789\n\ndata: ok\n\n",
     {"!Parse error: ", "message|ok|"},
     {16, 20}},
};

TEST(SseReader, EveryChunkingGivesTheSameItems) {
  for (const auto& c : kCases) {
    for (const auto& chunks : chunkings(c.body)) {
      ASSERT_EQ(read_all(chunks, c.limits), c.items) << c.name << " in " << chunks.size() << " chunks";
    }
  }
}

TEST(SseReader, LineWithoutEndNeverGrowsPastTheCap) {
  SseReader reader(SseLimits{1024, 1024});
  std::string block(4096, 'x');
  for (int i = 0; i < 256; ++i) reader.feed(block);  // 1 MiB, no line end
  ASSERT_TRUE(reader.has_next());
  EXPECT_FALSE(reader.take_next().ok());
  EXPECT_FALSE(reader.has_next());  // one failure, not one per chunk
  // The first line feed ends the overlong line but not its event, so "same event" is dropped with
  // it. The blank line closes that event and "after" is read normally.
  reader.feed("\ndata: same event\n\ndata: after\n\n");
  ASSERT_TRUE(reader.has_next());
  EXPECT_EQ(reader.take_next()->data, "after");
}

TEST(SseReader, BytesAfterFinishAreIgnored) {
  SseReader reader;
  reader.feed("data: a\n");
  reader.finish();
  // Before finish this line feed would have been the blank line that dispatches "a".
  reader.feed("\n");
  EXPECT_FALSE(reader.has_next());
}

}  // namespace
}  // namespace sv::engine
