#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "updater_test_support.h"

namespace vellora::updater {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    key_ = new testing::TestKey(testing::make_key(folder_->path(), "a"));
    other_ = new testing::TestKey(testing::make_key(folder_->path(), "b"));
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
    delete folder_;
  }
  static std::string file_text(std::string_view base64) { return *decode_base64(base64); }

  static inline TempDir* folder_ = nullptr;
  static inline testing::TestKey* key_ = nullptr;
  static inline testing::TestKey* other_ = nullptr;
};

TEST_F(Minisign, ConfiguredKeyIsTheBase64OfTheKeyFile) {
  EXPECT_EQ(key_->public_key_base64.size(), 152u);
  EXPECT_TRUE(parse_public_key(file_text(key_->public_key_base64)));
}

TEST_F(Minisign, AcceptsDataSignedWithTheKey) {
  auto data = testing::to_bytes("package bytes");
  std::string signature = testing::sign(*key_, data, folder_->path());
  EXPECT_TRUE(verify_minisign(key_->public_key_base64, signature, data));
}

TEST_F(Minisign, RefusesChangedDataAndOtherKeys) {
  auto data = testing::to_bytes("package bytes");
  std::string signature = testing::sign(*key_, data, folder_->path());

  auto changed =
      verify_minisign(key_->public_key_base64, signature, testing::to_bytes("packagE bytes"));
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().text(), "the package's signature does not verify");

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
  EXPECT_TRUE(verify_signature(*key, *signature, data));
  signature->trusted_comment += " (edited)";
  auto result = verify_signature(*key, *signature, data);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text(), "the signature's trusted comment does not verify");
}

TEST_F(Minisign, RefusesTheLegacyForm) {
  auto data = testing::to_bytes("package bytes");
  fs::path file = folder_->path() / "legacy.bin";
  testing::write_file(file, "package bytes");
  ASSERT_TRUE(testing::run("minisign -S -l -s '" + key_->secret_file.string() + "' -m '" +
                           file.string() + "'"));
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
  EXPECT_FALSE(parse_signature(good.substr(0, good.rfind('\n', good.size() - 2))));  // 3 lines
  std::string no_trusted = good;
  no_trusted.replace(no_trusted.find("trusted comment: "), 17, "comment: ");
  EXPECT_FALSE(parse_signature(no_trusted));
  EXPECT_FALSE(parse_signature(key));  // a key is not a signature
}

}  // namespace
}  // namespace vellora::updater
