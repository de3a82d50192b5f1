// Helpers of the updater's tests: temporary folders, a recording host, test
// keys and certificates made at run time, packages, and a loopback HTTPS
// server (tests/fixtures/updater/https_server.py).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "state/event_sink.h"
#include "updater/update_host.h"

namespace vellora::updater::testing {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, std::string_view text);
std::vector<uint8_t> to_bytes(std::string_view text);
// Runs a shell command; true when it exits with 0. Output goes to /dev/null.
bool run(const std::string& command);

class RecordingSink : public EventSink {
 public:
  void emit_all(std::string_view event, std::string payload_json) override;
  void emit_to(std::string_view label, std::string_view event, std::string payload_json) override;
  std::vector<std::pair<std::string, std::string>> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

class FakeHost : public UpdateHost {
 public:
  std::optional<fs::path> data_dir() override { return data; }
  void show_message(std::string text) override;
  EventSink& events() override { return sink; }
  UpdaterConfig updater_config() override { return config; }
  std::optional<fs::path> executable_path() override { return executable; }
  Result<void, std::string> restart(const fs::path& path) override;

  std::vector<std::string> messages() const;

  std::optional<fs::path> data;
  UpdaterConfig config;
  std::optional<fs::path> executable;
  RecordingSink sink;
  std::vector<fs::path> restarts;
  std::optional<std::string> restart_failure;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Standard base64 with padding.
std::string encode_base64(std::string_view text);

// A minisign key pair made with `minisign -G -W` in `folder`.
struct TestKey {
  fs::path secret_file;
  std::string public_key_base64;  // base64 of the public-key file
};
TestKey make_key(const fs::path& folder, const std::string& name);

// base64 of the .minisig file of `bytes`, signed with `key` with the trusted
// comment of a release: "timestamp:...<tab>file:...<tab>version:<version>",
// or `trusted_comment` itself when given.
std::string sign(const TestKey& key, const std::vector<uint8_t>& bytes, const fs::path& scratch,
                 const std::string& version = "0.2.0",
                 std::optional<std::string> trusted_comment = std::nullopt);

struct PackageEntry {
  enum class Kind { File, Folder, Symlink, Hardlink, Fifo };
  Kind kind = Kind::File;
  std::string name;
  std::string content;  // file content, or the link's target
  unsigned mode = 0644;
};
// A .tar.gz of `entries`, in order.
std::vector<uint8_t> make_package(const std::vector<PackageEntry>& entries);
// A well-formed application folder "vellora" whose executable holds `marker`.
std::vector<uint8_t> make_bundle_package(const std::string& marker);
// Installs an application folder at `bundle` whose executable holds `marker`;
// gives the executable's path.
fs::path install_bundle(const fs::path& bundle, const std::string& marker);

// The HTTPS server, its certificate and its folder.
class HttpsServer {
 public:
  explicit HttpsServer(const fs::path& folder);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  bool running() const { return port_ != 0; }
  std::string url(const std::string& path) const;  // "https://127.0.0.1:N/path"
  const fs::path& root() const { return root_; }
  const fs::path& ca_file() const { return cert_; }
  // Request paths served so far, in order.
  std::vector<std::string> requests() const;

 private:
  fs::path root_;
  fs::path cert_;
  fs::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback port nothing listens on.
int unused_port();

}  // namespace vellora::updater::testing
