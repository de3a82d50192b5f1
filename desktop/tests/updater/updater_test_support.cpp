#include "updater_test_support.h"

#include <archive.h>
#include <archive_entry.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "updater/minisign.h"

// POSIX leaves this declaration to the program. It is passed on so that the server inherits the
// environment of the tests.
extern char** environ;

namespace vellora::updater::testing {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vellora-updater-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and pattern holds
  // the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // Writing by size keeps NUL bytes, which compressed packages contain.
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<uint8_t> to_bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The command passes through the shell, which is why callers put paths in single quotes. True
// means exit status 0; the output is discarded.
bool run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

void RecordingSink::emit_all(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), std::move(payload_json));
}

void RecordingSink::emit_to(std::string_view label, std::string_view event,
                            std::string payload_json) {
  std::lock_guard lock(mutex_);
  // The label goes in front of the event name, as in "label:event", which tells these entries from
  // those of emit_all.
  events_.emplace_back(std::string(label) + ":" + std::string(event), std::move(payload_json));
}

std::vector<std::pair<std::string, std::string>> RecordingSink::events() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk through it while other threads go
  // on emitting.
  return events_;
}

void FakeHost::show_message(std::string text) {
  std::lock_guard lock(mutex_);
  messages_.push_back(std::move(text));
}

std::vector<std::string> FakeHost::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

Result<void, std::string> FakeHost::restart(const fs::path& path) {
  // Recorded before the failure is considered, so an attempt that fails shows up in restarts too.
  restarts.push_back(path);
  if (restart_failure) return fail(*restart_failure);
  return {};
}

std::string encode_base64(std::string_view text) {
  // The length macro counts the terminating NUL: 3 bytes of text give 5, of which 4 remain after
  // the resize below.
  std::string base64(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(),
                    reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  base64.resize(base64.size() - 1);  // the terminating NUL
  return base64;
}

TestKey make_key(const fs::path& folder, const std::string& name) {
  fs::path pub = folder / (name + ".pub");
  fs::path sec = folder / (name + ".key");
  // -W makes a key without a password, so that sign() can run without a prompt.
  if (!run("minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "'")) {
    throw std::runtime_error("minisign -G failed");
  }
  std::string text = read_file(pub);
  // The whole text of the .pub file is encoded, including its comment line. The secret key stays
  // on disk, so the folder must exist for as long as the key is used.
  return TestKey{sec, encode_base64(text)};
}

// Signs through two files with fixed names in scratch, so two calls must not run in the same
// folder at once. The result is the complete signature file in base64.
std::string sign(const TestKey& key, const std::vector<uint8_t>& bytes, const fs::path& scratch,
                 const std::string& version, std::optional<std::string> trusted_comment) {
  if (!trusted_comment) {
    // The trusted comment is covered by the signature, which ties the package to this version. A
    // caller can pass another text to replace it.
    trusted_comment = "timestamp:1767000000\tfile:vellora.tar.gz\tversion:" + version;
  }
  fs::path file = scratch / "to-sign.bin";
  fs::path signature = scratch / "to-sign.bin.minisig";
  write_file(file, std::string(bytes.begin(), bytes.end()));
  if (!run("minisign -S -s '" + key.secret_file.string() + "' -m '" + file.string() + "' -x '" +
           signature.string() + "' -t '" + *trusted_comment + "'")) {
    throw std::runtime_error("minisign -S failed");
  }
  std::string text = read_file(signature);
  fs::remove(file);
  fs::remove(signature);
  return encode_base64(text);
}

// Writes the entries in the given order without checking names or targets, so tests can also build
// packages that an installer should refuse.
std::vector<uint8_t> make_package(const std::vector<PackageEntry>& entries) {
  std::vector<uint8_t> out;
  std::unique_ptr<archive, int (*)(archive*)> writer(archive_write_new(), archive_write_free);
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  archive_write_open(
      writer.get(), &out, nullptr,
      [](archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        // libarchive hands over finished blocks; user is the address of out. Returning the full
        // size reports the block as written.
        auto* buffer = static_cast<std::vector<uint8_t>*>(user);
        const auto* bytes = static_cast<const uint8_t*>(data);
        buffer->insert(buffer->end(), bytes, bytes + size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const PackageEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.name.c_str());
    archive_entry_set_perm(entry, item.mode);
    switch (item.kind) {
      case PackageEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size is part of the header, so it must be known before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.content.size()));
        break;
      case PackageEntry::Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        // Replaces the mode set above: folders get 0755 whatever the entry says.
        archive_entry_set_perm(entry, 0755);
        break;
      case PackageEntry::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.content.c_str());
        break;
      case PackageEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        // For links, content holds the target and not file data, which is why only File entries
        // have data written below.
        archive_entry_set_hardlink(entry, item.content.c_str());
        break;
      case PackageEntry::Kind::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
    }
    archive_write_header(writer.get(), entry);
    if (item.kind == PackageEntry::Kind::File && !item.content.empty()) {
      archive_write_data(writer.get(), item.content.data(), item.content.size());
    }
    archive_entry_free(entry);
  }
  // Closing flushes the remaining compressed data into out. Left to the unique_ptr, that would
  // happen only after the return value is set up.
  archive_write_close(writer.get());
  return out;
}

