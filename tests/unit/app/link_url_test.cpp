// Reading links: the URL subset, the action a link names and its text.

#include "app/link_url.hpp"

#include <gtest/gtest.h>

namespace sv::app {
namespace {

// A refused link gives "<invalid>", which keeps it apart from a valid link without an action,
// whose result is "".
std::string action_of(std::string_view url) {
  auto parsed = parse_link_url(url);
  return parsed ? link_action(*parsed) : "<invalid>";
}

// Gives nullopt both for a refused link and for one without text, so it cannot tell the two apart.
std::optional<std::string> text_of(std::string_view url) {
  auto parsed = parse_link_url(url);
  return parsed ? link_text(*parsed) : std::nullopt;
}

TEST(LinkUrl, ActionIsTheHostElseThePath) {
  struct Case {
    const char* url;
    const char* action;
  };
  // A non-empty host decides, whatever path follows: "translate/more" is still "translate". Only
  // without a host does the path count, stripped of its slashes, so "///Translate/" gives
  // "translate". The result is in lower case, and user, password, port and surrounding blanks play
  // no part. An unknown name is passed on as it is.
  const Case cases[] = {
      {"sorvane://translate?text=hi", "translate"},
      {"sorvane:translate", "translate"},
      {"sorvane:///Translate/", "translate"},
      {"sorvane://translate/more", "translate"},
      {"SORVANE://Settings", "settings"},
      {"sorvane://user:pw@history:8080/x", "history"},
      {"sorvane://", ""},
      {"sorvane:", ""},
      {"sorvane://no-such-action", "no-such-action"},
      {"  sorvane://ocr\t\n ", "ocr"},
      {"sorvane:/screen?x#y", "screen"},
      {"sorvane://%74ranslate", "%74ranslate"},  // an opaque host is not decoded
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(action_of(c.url), c.action);
  }
}

// Among the refused are a port above 65535, an unclosed IPv6 bracket, and web addresses with no
// host or without the two slashes. A web host is percent-decoded first, so "a%25b" fails on the
// resulting percent sign and "a%FFb" on invalid UTF-8.
TEST(LinkUrl, InvalidAbsoluteUrlsAreRefused) {
  for (const char* url :
       {"", "translate", "://x", "1sorvane://x", "sorvane//x", "sorvane://a b", "sorvane://a<b",
        "sorvane://host:port", "sorvane://host:70000", "https://", "https://exa mple.com/", "https://a%25b/",
        "https://a%FFb/", "http:example.com", "sorvane://[::1"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(parse_link_url(url).ok());
  }
  for (const char* url : {"https://example.com/a?b#c", "HTTPS://Example.COM:443/", "file:///tmp/x",
                          "mailto:someone@example.com", "sorvane://[::1]:9/x", "sorvane://h%C3%A9"}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(parse_link_url(url).ok());
  }
  // The scheme is put in lower case while the path keeps its case and leading slash. Query and
  // fragment come without their "?" and "#".
  auto url = parse_link_url("SorVane://Host/P?q#f");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->scheme, "sorvane");
  EXPECT_EQ(url->host, "Host");  // non-special: the host stays as written
  EXPECT_EQ(url->path, "/P");
  EXPECT_EQ(url->query, "q");
  EXPECT_EQ(url->fragment, "f");
}

TEST(LinkUrl, TextComesFromTheFirstTextPair) {
  struct Case {
    const char* url;
    std::optional<std::string> text;
  };
  // The first pair named exactly "text" decides, even when it is blank: "text=%20&text=b" has no
  // text, and "b" is not tried. A pair splits at its first "=", so "text=a=b" gives "a=b". A byte
  // that is not UTF-8 becomes U+FFFD, and a lone "%" stays.
  const Case cases[] = {
      {"sorvane://translate?text=Hello+world%21", "Hello world!"},
      {"sorvane://translate?text=a&text=b", "a"},
      {"sorvane://translate?text=%20&text=b", std::nullopt},
      {"sorvane://translate?text=", std::nullopt},
      {"sorvane://translate?text=+%09+", std::nullopt},
      {"sorvane://translate?TEXT=hi", std::nullopt},
      {"sorvane://translate", std::nullopt},
      {"sorvane://translate?&&x=1&text=Xin%20ch%C3%A0o", "Xin chào"},
      {"sorvane://translate?text=a=b", "a=b"},
      {"sorvane://translate?text=%FFok", "\xEF\xBF\xBDok"},
      {"sorvane://translate?text=50%", "50%"},
      {"sorvane://translate?text=hi#text=no", "hi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(text_of(c.url), c.text);
  }
}

TEST(LinkUrl, TextIsCutAtFiveThousandCharacters) {
  std::string word;
  for (int i = 0; i < 6000; ++i) word += "ệ";  // three bytes each
  auto cut = text_of("sorvane://translate?text=" + word);
  ASSERT_TRUE(cut);
  // The limit counts characters, not bytes: 5000 characters of three bytes are 15000 bytes, and
  // the cut never splits one.
  EXPECT_EQ(*cut, word.substr(0, 5000 * 3));
  std::string exact = word.substr(0, 5000 * 3);
  EXPECT_EQ(text_of("sorvane://translate?text=" + exact), exact);
}

// A long link is handed over as what the program keeps of it: the same
// action and text, within the hand-over message.
TEST(LinkUrl, LongLinksAreHandedOverAsWhatTheProgramKeeps) {
  std::string emoji;
  for (int i = 0; i < 7000; ++i) emoji += "\xF0\x9F\x98\x80";  // four bytes, twelve percent-encoded
  std::string encoded;
  for (int i = 0; i < 7000; ++i) encoded += "%F0%9F%98%80";
  const std::string filler(70000, 'x');
  // The checks after the loop pick cases 0, 4 and 5 by position, so new links belong at the end.
  const std::string cases[] = {
      "sorvane://translate?text=" + encoded + "&more=" + filler,
      "SORVANE:Translate?x=1&text=" + encoded + "#" + filler,
      "sorvane://translate/" + filler + "?text=a+b%21",
      "sorvane://translate?text=%20&text=" + filler,  // no link text: the selection is taken
      "sorvane:" + filler,                            // no action of ours
      "sorvane://history?" + filler,
  };
  for (const std::string& link : cases) {
    SCOPED_TRACE(link.substr(0, 40));
    const std::string handed = link_for_hand_over(link);
    EXPECT_LE(handed.size(), 60100u);
    // An empty action is allowed for links such as case 4, whose 70000-character name cannot fit.
    EXPECT_EQ(action_of(handed) == action_of(link) || action_of(handed).empty(), true) << action_of(handed);
    EXPECT_EQ(text_of(handed), text_of(link));
  }
  EXPECT_EQ(link_for_hand_over(cases[0]), "sorvane://translate?text=" + encoded.substr(0, 5000 * 12));
  EXPECT_EQ(action_of(link_for_hand_over(cases[4])), "");
  EXPECT_EQ(action_of(link_for_hand_over(cases[5])), "history");

  // Short links, and links that are not ours, go as they are.
  for (std::string link : {std::string("sorvane://translate?text=hi&x=y#f"), "https://example.com/" + filler,
                           "sorvane://bad host/" + filler}) {
    // The bound does not apply here: a web address and a link that fails to parse are both handed
    // over unchanged, though longer than 70000 bytes.
    EXPECT_EQ(link_for_hand_over(link), link);
  }
}

}  // namespace
}  // namespace sv::app
