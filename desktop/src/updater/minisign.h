// minisign keys and signatures, verified with libsodium.
//
// Public key: the key file's text ("untrusted comment: ..." line, then the
// base64 of "Ed" + 8-byte key id + 32-byte Ed25519 key). Signature: the four
// lines of a .minisig file in the prehashed form: the base64 of "ED" + key id
// + Ed25519 signature of the BLAKE2b-512 hash of the data, the trusted
// comment, and the base64 of the global signature over the signature and the
// trusted comment's text.
//
// Thread safety: pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/update_error.h"

namespace vellora::updater {

struct MinisignPublicKey {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};         // over BLAKE2b-512 of the data
  std::string trusted_comment;                 // after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// Standard base64 (padding required, no blanks, unused bits zero); fails on
// anything else.
Result<std::string, UpdateError> decode_base64(std::string_view text);

// `file_text` is the key file's text itself.
Result<MinisignPublicKey, UpdateError> parse_public_key(std::string_view file_text);
Result<MinisignSignature, UpdateError> parse_signature(std::string_view file_text);

Result<void, UpdateError> verify_signature(const MinisignPublicKey& key,
                                           const MinisignSignature& signature,
                                           std::span<const uint8_t> data);

// Both texts as the manifest and the configuration hold them: base64 of the
// whole file. Gives the trusted comment, which the signature covers too.
Result<std::string, UpdateError> verify_minisign(std::string_view public_key_base64,
                                                 std::string_view signature_base64,
                                                 std::span<const uint8_t> data);

}  // namespace vellora::updater
