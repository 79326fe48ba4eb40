// Semantic versions, the minisign decoders and verifier, the manifest reader
// and the package check, with a key pair made here.

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "config/context.hpp"
#include "support/temp_dir.hpp"

#include "support/minisign_signer.hpp"
#include "support/package_files.hpp"
#include "updater/minisign.hpp"
#include "updater/semver.hpp"
#include "updater/update_check.hpp"
#include "updater/update_manifest.hpp"

namespace sv::updater {
namespace {

using testing::MinisignKeyPair;
using testing::to_base64;

// Checks what decides whether an update is accepted, from the smallest part up. Version texts are
// parsed and ranked, keys and signatures are decoded from Base64 and verified, whole or in pieces,
// and the manifest is read for one platform. check_package() joins these: the signature must hold,
// the signed version must be the offered one, and it must be newer than the running one. The last
// test runs the release script with minisign itself, to see that what it writes passes the same
// decoders and verifier.
TEST(SemVer, PrecedenceFollowsTheRules) {
  // Each is lower than the next.
  const std::vector<std::string> ordered = {
      "0.9.9",      "1.0.0-0.3.7",  "1.0.0-alpha",   "1.0.0-alpha.1", "1.0.0-alpha.beta",
      "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",    "1.0.0",
      "1.0.1",      "1.2.0",        "1.10.0",        "2.0.0"};
  // Neighbours are compared both ways. Numeric parts compare as numbers (beta.2 < beta.11, 1.2.0 <
  // 1.10.0), a number ranks below a word (alpha.1 < alpha.beta), a longer list above its own
  // beginning (alpha < alpha.1), and a release above its pre-releases.
  for (size_t i = 0; i + 1 < ordered.size(); ++i) {
    auto a = parse_semver(ordered[i]), b = parse_semver(ordered[i + 1]);
    ASSERT_TRUE(a.ok() && b.ok()) << ordered[i] << " " << ordered[i + 1];
    EXPECT_LT(compare_semver(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_semver(*b, *a), 0) << ordered[i + 1] << " > " << ordered[i];
  }
  EXPECT_EQ(compare_semver(*parse_semver("1.0.0+build.5"), *parse_semver("1.0.0")), 0) << "build metadata";
}

TEST(SemVer, RefusesWhatIsNotOne) {
  // Nothing is trimmed or guessed: spaces, a leading v, leading zeros and empty parts are errors.
  // The last one does not fit in 64 bits and must be refused, not wrapped to a smaller version.
  for (const char* bad : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b",
                          "1.0.0+", "1.0.0-a_b", " 1.0.0", "1.0.0 ", "1.-1.0", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad).ok()) << '"' << bad << '"';
}

struct Keys {
  MinisignKeyPair key;
  MinisignPublicKey decoded = *decode_public_key(key.public_key_setting());
};

TEST(Minisign, PublicKeySettingDecodes) {
  Keys k;
  // The setting is the whole key file in Base64, and the file's second line is Base64 again. 152
  // characters carry 112 to 114 bytes.
  EXPECT_EQ(k.key.public_key_setting().size(), 152u);
  EXPECT_EQ(k.decoded.key_id, k.key.key_id);
  EXPECT_EQ(k.decoded.key, k.key.public_key);

  const std::string file = k.key.public_key_file();
  // The cases break different layers: the outer Base64, the two-line form, or the inner key line
  // with its 42 bytes (2 of algorithm, 8 of key id, 32 of key).
  for (const std::string& bad : {
           std::string(),
           k.key.public_key_setting() + "=",                                              // bad Base64
           k.key.public_key_setting().substr(1),                                          // bad Base64
           to_base64(file + "\n"),                                                        // trailing junk
           to_base64(file.substr(file.find('\n') + 1)),                                   // no comment line
           to_base64("untrusted comment: x\n" + to_base64(std::string(41, 'E')) + "\n"),  // wrong length
           to_base64("untrusted comment: x\nRWX" + k.key.public_key_line().substr(3) + "\n"),
       })
    EXPECT_FALSE(decode_public_key(bad).ok()) << bad;
  // Another algorithm id in the key line.
  std::string line = k.key.public_key_line();
  // 2 + 40 bytes is the right length, so the algorithm id has to be the reason to refuse.
  std::string raw = "Ex" + std::string(40, '\1');
  EXPECT_FALSE(decode_public_key_line(to_base64(raw)).ok());
  EXPECT_TRUE(decode_public_key_line(line).ok());
}

TEST(Minisign, VerifierTable) {
  Keys k;
  MinisignKeyPair other;
  const std::string data =
      "\x7f"
      "ELF the package bytes";
  const std::string comment = "timestamp:1767175200\tfile:sorvane version:1.2.0 platform:linux-x86_64";

  auto flip = [](std::string s, size_t at) {
    s[at] ^= 1;
    return s;
  };
  // The signature of `data` by `other`'s secret key, under our key id.
  MinisignKeyPair impostor = other;
  // The key id is a plain label that can be copied. With it equal, the id check passes and the
  // signature itself has to fail.
  impostor.key_id = k.key.key_id;

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    bool valid;
  };
  // Two algorithms: without prehashing the signature is over the bytes themselves, with it over
  // their BLAKE2b hash. The id at the start of the signature line tells them apart.
  const std::string ed = k.key.sign(data, comment, false);
  const std::string ED = k.key.sign(data, comment, true);
  // Works on text whose last line is ended, as sign() gives it. The lines are then 0 the untrusted
  // comment, 1 the signature, 2 the trusted comment and 3 the global signature.
  auto lines = [](const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
      size_t nl = s.find('\n', start);
      out.push_back(s.substr(start, nl - start));
      start = nl + 1;
    }
    return out;
  };
  auto join = [](const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
  };
  std::vector<std::string> tampered_comment = lines(ED);
  // The global signature covers the package's signature and this comment, so it no longer fits,
  // though the package's signature still does.
  tampered_comment[2] =
      "trusted comment: timestamp:1767175200\tfile:sorvane version:9.9.9 platform:linux-x86_64";
  std::vector<std::string> short_sig = lines(ED);
  // Drops the last group of four characters: still proper Base64, but 72 bytes instead of 74 (2 of
  // algorithm, 8 of key id, 64 of signature), so the length has to give it away.
  short_sig[1] = short_sig[1].substr(0, short_sig[1].size() - 4);
  std::vector<std::string> short_global = lines(ED);
  short_global[3] = to_base64(std::string(63, 'g'));
  std::vector<std::string> unknown_alg = lines(ED);
  unknown_alg[1][1] = 'X';  // "RU" + "Q" or "R" spells the algorithm id in Base64

