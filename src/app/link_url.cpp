/*
 * Takes link texts apart and shortens long ones for another launch. parse_link_url splits a text
 * into scheme, host, path, query and fragment, leaving the last three percent-encoded; link_action
 * and link_text read their answers from that result, with form_pairs decoding the query.
 * link_for_hand_over runs the same chain and writes back what it found, so a change to how the
 * action or the text is read also changes what a rewritten link carries. No function keeps state
 * between calls.
 */
#include "app/link_url.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "base/text.hpp"

namespace sv::app {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Compares exactly, so the scheme must be lower-cased before the call.
bool is_special(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial{"ftp", "file", "http", "https", "ws", "wss"};
  for (auto s : kSpecial)
    if (s == scheme) return true;
  return false;
}

// Host code points no host may hold; a domain also refuses "%" and the C0
// controls, an opaque host allows "%".
bool is_forbidden_host_char(unsigned char c, bool special) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    case '%':
      return special;
    default:
      return special && (c < 0x20 || c == 0x7f);
  }
}

void percent_encode_byte(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// The C0 control percent-encode set: controls and everything above ASCII.
std::string encode_c0(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    // A "%" passes unchanged, so escapes already in the text are not encoded twice; "é" becomes
    // "%C3%A9".
    if (c < 0x20 || c >= 0x7f)
      percent_encode_byte(out, c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hex digits after it is copied as it stands: "50%" stays "50%", while "%41"
    // becomes "A".
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Returns the host alone: credentials are dropped and the port is checked but not kept. The
// special form is percent-decoded and lower-cased; the other keeps its case and its escapes.
Result<std::string> parse_host(std::string_view authority, bool special) {
  // Credentials before the last "@" are no part of the host.
  size_t at = authority.rfind('@');
  std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = host_port;
  std::string_view port;
  if (!host_port.empty() && host_port.front() == '[') {
    size_t close = host_port.find(']');
    if (close == std::string_view::npos) return err("an IPv6 host without its closing bracket");
    host = host_port.substr(0, close + 1);
    std::string_view rest = host_port.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return err("text after an IPv6 host");
    port = rest.empty() ? rest : rest.substr(1);
    for (char c : host.substr(1, host.size() - 2))
      if (!(is_digit(c) || hex_value(c) >= 0 || c == ':' || c == '.')) return err("an invalid IPv6 host");
  } else {
    size_t colon = host_port.find(':');
    if (colon != std::string_view::npos) {
      host = host_port.substr(0, colon);
      port = host_port.substr(colon + 1);
    }
    // Decoding comes before the check, so an escaped character such as "%2F" is refused in a
    // special host like the plain "/".
    std::string decoded = special ? percent_decode(host) : std::string(host);
    if (!text::is_valid_utf8(decoded)) return err("a host that is not UTF-8");
    for (unsigned char c : decoded)
      if (is_forbidden_host_char(c, special)) return err("a forbidden character in the host");
  }
  uint32_t value = 0;
  for (char c : port) {
    if (!is_digit(c)) return err("an invalid port");
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after every digit, so value never exceeds 655359 and cannot overflow; an empty port
    // passes.
    if (value > 65535) return err("a port above 65535");
  }
  if (special && host.empty()) return err("an empty host");
  std::string out = special ? text::ascii_lower(percent_decode(host)) : encode_c0(host);
  return out;
}

}  // namespace

Result<LinkUrl> parse_link_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces go; tabs and newlines go
  // everywhere.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string s;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') s += c;
  if (!text::is_valid_utf8(s)) return err("not UTF-8");

  if (s.empty() || !is_alpha(s[0])) return err("no scheme");
  size_t colon = 0;
  while (colon < s.size() &&
         (is_alpha(s[colon]) || is_digit(s[colon]) || s[colon] == '+' || s[colon] == '-' || s[colon] == '.'))
    ++colon;
  if (colon == s.size() || s[colon] != ':') return err("no scheme");
  LinkUrl url;
  url.scheme = text::ascii_lower(std::string_view(s).substr(0, colon));
  bool special = is_special(url.scheme);
  std::string rest = s.substr(colon + 1);
  if (special)
    for (char& c : rest)
      if (c == '\\') c = '/';

  // Cut before the query is looked for, so a "?" after the "#" stays in the fragment.
  size_t hash = rest.find('#');
  if (hash != std::string::npos) {
    url.fragment = encode_c0(std::string_view(rest).substr(hash + 1));
    rest.resize(hash);
  }
  size_t question = rest.find('?');
  if (question != std::string::npos) {
    url.query = encode_c0(std::string_view(rest).substr(question + 1));
    rest.resize(question);
  }

  std::string_view remaining = rest;
  if (remaining.starts_with("//")) {
    remaining.remove_prefix(2);
    if (special) {
      while (remaining.starts_with("/")) remaining.remove_prefix(1);
    }
    size_t end = remaining.find('/');
    std::string_view authority = remaining.substr(0, end);
    // A file URL takes the non-special rules here, under which an empty host is allowed.
    auto host = parse_host(authority, special && url.scheme != "file");
    if (!host) return err(host.error());
    url.host = std::move(host).value();
    remaining = end == std::string_view::npos ? std::string_view{} : remaining.substr(end);
  } else if (special && url.scheme != "file") {
    return err("a special URL without a host");
  }
  url.path = encode_c0(remaining);
  return url;
}

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop; an empty query gives one empty
  // piece, which is skipped.
  while (start <= query.size()) {
    size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view piece = query.substr(start, amp - start);
    start = amp + 1;
    if (piece.empty()) continue;
    size_t eq = piece.find('=');
    std::string name(piece.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1));
    // Plus signs turn into blanks before the escapes are decoded, so "a%2Bb+c" gives "a+b c" and
    // an escaped plus survives.
    for (char& c : name)
      if (c == '+') c = ' ';
    for (char& c : value)
      if (c == '+') c = ' ';
    pairs.emplace_back(text::sanitize_utf8(percent_decode(name)), text::sanitize_utf8(percent_decode(value)));
  }
  return pairs;
}

