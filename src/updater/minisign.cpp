/*
 * Decodes minisign keys and signature texts into fixed-size structs and checks an Ed25519
 * signature over data that arrives in pieces. The decoders settle only the form; SignatureCheck
 * does the cryptography. Its start() compares key ids, verifies the signed comment and prepares
 * one of two hash states, which update() feeds and finish() consumes, so the order is start, then
 * the data in sequence, then a single finish. trusted_version merely reads a comment, so its
 * answer is worth something only for a comment that start() has accepted.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

#include "base/text.hpp"

namespace sv::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// The static is set once, even with several threads calling, and a failure is remembered for the
// life of the process. sodium_init returns 1 when the library was already set up, hence the test
// for a non-negative value.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict standard Base64 (padding required, no white space).
std::optional<std::vector<uint8_t>> base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Four characters give at most three bytes, and the extra 3 covers what the division drops: the
  // 56 characters of a key line get 14 * 3 + 3 = 45 bytes of room for 42.
  std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
  size_t len = 0;
  const char* end = nullptr;
  // Because `end` is passed, libsodium reports where it stopped instead of failing on a foreign
  // character, so the comparison with the end of the text is what refuses trailing characters.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// Fails on a carriage return or a NUL byte anywhere.
std::optional<std::vector<std::string_view>> lines_of(std::string_view text) {
  if (text.find('\r') != std::string_view::npos || text.find('\0') != std::string_view::npos)
    return std::nullopt;
  return text::split_lines(text);
}

// N comes from the destination, so `from` must have at least N readable bytes; the decoders check
// the exact decoded size before they call this.
template <size_t N>
void copy_to(std::array<uint8_t, N>& out, const uint8_t* from) {
  std::memcpy(out.data(), from, N);
}

}  // namespace

Result<MinisignPublicKey> decode_public_key_line(std::string_view line) {
  auto bytes = base64(line);
  // 42 bytes are 2 of algorithm, 8 of key id and 32 of key, which gives the offsets 2 and 10
  // below.
  if (!bytes || bytes->size() != 42) return err("the update key is not a minisign public key");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return err("the update key is not an Ed25519 minisign key");
  MinisignPublicKey key;
  copy_to(key.key_id, bytes->data() + 2);
  copy_to(key.key, bytes->data() + 10);
  return key;
}

Result<MinisignPublicKey> decode_public_key(std::string_view file_base64) {
  auto file = base64(file_base64);
  if (!file) return err("the update key is not Base64");
  // The lines are views into the bytes that `file` owns, so `file` has to stay alive until the key
  // line is decoded.
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (!lines || lines->size() != 2 || !(*lines)[0].starts_with(kUntrusted))
    return err("the update key is not a minisign public-key file");
  return decode_public_key_line((*lines)[1]);
}

Result<MinisignSignature> decode_signature(std::string_view text) {
  auto lines = lines_of(text);
  if (!lines || lines->size() != 4 || !(*lines)[0].starts_with(kUntrusted) ||
      !(*lines)[2].starts_with(kTrusted))
    return err("the signature is not a minisign signature");
  auto sig = base64((*lines)[1]);
  // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
  if (!sig || sig->size() != 74) return err("the signature line has the wrong form");
  MinisignSignature out;
  if ((*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
    return err("the signature uses an unknown algorithm");
  out.prehashed = (*sig)[1] == 'D';
  copy_to(out.key_id, sig->data() + 2);
  copy_to(out.signature, sig->data() + 10);
  // The prefix is cut off because the global signature covers only the text after it; left in, it
  // would make the check in start() fail.
  out.trusted_comment = std::string((*lines)[2].substr(kTrusted.size()));
  auto global = base64((*lines)[3]);
  if (!global || global->size() != 64) return err("the trusted comment's signature has the wrong form");
  copy_to(out.global_signature, global->data());
  return out;
}

Result<SignatureCheck> SignatureCheck::start(const MinisignPublicKey& key, const MinisignSignature& sig) {
  if (!sodium_ready()) return err("libsodium cannot start");
  if (sig.key_id != key.key_id) return err("the package was signed with another key");

  // The signed message is the 64 signature bytes followed by the comment, which ties the comment
  // to this one signature: a comment taken from another package's signature does not verify here.
  std::vector<uint8_t> comment(sig.signature.begin(), sig.signature.end());
  comment.insert(comment.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), comment.data(), comment.size(),
                                  key.key.data()) != 0)
    return err("the trusted comment does not match its signature");

  SignatureCheck check(key, sig);
  if (sig.prehashed) {
    // The digest length is a parameter of BLAKE2b itself, so finish() has to ask for the same
    // length as is set here.
    crypto_generichash_init(&check.blake_, nullptr, 0, crypto_generichash_BYTES_MAX);
  } else {
    // Ed25519 hashes R || A || message; the message part streams.
    crypto_hash_sha512_init(&check.sha_);
    // R is the first half of the signature. It and the key must be hashed before any data, so that
    // update() has only to append.
    crypto_hash_sha512_update(&check.sha_, sig.signature.data(), 32);
    crypto_hash_sha512_update(&check.sha_, key.key.data(), key.key.size());
  }
  return check;
}

// Piece boundaries do not matter, only the order: "ab" then "c" hashes like "abc".
void SignatureCheck::update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (sig_.prehashed)
    crypto_generichash_update(&blake_, p, bytes.size());
  else
    crypto_hash_sha512_update(&sha_, p, bytes.size());
}

Status SignatureCheck::finish() {
  const Status mismatch = err("the package does not match its signature");
  if (sig_.prehashed) {
    std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash_final(&blake_, hash.data(), hash.size());
    // In this form the signed message is the 64-byte hash, not the package itself.
    if (crypto_sign_verify_detached(sig_.signature.data(), hash.data(), hash.size(), key_.key.data()) != 0)
      return mismatch;
    return ok();
  }
  // The Ed25519 check [S]B - [k]A == R with k = SHA-512(R || A || M) mod L,
  // as crypto_sign_verify_detached makes it, but with M hashed in pieces.
  const uint8_t* r = sig_.signature.data();
  const uint8_t* s = sig_.signature.data() + 32;
  // The reduction takes 64 bytes, so S goes in the low half of a little-endian number whose upper
  // half is zero. S comes back unchanged only when it is below L; with 7 in place of L, 5 stays 5
  // but 12 becomes 5 and is refused. Without this, S + L would pass as a second signature for the
  // same data.
  std::array<uint8_t, 64> wide{};
  std::memcpy(wide.data(), s, 32);
  std::array<uint8_t, 32> reduced{};
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  if (sodium_memcmp(reduced.data(), s, 32) != 0) return mismatch;  // S must be below L
  // A small-order or malformed R never comes out of a valid key's signing.
  if (crypto_core_ed25519_is_valid_point(r) == 0) return mismatch;
  // `wide` is used again here, all 64 bytes of it overwritten by the digest.
  crypto_hash_sha512_final(&sha_, wide.data());
  std::array<uint8_t, 32> k{};
  crypto_core_ed25519_scalar_reduce(k.data(), wide.data());
  // Both scalars are already reduced and must enter the equation as they are; clamping would
  // change their bits. A multiplication also fails for a zero scalar or an unusable key point, and
  // that counts as a mismatch.
  std::array<uint8_t, 32> sb{}, ka{}, computed{};
  if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), s) != 0 ||
      crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), key_.key.data()) != 0 ||
      crypto_core_ed25519_sub(computed.data(), sb.data(), ka.data()) != 0)
    return mismatch;
  if (sodium_memcmp(computed.data(), r, 32) != 0) return mismatch;
  return ok();
}

Status verify_signature(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view data) {
  SV_TRY_ASSIGN(auto check, SignatureCheck::start(key, sig));
  check.update(data);
  return check.finish();
}

Result<std::string> trusted_version(std::string_view trusted_comment) {
  constexpr std::string_view kToken = "version:";
  std::optional<std::string> found;
  size_t start = 0;
  // The last token ends at the size, which puts `start` one past it and ends the loop: in "a
  // version:1.2" (13 characters) the tokens start at 0 and 2, then `start` is 14. An empty comment
  // gives one empty token.
  while (start <= trusted_comment.size()) {
    size_t end = trusted_comment.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = trusted_comment.size();
    std::string_view token = trusted_comment.substr(start, end - start);
    if (token.starts_with(kToken)) {
      // A second token is refused even when it repeats the same value. A bare "version:" counts as
      // found, with an empty value.
      if (found) return err("the trusted comment names more than one version");
      found = std::string(token.substr(kToken.size()));
    }
    start = end + 1;
  }
  if (!found) return err("the trusted comment names no version");
  return *found;
}

}  // namespace sv::updater