  const std::vector<Case> cases = {
      {"valid Ed", ed, data, true},
      {"valid ED", ED, data, true},
      {"no final line end", ED.substr(0, ED.size() - 1), data, true},
      {"flipped package byte (Ed)", ed, flip(data, 3), false},
      {"flipped package byte (ED)", ED, flip(data, data.size() - 1), false},
      {"empty package", ED, "", false},
      {"another key", other.sign(data, comment), data, false},
      {"another secret key under our key id", impostor.sign(data, comment), data, false},
      {"tampered trusted comment", join(tampered_comment), data, false},
      {"trailing junk", ED + "junk\n", data, false},
      {"trailing blank line", ED + "\n", data, false},
      {"carriage returns",
       [&] {
         std::string s = ED;
         // Steps 2 past the found place, over the inserted carriage return and the line end after
         // it; a step of 1 would find the same line end again and never finish.
         for (size_t at = 0; (at = s.find('\n', at)) != std::string::npos; at += 2) s.insert(at, "\r");
         return s;
       }(),
       data, false},
      {"bad Base64",
       [&] {
         std::string s = ED;
         s[ED.find('\n') + 5] = '*';
         return s;
       }(),
       data, false},
      {"short signature line", join(short_sig), data, false},
      {"short global signature", join(short_global), data, false},
      {"unknown algorithm", join(unknown_alg), data, false},
      {"three lines", join({lines(ED)[0], lines(ED)[1], lines(ED)[2]}), data, false},
      {"empty", "", data, false},
  };
  for (const auto& c : cases) {
    auto sig = decode_signature(c.signature);
    bool valid = sig.ok() && verify_signature(k.decoded, *sig, c.data).ok();
    EXPECT_EQ(valid, c.valid) << c.name << (sig.ok() ? "" : ": " + sig.error());
  }
  // The wrong key id is named as such.
  auto foreign = decode_signature(other.sign(data, comment));
  ASSERT_TRUE(foreign.ok());
  EXPECT_EQ(verify_signature(k.decoded, *foreign, data).error(), "the package was signed with another key");
}

