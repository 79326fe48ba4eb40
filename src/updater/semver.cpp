/*
 * Parses version text strictly and orders parsed versions. parse_semver strips the text from the
 * back, build part first and then pre-release, until only the three core numbers are left.
 * compare_semver relies on what the parser enforces, above all that numeric identifiers have no
 * leading zeros.
 */
#include "updater/semver.hpp"

#include <algorithm>
#include <limits>

namespace sv::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

Result<uint64_t> number(std::string_view s) {
  if (s.empty() || !all_digits(s)) return err("not a number");
  if (s.size() > 1 && s[0] == '0') return err("leading zero");
  uint64_t v = 0;
  for (char c : s) {
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, so `v` cannot wrap. For 18446744073709551615 the last digit 5
    // allows v up to 1844674407370955161, which is just what it holds; a last digit of 6 lowers
    // the limit by one and fails.
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) return err("too large");
    v = v * 10 + digit;
  }
  return v;
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and empty text gives one empty piece.
// That is how the parser notices a stray dot or a dash with nothing after it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  auto bad = [&] { return err("not a semantic version: \"" + std::string(text.substr(0, 64)) + "\""); };
  std::string_view rest = text;
  // The build part goes first because it may contain a dash: in "1.0.0+a-b" the dash does not
  // start a pre-release.
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    for (auto id : split(rest.substr(plus + 1), '.'))
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return bad();
    rest = rest.substr(0, plus);
  }
  SemVer v;
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (auto id : split(rest.substr(dash + 1), '.')) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return bad();
      // Only all-digit identifiers are held to this: "01" is refused, "0a" is not.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') return bad();
      v.pre_release.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  auto core = split(rest, '.');
  if (core.size() != 3) return bad();
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return bad();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

int compare_semver(const SemVer& a, const SemVer& b) {
  auto three_way = [](auto x, auto y) { return x < y ? -1 : (x > y ? 1 : 0); };
  if (int c = three_way(a.major, b.major)) return c;
  if (int c = three_way(a.minor, b.minor)) return c;
  if (int c = three_way(a.patch, b.patch)) return c;
  // The flags are compared as numbers: for 1.0.0 against 1.0.0-rc that is true against false, so 1
  // and the release is higher.
  if (a.pre_release.empty() || b.pre_release.empty())
    return three_way(a.pre_release.empty(), b.pre_release.empty());
  for (size_t i = 0; i < a.pre_release.size() && i < b.pre_release.size(); ++i) {
    const std::string& x = a.pre_release[i];
    const std::string& y = b.pre_release[i];
    bool xn = all_digits(x), yn = all_digits(y);
    int c = 0;
    // Without leading zeros the longer number is the larger ("9" before "10"), and equal lengths
    // compare as text. Nothing is converted, so identifiers of any length cannot overflow.
    if (xn && yn)
      c = x.size() != y.size() ? three_way(x.size(), y.size()) : three_way(x.compare(y), 0);
    else if (xn != yn)
      c = xn ? -1 : 1;
    else
      c = three_way(x.compare(y), 0);
    if (c) return c;
  }
  return three_way(a.pre_release.size(), b.pre_release.size());
}

}  // namespace sv::updater
