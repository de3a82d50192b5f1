/*
 * Checks that a block of data was signed by the holder of a given key. verify_minisign removes the
 * outer base64 from both texts, hands the results to the two parsers, which decode the base64
 * lines inside them, and passes the parsed key and signature to verify_signature. Base64 therefore
 * occurs at two levels, and decode_base64 serves both. Parsing checks only the form; nothing read
 * from a signature is proven until verify_signature succeeds.
 */
#include "updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vellora::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

UpdateError error(std::string message) {
  return UpdateError{std::move(message)};
}

// sodium_init gives 0 the first time and 1 when already initialised, so only a negative result is
// a failure.
bool sodium_ready() {
  // sodium_init is safe to call more than once and from several threads.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Splits into lines at "\n" (a "\r" before it is dropped); a final line end
// gives no empty last line.
std::vector<std::string_view> split_lines(std::string_view text) {
  // The lines are views into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b"; empty
  // text gives no lines.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

// Works on groups of four characters, each giving three bytes less the padding. Empty text decodes
// to an empty string.
Result<std::string, UpdateError> decode_base64(std::string_view text) {
  // Checked here rather than by libsodium, whose decoder takes bytes outside
  // the alphabet for alphabet characters.
  const auto sextet = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return error("invalid base64 text");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    // Only the last group may be padded. An "=" anywhere else, as in "QQ=A", is counted as data
    // and then refused by sextet.
    const size_t padding = !last ? 0 : text[group + 3] != '=' ? 0 : text[group + 2] != '=' ? 1 : 2;
    uint32_t bits = 0;
    for (size_t i = 0; i < 4 - padding; ++i) {
      const int value = sextet(text[group + i]);
      if (value < 0) return error("invalid base64 text");
      bits = bits << 6 | static_cast<uint32_t>(value);
    }
    // Aligns a short group to 24 bits, so bytes are taken from the same places whatever the
    // padding. "QQ==" gives 16 and 16, thus 0x410000 and the byte 0x41; "QR==" gives 0x411000,
    // whose leftover bits are not zero, and is refused.
    bits <<= 6 * padding;
    // The bits a padded group leaves over must be zero: one text per value.
    if ((padding == 1 && (bits & 0xff) != 0) || (padding == 2 && (bits & 0xffff) != 0)) {
      return error("invalid base64 text");
    }
    out += static_cast<char>(bits >> 16);
    if (padding < 2) out += static_cast<char>(bits >> 8 & 0xff);
    if (padding < 1) out += static_cast<char>(bits & 0xff);
  }
  return out;
}

Result<MinisignPublicKey, UpdateError> parse_public_key(std::string_view file_text) {
  std::vector<std::string_view> lines = split_lines(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return error("the public key is not a minisign public-key file");
  }
  auto raw = decode_base64(lines[1]);
  // The exact size of 42 bytes is tested before the copies below, which read the id at offset 2
  // and the key at offset 10 without further checks.
  if (!raw || raw->size() != 2 + 8 + 32 || raw->compare(0, 2, "Ed") != 0) {
    return error("the public key is not a minisign Ed25519 key");
  }
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), raw->data() + 10, key.key.size());
  return key;
}

// Exactly four lines are required, so extra text after the global signature is refused. The first
// line's comment is covered by neither signature and is dropped.
Result<MinisignSignature, UpdateError> parse_signature(std::string_view file_text) {
  std::vector<std::string_view> lines = split_lines(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return error("the signature is not a minisign signature file");
  }
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 2 + 8 + 64) return error("the signature line is malformed");
  // Only the prehashed form: the legacy "Ed" form signs the whole file.
  if (raw->compare(0, 2, "ED") != 0) return error("the signature is not of the prehashed kind");
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) return error("the global signature is malformed");

  MinisignSignature signature;
  std::memcpy(signature.key_id.data(), raw->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), raw->data() + 10, signature.signature.size());
  // The prefix is left out because the global signature covers only the text after it; keeping it
  // would make the second check in verify_signature fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

Result<void, UpdateError> verify_signature(const MinisignPublicKey& key,
                                           const MinisignSignature& signature,
                                           std::span<const uint8_t> data) {
  if (!sodium_ready()) return error("the signature library could not be initialised");
  // The id only tells which key was meant and allows a clearer message. The proof comes from the
  // two checks below, which use the key itself.
  if (key.key_id != signature.key_id) {
    return error("the package was signed with another key than the configured one");
  }
  std::array<uint8_t, crypto_generichash_BYTES_MAX> hash{};
  // The digest length is an input to BLAKE2b, so another length would give a different hash and
  // not just a shorter one; the signature is over the 64-byte form.
  static_assert(crypto_generichash_BYTES_MAX == 64);
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  if (crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                  key.key.data()) != 0) {
    return error("the package's signature does not verify");
  }
  // The signed message is the 64 signature bytes followed directly by the comment, with no
  // separator: a 10-byte comment gives 74 bytes. This ties the comment to this one signature, so
  // it cannot be moved to another package.
  std::vector<uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return error("the signature's trusted comment does not verify");
  }
  return {};
}

Result<std::string, UpdateError> verify_minisign(std::string_view public_key_base64,
                                                 std::string_view signature_base64,
                                                 std::span<const uint8_t> data) {
  auto key_text = decode_base64(public_key_base64);
  if (!key_text) return error("the public key is not base64 text");
  auto key = TRY(parse_public_key(*key_text));
  auto signature_text = decode_base64(signature_base64);
  if (!signature_text) return error("the signature is not base64 text");
  auto signature = TRY(parse_signature(*signature_text));
  // Must come before the return: the comment is given out only once both signatures have been
  // verified.
  TRY(verify_signature(key, signature, data));
  return std::move(signature.trusted_comment);
}

}  // namespace vellora::updater
