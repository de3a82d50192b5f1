/*
 * Exercises reading and verifying minisign keys and signatures, with keys and signatures made
 * while the tests run. Keys and signatures travel as the base64 of whole minisign files:
 * verify_minisign takes that form, while parse_public_key and parse_signature take the decoded
 * text. Tests that need to alter a single field parse first and then call verify_signature. The
 * base64 decoder is tested on its own as well, because a lenient decoder would let altered
 * signature texts pass as the original.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

#include "updater_test_support.h"

namespace vellora::updater {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// The folder and both keys are made once and shared by the tests of the suite, so a test must
// alter copies or parsed values, not the keys themselves.
class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first because both keys are made inside it.
    folder_ = new TempDir();
    key_ = new testing::TestKey(testing::make_key(folder_->path(), "a"));
    other_ = new testing::TestKey(testing::make_key(folder_->path(), "b"));
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
    delete folder_;
  }
  // Dereferences the decoder's result unchecked, so it may be given only valid base64, such as a
  // generated key or signature.
  static std::string file_text(std::string_view base64) { return *decode_base64(base64); }

  static inline TempDir* folder_ = nullptr;
  static inline testing::TestKey* key_ = nullptr;
  static inline testing::TestKey* other_ = nullptr;
};

TEST_F(Minisign, ConfiguredKeyIsTheBase64OfTheKeyFile) {
  // minisign writes the key id without leading zeros, so a generated key's
  // file (and its base64) is not always 152 characters long.
  std::string text = file_text(key_->public_key_base64);
  EXPECT_TRUE(text.starts_with("untrusted comment: minisign public key "));
  EXPECT_TRUE(parse_public_key(text));
}

TEST_F(Minisign, AcceptsDataSignedWithTheKey) {
  auto data = testing::to_bytes("package bytes");
  std::string signature = testing::sign(*key_, data, folder_->path());
  EXPECT_TRUE(verify_minisign(key_->public_key_base64, signature, data));
}

TEST_F(Minisign, RefusesChangedDataAndOtherKeys) {
  auto data = testing::to_bytes("package bytes");
  std::string signature = testing::sign(*key_, data, folder_->path());

  // Only one letter differs (e becomes E) and the length stays the same, so the content itself has
  // to be covered by the signature.
  auto changed =
      verify_minisign(key_->public_key_base64, signature, testing::to_bytes("packagE bytes"));
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().text(), "the package's signature does not verify");

  // The signature is correct for this data but carries the other key's id, which gives an error of
  // its own instead of the general one.
  std::string by_other = testing::sign(*other_, data, folder_->path());
  auto other = verify_minisign(key_->public_key_base64, by_other, data);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().text(),
            "the package was signed with another key than the configured one");
}

TEST_F(Minisign, RefusesAnotherKeyThatClaimsTheSameKeyId) {
  auto data = testing::to_bytes("package bytes");
  auto signature = parse_signature(file_text(testing::sign(*key_, data, folder_->path())));
  auto impostor = parse_public_key(file_text(other_->public_key_base64));
  ASSERT_TRUE(signature && impostor);
  // With the ids made equal, the id comparison can no longer tell the keys apart. The refusal has
  // to come from the signature check, hence the same error as for changed data.
  impostor->key_id = signature->key_id;
  auto result = verify_signature(*impostor, *signature, data);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "the package's signature does not verify");
}

TEST_F(Minisign, RefusesAChangedTrustedComment) {
  auto data = testing::to_bytes("package bytes");
  auto signature = parse_signature(file_text(testing::sign(*key_, data, folder_->path())));
  auto key = parse_public_key(file_text(key_->public_key_base64));
  ASSERT_TRUE(signature && key);
  // Verifies before the edit, so that the later refusal can only come from the changed comment.
  EXPECT_TRUE(verify_signature(*key, *signature, data));
  // minisign covers the trusted comment with a second signature. The one over the data still holds
  // here, which is why a different error is expected.
  signature->trusted_comment += " (edited)";
  auto result = verify_signature(*key, *signature, data);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "the signature's trusted comment does not verify");
}

TEST(Base64, DecodesOnlyCanonicalStandardBase64) {
  struct Case {
    std::string text;
    std::optional<std::string> decoded;
  };
  // Worked bits: in "QQ==" the two characters are 010000 010000, giving the byte 01000001 ("A")
  // and four zero bits left over. In "QR==" the second is 010001, so the leftover bits are 0001.
  // Accepting that would give two texts for the same byte. "+/8=" covers both non-alphanumeric
  // characters of the alphabet and bytes above 0x7f. The text with a NUL needs its explicit
  // length, or it would end after "QU".
  const Case cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"+/8=", "\xfb\xff"},
      {"QQ", std::nullopt},        // padding missing
      {"QQ=", std::nullopt},       // padding short
      {"QQ===", std::nullopt},     // padding long
      {"Q===", std::nullopt},      // one character cannot end a group
      {"QR==", std::nullopt},      // bits left over after the last byte
      {"QUJ=QUJD", std::nullopt},  // padding before the end
      {"QU-D", std::nullopt},      // the URL alphabet is not this one
      {"QU_D", std::nullopt},
      {"QU D", std::nullopt},
      {"QUJD\n", std::nullopt},
      {std::string("QU\0D", 4), std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = decode_base64(c.text);
    if (c.decoded) {
      ASSERT_TRUE(decoded) << c.text;
      EXPECT_EQ(*decoded, *c.decoded) << c.text;
    } else {
      EXPECT_FALSE(decoded) << c.text;
    }
  }
  // Every byte outside the alphabet, in each place of a group.
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    // isalnum gets the int, which stays within 0 to 255. A plain char could be negative for bytes
    // from 0x80 on, which isalnum does not allow.
    const bool in_alphabet = std::isalnum(byte) || c == '+' || c == '/';
    // "=" is padding and not part of the alphabet; the table above covers its right and wrong
    // places.
    if (in_alphabet || c == '=') continue;
    for (size_t at = 0; at < 4; ++at) {
      std::string text = "QUJD";
      text[at] = c;
      EXPECT_FALSE(decode_base64(text)) << "byte " << byte << " at " << at;
    }
  }
}

TEST_F(Minisign, ASignatureWithAByteOutsideTheAlphabetDoesNotVerify) {
  // A high byte in place of "/" once decoded the same; find a signature whose
  // signature line has a "/" to replace.
  for (int attempt = 0; attempt < 50; ++attempt) {
    // The number changes the data, and with it the signature, so each attempt has a new chance of
    // containing a "/".
    auto data = testing::to_bytes("package bytes " + std::to_string(attempt));
    std::string file = file_text(testing::sign(*key_, data, folder_->path()));
    // The first line of the file is the untrusted comment; the signature line starts after its
    // newline.
    const size_t line = file.find('\n') + 1;
    const size_t slash = file.find('/', line);
    // The "/" found may lie on a later line, or there may be none. npos is the largest size_t, so
    // this comparison skips both.
    if (slash >= file.find('\n', line)) continue;
    // The unaltered file must verify after being encoded again, so the refusals below are due to
    // the replaced byte alone.
    ASSERT_TRUE(verify_minisign(key_->public_key_base64, testing::encode_base64(file), data));
    for (int byte = 0x80; byte <= 0xff; ++byte) {
      std::string altered = file;
      altered[slash] = static_cast<char>(byte);
      EXPECT_FALSE(verify_minisign(key_->public_key_base64, testing::encode_base64(altered), data))
          << byte;
    }
    // One suitable signature is enough. The loop runs to its end only when no attempt had a "/",
    // and that counts as a failure because nothing was tested.
    return;
  }
  FAIL() << "no signature line held a \"/\"";
}

TEST_F(Minisign, RefusesTheLegacyForm) {
  auto data = testing::to_bytes("package bytes");
  fs::path file = folder_->path() / "legacy.bin";
  testing::write_file(file, "package bytes");
  // With -l minisign signs the file itself instead of its hash. The signature lands beside the
  // file with .minisig added to the name.
  ASSERT_TRUE(testing::run("minisign -S -l -s '" + key_->secret_file.string() + "' -m '" +
                           file.string() + "'"));
  // This is the signature file as minisign wrote it, so it is parsed without decoding base64
  // first.
  auto parsed = parse_signature(testing::read_file(file.string() + ".minisig"));
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text(), "the signature is not of the prehashed kind");
}

TEST_F(Minisign, RefusesMalformedTexts) {
  auto data = testing::to_bytes("x");
  std::string good = file_text(testing::sign(*key_, data, folder_->path()));
  std::string key = file_text(key_->public_key_base64);
  struct Case {
    const char* name;
    std::string public_key;
    std::string signature;
  };
  // Each case spoils one argument and keeps the other valid, so the refusal has a single cause.
  const Case cases[] = {
      {"key not base64", "not base64!", testing::sign(*key_, data, folder_->path())},
      {"signature not base64", key_->public_key_base64, "%%%"},
      {"signature with blanks", key_->public_key_base64,
       " " + testing::sign(*key_, data, folder_->path())},
      {"empty signature", key_->public_key_base64, ""},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(verify_minisign(c.public_key, c.signature, data)) << c.name;
  }
  // Files of the wrong shape.
  EXPECT_FALSE(parse_public_key(key.substr(key.find('\n') + 1)));  // key line only
  EXPECT_FALSE(parse_public_key(key + "extra line\n"));
  // The search starts at the last character but one, which skips the file's closing newline and
  // finds the one that ends the third line. The cut drops the fourth line.
  EXPECT_FALSE(parse_signature(good.substr(0, good.rfind('\n', good.size() - 2))));  // 3 lines
  std::string no_trusted = good;
  no_trusted.replace(no_trusted.find("trusted comment: "), 17, "comment: ");
  EXPECT_FALSE(parse_signature(no_trusted));
  EXPECT_FALSE(parse_signature(key));  // a key is not a signature
}

}  // namespace
}  // namespace vellora::updater