TEST(Minisign, TrustedVersionIsTheOneToken) {
  // Tokens are parted by a space or a tab and must begin with version:, so myversion: is not one.
  // None and two are both errors, since the signed version would then be unknown or ambiguous.
  EXPECT_EQ(*trusted_version("timestamp:1 file:sorvane version:1.2.0 platform:linux-x86_64"), "1.2.0");
  EXPECT_EQ(*trusted_version("version:2.0.0-rc.1"), "2.0.0-rc.1");
  EXPECT_EQ(*trusted_version("file:x\tversion:1.0.1"), "1.0.1");
  EXPECT_FALSE(trusted_version("timestamp:1 file:sorvane").ok());
  EXPECT_FALSE(trusted_version("version:1.0.1 version:1.0.2").ok());
  EXPECT_FALSE(trusted_version("myversion:1.0.1").ok());
}

TEST(Manifest, ReadsThePlatformEntry) {
  // Fields the updater does not use, such as notes, extra and size, do no harm, and the entry for
  // linux-x86_64 is picked from among the platforms.
  auto m =
      parse_manifest(R"({"version":"1.2.0","notes":"n","pub_date":"2026-12-31T10:00:00Z","extra":[1],)"
                     R"("platforms":{"windows-x86_64":{"url":"https://x/w","signature":"w"},)"
                     R"("linux-x86_64":{"url":"https://dl.example/sorvane","signature":"sig","size":5}}})");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->version, "1.2.0");
  EXPECT_EQ(m->url, "https://dl.example/sorvane");
  EXPECT_EQ(m->signature, "sig");

  // Refused at reading, before a download could start: among others a version that is not semantic
  // or not text, an address without https or without a host, and a missing signature. The last has
  // version twice, which a lenient JSON reader would settle silently by keeping one.
  for (
      const char* bad : {
          "",
          "[]",
          R"({"version":"1.2.0"})",
          R"({"version":"1.2.0","platforms":{}})",
          R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://x","signature":"s"}}})",
          R"({"version":"1.2","platforms":{"linux-x86_64":{"url":"https://x","signature":"s"}}})",
          R"({"version":1,"platforms":{"linux-x86_64":{"url":"https://x","signature":"s"}}})",
          R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"http://x/p","signature":"s"}}})",
          R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://","signature":"s"}}})",
          R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://x"}}})",
          R"({"version":"1.2.0","platforms":{"linux-x86_64":"https://x"}})",
          R"({"version":"1.2.0","version":"1.3.0","platforms":{"linux-x86_64":{"url":"https://x","signature":"s"}}})",
      })
    EXPECT_FALSE(parse_manifest(bad).ok()) << bad;
}