// marker becomes the text of the executable, by which tests recognise the version. The folders
// resources and models have no entries of their own, so an installer has to create them for eng1.
std::vector<uint8_t> make_bundle_package(const std::string& marker) {
  using Kind = PackageEntry::Kind;
  return make_package({
      {Kind::Folder, "vellora/", "", 0755},
      {Kind::Folder, "vellora/bin/", "", 0755},
      {Kind::File, "vellora/bin/vellora", marker, 0755},
      {Kind::Folder, "vellora/lib/", "", 0755},
      {Kind::File, "vellora/lib/libonnxruntime.so.1", "library", 0644},
      {Kind::Symlink, "vellora/lib/libonnxruntime.so", "libonnxruntime.so.1", 0777},
      {Kind::Folder, "vellora/resources/models/eng1/", "", 0755},
  });
}

// Creates a smaller bundle than make_bundle_package does, with an empty lib, so a listing shows
// which of the two is in place.
fs::path install_bundle(const fs::path& bundle, const std::string& marker) {
  fs::create_directories(bundle / "bin");
  fs::create_directories(bundle / "lib");
  write_file(bundle / "bin" / "vellora", marker);
  return bundle / "bin" / "vellora";
}

// A step that fails ends the constructor early instead of throwing; the fixture finds out through
// running().
HttpsServer::HttpsServer(const fs::path& folder)
    : root_(folder / "www"), cert_(folder / "cert.pem"), log_(folder / "requests.log") {
  fs::create_directories(root_);
  fs::path key = folder / "key.pem";
  // A self-signed certificate for the address 127.0.0.1. Clients compare that name with the host
  // in url(), so the two must agree.
  if (!run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
           " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
           key.string() + "' -out '" + cert_.string() + "'")) {
    return;
  }
  int out[2];
  if (pipe(out) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The server's standard output goes into the pipe, which is how its port comes back.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string script = std::string(VELLORA_UPDATER_FIXTURES) + "/https_server.py";
  std::vector<std::string> args = {"python3", script,         "--root", root_.string(),
                                   "--cert",  cert_.string(), "--key",  key.string(),
                                   "--log",   log_.string()};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must stay unchanged until the process is
  // spawned.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, a server that dies early causes an end of file below
  // instead of a wait for the full deadline.
  close(out[1]);
  if (spawned != 0) {
    // Keeps the destructor from signalling or waiting for a process that was never started.
    pid_ = -1;
    close(out[0]);
    return;
  }
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The line may arrive in pieces, so they are joined until a newline appears. Polling for 200 ms
  // at a time lets the 20 second limit take effect even if the server stays silent.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd wait{out[0], POLLIN, 0};
    if (poll(&wait, 1, 200) <= 0) continue;
    char buffer[64];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  // For "port 40123" the parsing starts after the five characters of "port ", giving 40123.
  if (line.starts_with("port ")) port_ = std::atoi(line.c_str() + 5);
}

HttpsServer::~HttpsServer() {
  // kill() treats 0 and -1 as groups of processes, so only a real process id may get through.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting collects the child and makes sure it has ended before the fixture deletes the folder
    // it serves from.
    waitpid(pid_, &status, 0);
  }
}

// path has to begin with a slash, since none is added after the port.
std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Reads the log afresh on each call, one element per line; with no log file yet the list is empty.
std::vector<std::string> HttpsServer::requests() const {
  std::vector<std::string> lines;
  std::istringstream text(read_file(log_));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

int unused_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, and getsockname then tells which. Closing the
  // socket without listening leaves a port that refuses connections.
  address.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  close(fd);
  return port;
}

}  // namespace vellora::updater::testing
