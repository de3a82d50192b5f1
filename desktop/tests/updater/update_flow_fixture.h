// A loopback release server with a signing key, and a host configured to
// use both.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "log/log.h"
#include "updater/pending_update.h"
#include "updater_test_support.h"

namespace vellora::updater::testing {

// Members are public so that tables of cases can arrange them.
class UpdateFlow : public ::testing::Test {
 public:
  void SetUp() override {
    // The loopback server must be reached directly.
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
    (void)take_pending_update();
    server_ = std::make_unique<HttpsServer>(dir_.path());
    ASSERT_TRUE(server_->running()) << "the test HTTPS server did not start";
    key_ = make_key(dir_.path(), "release");
    other_key_ = make_key(dir_.path(), "other");
    host_.data = dir_.path() / "data";
    fs::create_directories(*host_.data);
    host_.config.endpoint = server_->url("/latest.json");
    host_.config.public_key = key_.public_key_base64;
    host_.config.current_version = "0.1.2";
    host_.config.ca_file = server_->ca_file().string();
    host_.config.connect_timeout = std::chrono::seconds(5);
    host_.config.manifest_timeout = std::chrono::seconds(10);
    host_.config.package_timeout = std::chrono::seconds(10);
    host_.config.low_speed_time = std::chrono::seconds(2);
  }
  void TearDown() override { (void)take_pending_update(); }

  // Publishes `package` as /vellora.tar.gz with a manifest offering `version`.
  void publish(const std::string& version, const std::vector<uint8_t>& package,
               std::string signature = "", std::string url = "") {
    if (signature.empty()) signature = sign(key_, package, dir_.path(), version);
    if (url.empty()) url = server_->url("/vellora.tar.gz");
    write_file(server_->root() / "vellora.tar.gz", std::string(package.begin(), package.end()));
    write_manifest("{\"version\":\"" + version + "\",\"notes\":\"Faster\",\"pub_date\":" +
                   "\"2026-12-01T10:00:00Z\",\"platforms\":{\"linux-x86_64\":{\"url\":\"" + url +
                   "\",\"signature\":\"" + signature + "\"}}}");
  }
  void write_manifest(const std::string& text) {
    write_file(server_->root() / "latest.json", text);
  }

  // Records of the updater's target only.
  std::vector<log::Record> updater_records() const {
    std::vector<log::Record> out;
    for (const log::Record& record : capture_.records()) {
      if (record.target == "vellora_desktop::updater") out.push_back(record);
    }
    return out;
  }

  TempDir dir_;
  std::unique_ptr<HttpsServer> server_;
  TestKey key_;
  TestKey other_key_;
  FakeHost host_;
  log::LogCapture capture_;
};

}  // namespace vellora::updater::testing
