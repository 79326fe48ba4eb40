// minisign signature decoder and verifier: never crashes on any text, and a
// decoded signature checked against any data and key gives an answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/minisign.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto signature = sv::updater::decode_signature(text);
  if (!signature.ok()) return 0;
  sv::updater::MinisignPublicKey key;
  key.key_id = signature->key_id;  // past the key id check, into the Ed25519 checks
  (void)sv::updater::verify_signature(key, *signature, text);
  (void)sv::updater::trusted_version(signature->trusted_comment);
  return 0;
}
