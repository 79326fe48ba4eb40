#pragma once
// minisign signatures, checked with libsodium (Ed25519, and BLAKE2b-512 for
// the prehashed form). Only what minisign itself writes is accepted: exact
// line layout, exact decoded lengths, the algorithms "Ed" and "ED", and no
// bytes after the last line but its line end.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace sv::updater {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 hash of the file
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;                 // after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};  // over signature || trusted_comment
};

// The whole public-key file ("untrusted comment: ..." and the key line),
// itself in standard Base64, as the build setting holds it.
Result<MinisignPublicKey> decode_public_key(std::string_view file_base64);
// The key line alone (the second line of a minisign .pub file).
Result<MinisignPublicKey> decode_public_key_line(std::string_view line);

// The four lines of a .minisig file.
Result<MinisignSignature> decode_signature(std::string_view text);

// The check of a signature over data fed in pieces, so that a package is
// verified from its file without being held: "ED" hashes the pieces with
// BLAKE2b-512, "Ed" feeds them to the SHA-512 of the Ed25519 equation.
class SignatureCheck {
 public:
  // Fails at once on another key id or a trusted comment that does not
  // match its signature.
  static Result<SignatureCheck> start(const MinisignPublicKey& key, const MinisignSignature& sig);
  void update(std::string_view bytes);
  // Whether the signature covers exactly the bytes fed.
  Status finish();

 private:
  SignatureCheck(const MinisignPublicKey& key, const MinisignSignature& sig) : key_(key), sig_(sig) {}
  MinisignPublicKey key_;
  MinisignSignature sig_;
  crypto_generichash_state blake_{};
  crypto_hash_sha512_state sha_{};
};

// Checks the key id, the global signature over the trusted comment and the
// signature over `data`.
Status verify_signature(const MinisignPublicKey& key, const MinisignSignature& sig, std::string_view data);

// The value of the single "version:" token of a trusted comment (tokens are
// separated by spaces); fails when there is none or more than one.
Result<std::string> trusted_version(std::string_view trusted_comment);

}  // namespace sv::updater