// A package is checked in pieces, as it is read from its file: the verdict
// is libsodium's own over the whole, for both algorithms, whatever the
// pieces, and for signatures changed anywhere.
TEST(Minisign, PiecesAreCheckedAsTheWhole) {
  Keys k;
  std::string data(100000, '\0');
  randombytes_buf(data.data(), data.size());
  // Feeds the bytes in steps of piece; substr() cuts the last one short, and empty input goes from
  // start() to finish() with no update() between. 100000 bytes in steps of 65536 are 65536 and
  // 34464.
  auto check_in = [&](const MinisignSignature& sig, std::string_view bytes, size_t piece) {
    auto check = SignatureCheck::start(k.decoded, sig);
    if (!check) return false;
    for (size_t at = 0; at < bytes.size(); at += piece) check->update(bytes.substr(at, piece));
    return check->finish().ok();
  };
  for (bool prehashed : {false, true}) {
    for (size_t size : {size_t{0}, size_t{1}, size_t{64}, data.size()}) {
      const std::string_view bytes(data.data(), size);
      auto sig = decode_signature(k.key.sign(bytes, "version:1.2.0", prehashed)).value();
      // Pieces of 1 and 7 bytes end inside hash blocks, while 65536 ends on a block's edge, so
      // both left-over bytes and whole blocks are put to the test.
      for (size_t piece : {size_t{1}, size_t{7}, size_t{65536}})
        EXPECT_TRUE(check_in(sig, bytes, piece)) << prehashed << " " << size << " " << piece;
      if (size > 0) {
        std::string changed(bytes);
        changed[size / 2] ^= 1;
        EXPECT_FALSE(check_in(sig, changed, 4096)) << prehashed << " " << size;
        EXPECT_FALSE(check_in(sig, bytes.substr(0, size - 1), 4096)) << prehashed << " " << size;
      }
    }
  }
  // "Ed" is the Ed25519 equation computed here: compare it with libsodium's
  // check for signatures with a bit changed, and S + L (not reduced).
  const std::string_view bytes(data.data(), 1000);
  const auto good = decode_signature(k.key.sign(bytes, "version:1.2.0", false)).value();
  auto libsodium = [&](const std::array<uint8_t, 64>& s) {
    return crypto_sign_verify_detached(s.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size(), k.decoded.key.data()) == 0;
  };
  auto ours = [&](const std::array<uint8_t, 64>& s) {
    MinisignSignature sig = good;
    sig.signature = s;
    // The trusted comment's signature covers the changed bytes too: sign
    // it again, so that only the package's part is in question.
    std::vector<uint8_t> comment(s.begin(), s.end());
    comment.insert(comment.end(), good.trusted_comment.begin(), good.trusted_comment.end());
    crypto_sign_detached(sig.global_signature.data(), nullptr, comment.data(), comment.size(),
                         k.key.secret_key.data());
    auto check = SignatureCheck::start(k.decoded, sig);
    if (!check) return false;
    check->update(bytes);
    return check->finish().ok();
  };
  EXPECT_TRUE(ours(good.signature));
  // Bits 0 to 255 are R and the rest S, and steps of 3 touch every byte of both. Bit 99, for
  // example, is byte 12, bit 3. The two verdicts must agree, whichever they are.
  for (size_t bit = 0; bit < 512; bit += 3) {
    auto s = good.signature;
    s[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
    EXPECT_EQ(ours(s), libsodium(s)) << "bit " << bit;
  }
  static const uint8_t kL[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                 0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                 0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  auto s = good.signature;
  unsigned carry = 0;
  // Adds L to S, the second half, from the lowest byte up; a sum is at most 255 + 255 + 1 = 511,
  // so the carry is 0 or 1. L times the base point is the neutral element, so the equation alone
  // would accept S + L as well: it takes a range check on S to refuse it.
  for (size_t i = 0; i < 32; ++i) {
    unsigned sum = s[32 + i] + kL[i] + carry;
    s[32 + i] = static_cast<uint8_t>(sum);
    carry = sum >> 8;
  }
  if (carry == 0 && s[63] < 0x20) {  // still a 253-bit number: the form an attacker would try
    EXPECT_FALSE(libsodium(s));
    EXPECT_FALSE(ours(s));
  }
}

TEST(PackageCheck, TheSignedVersionDecides) {
  Keys k;
  UpdateSettings settings;
  settings.endpoint = "https://dl.example/download/latest.json";
  settings.public_key = k.key.public_key_setting();
  settings.running_version = "1.0.0";
  auto updater = make_updater(settings);
  ASSERT_TRUE(updater.ok()) << updater.error();
  testing::TempDir dir;
  const auto package = testing::package_file(dir.path(), "package");
  auto signed_as = [&](const std::string& v) { return k.key.sign("package", "timestamp:1 version:" + v); };

  EXPECT_TRUE(check_package(*updater, signed_as("1.0.1"), package, "1.0.1").ok());
  // Both versions are newer than 1.0.0 and the signature is genuine, but the version offered must
  // equal the one signed.
  EXPECT_EQ(check_package(*updater, signed_as("1.1.0"), package, "1.2.0").error(),
            "the package is signed as version 1.1.0, not 1.2.0");
  // Offer and signature agree, yet an old release keeps its genuine signature, so its age has to
  // be checked as well.
  EXPECT_EQ(check_package(*updater, signed_as("0.9.0"), package, "0.9.0").error(),
            "the signed version 0.9.0 is not newer than the running one");
  EXPECT_FALSE(check_package(*updater, signed_as("1.0.0"), package, "1.0.0").ok());
  EXPECT_FALSE(check_package(*updater, k.key.sign("package", "timestamp:1"), package, "1.0.1").ok());

  settings.endpoint = "http://dl.example/download/latest.json";
  EXPECT_FALSE(make_updater(settings).ok());
  settings.endpoint = "https://dl.example/download/latest.json";
  settings.public_key = "";
  EXPECT_FALSE(make_updater(settings).ok());
}

TEST(PackageCheck, TheBuiltInSettingsAreUsable) {
  const config::Context& c = config::builtin_context();
  UpdateSettings settings;
  settings.endpoint = c.updater.endpoints.at(0);
  settings.public_key = c.updater.pubkey;
  settings.running_version = c.version;
  auto updater = make_updater(settings);
  EXPECT_TRUE(updater.ok()) << updater.error();
  EXPECT_EQ(c.updater.ca_file, "") << "releases trust the system's certificates only";
  EXPECT_EQ(c.updater.first_check_delay_ms, 30000);
}

// The release tooling and the program agree: a key pair and a signature made
// by minisign itself through scripts/sign-release.
TEST(SignRelease, WritesWhatTheUpdaterAccepts) {
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  testing::TempDir dir;
  const std::string d = dir.path().string();
  // Begins as an ELF file does, since the script refuses other files, as the last cases show.
  std::ofstream(d + "/sorvane", std::ios::binary) << std::string(
                                                         "\x7f"
                                                         "ELF") +
                                                         std::string(5000, 'x');
  const std::string script = std::string(SV_SOURCE_DIR) + "/scripts/sign-release";
  // -W makes a key without a password, so nothing waits for input. The script's standard output
  // goes to entry.json and its messages are dropped.
  ASSERT_EQ(std::system(("cd " + d + " && minisign -G -W -p k.pub -s k.key >/dev/null 2>&1 && " + script +
                         " sorvane 1.3.0-beta.2 k.key https://dl.example/p >entry.json 2>/dev/null")
                            .c_str()),
            0);
  auto slurp = [&](const std::string& name) {
    std::ifstream in(d + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Read strictly, so a stray word that the script printed beside the JSON would fail here.
  auto entry = parse_json_strict(slurp("entry.json"));
  ASSERT_TRUE(entry.ok()) << slurp("entry.json");
  const std::string signature = (*entry)["linux-x86_64"]["signature"].get<std::string>();
  EXPECT_EQ((*entry)["linux-x86_64"]["url"], "https://dl.example/p");
  // The entry carries the whole signature file, line ends included, since decode_signature() needs
  // its four lines.
  EXPECT_EQ(signature, slurp("sorvane.minisig"));

  std::string pub = slurp("k.pub");
  auto key = decode_public_key(to_base64(pub));
  ASSERT_TRUE(key.ok()) << key.error();
  // minisign writes the key id without leading zeros: 148 or 152 characters.
  EXPECT_LE(to_base64(pub).size(), 152u);
  auto sig = decode_signature(signature);
  ASSERT_TRUE(sig.ok()) << sig.error();
  EXPECT_TRUE(sig->prehashed) << "minisign 0.11 signs prehashed";
  EXPECT_TRUE(verify_signature(*key, *sig, slurp("sorvane")).ok());
  EXPECT_EQ(*trusted_version(sig->trusted_comment), "1.3.0-beta.2");

  // Refused input: not a program, not a semantic version, not https.
  for (std::string args :
       {"k.pub 1.3.0 k.key", "sorvane 1.3 k.key", "sorvane 1.3.0 k.key http://dl.example/p"})
    EXPECT_NE(std::system(("cd " + d + " && " + script + " " + args + " >/dev/null 2>&1").c_str()), 0)
        << args;
}

}  // namespace
}  // namespace sv::updater
