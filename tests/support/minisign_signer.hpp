/*
 * Makes a fresh Ed25519 key pair with a random key id, then renders the public key and signatures
 * over given data as minisign text. The key id goes into both the key line and the signature line,
 * which ties a signature to its key.
 */
#pragma once
// A minisign key pair made at run time, writing files in minisign's own
// layout: for the updater's tests (the project's real key never enters the
// repository).

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sv::testing {

// Standard base64 with padding. libsodium's length counts a closing NUL, so 3 bytes need a buffer
// of 5 and leave 4 characters.
inline std::string to_base64(const void* data, size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size,
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}
inline std::string to_base64(std::string_view s) { return to_base64(s.data(), s.size()); }

struct MinisignKeyPair {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> public_key{};
  std::array<uint8_t, 64> secret_key{};

  MinisignKeyPair() {
    // A negative result is a failure; 1 means that the library was already initialised and is
    // fine.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key.data(), secret_key.data());
    randombytes_buf(key_id.data(), key_id.size());
  }

  // The key line of the .pub file.
  std::string public_key_line() const {
    // 2 + 8 + 32 = 42 bytes, which make 56 characters without padding. The key's tag stays "Ed"
    // even when its signatures are prehashed.
    std::vector<uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), key_id.begin(), key_id.end());
    bytes.insert(bytes.end(), public_key.begin(), public_key.end());
    return to_base64(bytes.data(), bytes.size());
  }
  std::string public_key_file() const {
    return "untrusted comment: minisign public key " + hex_id() + "\n" + public_key_line() + "\n";
  }
  // What the build setting SV_UPDATE_PUBKEY holds.
  std::string public_key_setting() const { return to_base64(public_key_file()); }

  // A .minisig text over `data`: "ED" (prehashed) or "Ed".
  std::string sign(std::string_view data, std::string_view trusted_comment, bool prehashed = true) const {
    std::array<uint8_t, 64> sig{};
    // The prehashed form signs the 64-byte BLAKE2b hash of the data, the other form the data
    // itself. The tag written below must match the choice, because a verifier picks its method by
    // it.
    if (prehashed) {
      std::array<uint8_t, 64> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()),
                         data.size(), nullptr, 0);
      crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), secret_key.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(data.data()),
                           data.size(), secret_key.data());
    }
    std::vector<uint8_t> line{'E', static_cast<uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id.begin(), key_id.end());
    line.insert(line.end(), sig.begin(), sig.end());
    // The second signature covers the first one's 64 raw bytes followed by the comment text,
    // without the "trusted comment: " label or the newline. Changing either part breaks it.
    std::vector<uint8_t> global_input(sig.begin(), sig.end());
    global_input.insert(global_input.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_input.data(), global_input.size(), secret_key.data());
    return "untrusted comment: signature from minisign secret key\n" + to_base64(line.data(), line.size()) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
           to_base64(global.data(), global.size()) + "\n";
  }

  std::string hex_id() const {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Prints the id as a little-endian number, last byte first: bytes 01 … AB give "AB…01". The
    // test comes before the decrement, so the unsigned index stops after 0.
    for (size_t i = key_id.size(); i-- > 0;) {
      out += digits[key_id[i] >> 4];
      out += digits[key_id[i] & 15];
    }
    return out;
  }
};

}  // namespace sv::testing
