// minisign key and signature files: any text gives a key, a signature or an
// error sentence; a signature that parses can be checked against a key that
// parses without crashing, whatever the bytes. Base64 is strict: only the one
// canonical text of some bytes decodes, checked against libsodium's encoder.
#include <sodium.h>

#include <span>
#include <string>

#include "fuzz/fuzz_check.h"
#include "updater/minisign.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellora::updater;
  const std::string_view text = vellora::fuzz::as_text(data, size);
  if (auto decoded = decode_base64(text)) {
    std::string encoded(sodium_base64_ENCODED_LEN(decoded->size(), sodium_base64_VARIANT_ORIGINAL),
                        '\0');
    sodium_bin2base64(encoded.data(), encoded.size(),
                      reinterpret_cast<const unsigned char*>(decoded->data()), decoded->size(),
                      sodium_base64_VARIANT_ORIGINAL);
    encoded.resize(encoded.size() - 1);  // the final NUL
    FUZZ_CHECK(encoded == text);
  }
  auto key = parse_public_key(text);
  auto signature = parse_signature(text);
  if (!key) FUZZ_CHECK(!key.error().text().empty());
  if (!signature) FUZZ_CHECK(!signature.error().text().empty());
  if (signature) {
    // The signature's own text stands in for the key and for the data.
    MinisignPublicKey stand_in;
    stand_in.key_id = signature->key_id;
    const MinisignPublicKey& checked = key ? *key : stand_in;
    FUZZ_CHECK(!verify_signature(checked, *signature, std::span(data, size)));
  }
  // The same text as the manifest and the configuration carry it.
  (void)verify_minisign(text, text, std::span(data, size));
  return 0;
}
