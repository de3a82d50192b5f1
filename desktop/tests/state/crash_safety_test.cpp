// A writer killed at any moment leaves the old or the new complete script,
// and the listing ignores whatever temporary file it left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "state/script_file.h"
#include "state/script_library.h"
#include "temp_folder.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kId = "5d3c1e2a-8b7f-4a61-9c0d-2e4f6a8b0c1d";

// Body number n: its number, then a run whose length and letter follow from
// n, so a torn or mixed record cannot pass as a complete one.
std::string body_for(uint64_t n) {
  const size_t length = 200 + (n * 7919) % 6000;
  return "#" + std::to_string(n) + ":" + std::string(length, static_cast<char>('a' + n % 26));
}

bool is_complete_body(const std::string& body) {
  const size_t colon = body.find(':');
  if (body.empty() || body[0] != '#' || colon == std::string::npos) return false;
  const uint64_t n = std::stoull(body.substr(1, colon - 1));
  return body == body_for(n);
}

[[noreturn]] void save_forever(const AppPaths& paths) {
  for (uint64_t n = 1;; ++n) {
    Script script{std::string(kId),
                  "Title " + std::to_string(n),
                  body_for(n),
                  static_cast<int64_t>(n),
                  "",
                  0};
    if (!write_script(paths, script)) ::_exit(2);
  }
}

TEST(CrashSafetyTest, KilledWriterLeavesACompleteScript) {
  testing::LibraryFixture library;
  ASSERT_TRUE(
      write_script(library.paths(), Script{std::string(kId), "Title 0", body_for(0), 0, "", 0}));
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  SCOPED_TRACE("seed " + std::to_string(seed));

  int rounds_with_leftover = 0;
  for (int round = 0; round < 60; ++round) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) save_forever(library.paths());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

    for (const auto& entry : fs::directory_iterator(library.paths().scripts_dir)) {
      const std::string name = entry.path().filename().string();
      if (name == std::string(kId) + ".json.tmp") {
        ++rounds_with_leftover;
        continue;
      }
      ASSERT_EQ(name, std::string(kId) + ".json") << "round " << round;
      auto read = read_script_file(entry.path());
      ASSERT_TRUE(read) << "round " << round << ": " << debug_app_error(read.error());
      ASSERT_TRUE(read->has_value());
      const Script& script = **read;
      EXPECT_EQ(script.id, kId);
      EXPECT_TRUE(is_complete_body(script.body)) << "round " << round;
      EXPECT_EQ(script.title, "Title " + std::to_string(script.updated_ms));
    }
    auto listed = list_scripts(library.paths());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u) << "round " << round;
    EXPECT_EQ((*listed)[0].id, kId);
  }
  // Not asserted: how often a kill lands mid-write depends on the machine.
  std::cout << "rounds that left a temporary file: " << rounds_with_leftover << "/60\n";
}

}  // namespace
}  // namespace vellora