std::string link_action(const LinkUrl& url) {
  if (url.host && !url.host->empty()) return text::ascii_lower(*url.host);
  std::string_view path = url.path;
  while (path.starts_with("/")) path.remove_prefix(1);
  while (path.ends_with("/")) path.remove_suffix(1);
  return text::ascii_lower(path);
}

std::optional<std::string> link_text(const LinkUrl& url) {
  if (!url.query) return std::nullopt;
  for (auto& [name, value] : form_pairs(*url.query)) {
    if (name != "text") continue;
    std::string cut(text::cut_chars(value, kLinkTextLimit));
    // The first pair named "text" decides: if it is blank, a later one is not tried. The cut comes
    // first, so words after 5000 leading blanks do not count.
    if (text::is_blank(cut)) return std::nullopt;
    return cut;
  }
  return std::nullopt;
}

std::string link_for_hand_over(std::string_view link) {
  if (link.size() <= kHandOverWholeLimit) return std::string(link);
  // A text that does not parse or has another scheme goes out unchanged, whatever its length.
  auto url = parse_link_url(link);
  if (!url || url->scheme != "sorvane") return std::string(link);
  // What the running program reads of a link is its action and its text:
  // the rest (a path under a host, later pairs, the fragment) does nothing.
  // An action that is not a plain word names no action, as none does.
  std::string out = "sorvane://";
  const std::string action = link_action(*url);
  const bool word = !action.empty() && action.size() <= 32 &&
                    std::all_of(action.begin(), action.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  if (word) out += action;
  if (auto text = link_text(*url)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "?text=";
    for (unsigned char c : *text) {
      // Everything outside these characters is escaped, "&", "+" and "%" among them, so that
      // form_pairs reads back exactly the same text.
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '.' || c == '_' || c == '~';
      if (plain) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  return out;
}

}  // namespace sv::app
