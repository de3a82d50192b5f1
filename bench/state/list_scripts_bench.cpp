// Listing the library against its floor: reading the same files without
// parsing them.
//
//   build/<preset>/bin/bench_state --benchmark_repetitions=15
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//
// Interleaving the repetitions keeps a change in machine load from landing on
// one of the two only.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/files/whole_file.h"
#include "platform/json/json.h"
#include "state/app_paths.h"
#include "state/script_file.h"
#include "state/script_id.h"
#include "state/script_library.h"
#include "state/white_space.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;

// Library writes this many scripts, and BM_ListScripts expects exactly this many back.
constexpr int kScripts = 10000;

// Gives valid UTF-8 of at most the asked number of bytes. Whole words are added until the size is
// reached, then the excess is cut off and the end repaired.
std::string random_body(std::mt19937& random, size_t bytes) {
  static constexpr std::string_view kWords[] = {
      "the",     "speaker", "reads", "every", "line",    "slowly,",      "then", "pauses.",
      "Überall", "naïve",   "café",  "and",   "words\n", "teleprompter", "—",    "voice"};
  std::uniform_int_distribution<size_t> pick(0, std::size(kWords) - 1);
  std::string body;
  while (body.size() < bytes) {
    body += kWords[pick(random)];
    body += ' ';
  }
  // The cut may fall inside a multi-byte character. The loop below drops trailing continuation
  // bytes, and the test after it drops their lead byte.
  body.resize(bytes);
  while (!body.empty() && (static_cast<unsigned char>(body.back()) & 0xC0) == 0x80) body.pop_back();
  // If the three-byte dash E2 80 94 is cut to E2 80, the loop removes 80 and this removes E2. A
  // complete multi-byte character at the end goes too, so a body may be up to three bytes short.
  if (!body.empty() && static_cast<unsigned char>(body.back()) >= 0xC0) body.pop_back();
  return body;
}

// Made once: 10,000 scripts whose files hold 1 to 5 KB.
class Library {
 public:
  // Any script that cannot be written aborts the program, so no benchmark measures a partial
  // library.
  Library() {
    std::string pattern = (fs::temp_directory_path() / "vellora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    paths_ = *init_app_paths(root_ / "data", root_ / "data" / "recordings");
    // The fixed seed repeats the same body sizes and texts from one process to the next; the ids
    // do not come from this generator.
    std::mt19937 random(42);
    std::uniform_int_distribution<size_t> size(900, 4900);
    for (int i = 0; i < kScripts; ++i) {
      // The number with i % 977 takes 977 values, so each is shared by 10 or 11 scripts: 0, 977
      // and 1954 have the same one.
      Script script{*new_script_id(),
                    "Script " + std::to_string(i),
                    random_body(random, size(random)),
                    1734567890000 + i % 977,
                    "",
                    0};
      if (!write_script(*paths_, script)) std::abort();
    }
  }
  // Runs at program exit, as the only instance is static. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~Library() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  const AppPaths& paths() const { return *paths_; }

 private:
  fs::path root_;
  std::shared_ptr<const AppPaths> paths_;
};

// Built on the first call. The benchmarks call it, directly or through texts(), before their timed
// loops, so writing the files is not measured.
const Library& library() {
  static Library instance;
  return instance;
}

void BM_ListScripts(benchmark::State& state) {
  const AppPaths& paths = library().paths();
  for (auto _ : state) {
    auto listed = list_scripts(paths);
    // A listing that lost scripts would seem faster than it is, so the count is checked in each
    // iteration.
    if (!listed || listed->size() != kScripts) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_ListScripts)->Unit(benchmark::kMillisecond);

// The floor: open, size and read every file of the folder into memory.
void BM_ReadFilesFloor(benchmark::State& state) {
  const AppPaths& paths = library().paths();
  for (auto _ : state) {
    size_t total = 0;
    DIR* dir = ::opendir(paths.scripts_dir.c_str());
    while (const dirent* entry = ::readdir(dir)) {
      // Skips "." and "..", along with other names that start with a dot.
      if (entry->d_name[0] == '.') continue;
      const int fd = ::open((paths.scripts_dir / entry->d_name).c_str(), O_RDONLY | O_CLOEXEC);
      struct stat status {};
      ::fstat(fd, &status);
      // Sized from fstat so that one read can take the whole file; allocating and zero-filling the
      // buffer is part of the measured floor.
      std::string bytes(static_cast<size_t>(status.st_size), '\0');
      total += static_cast<size_t>(::read(fd, bytes.data(), bytes.size()));
      ::close(fd);
      benchmark::DoNotOptimize(bytes);
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadFilesFloor)->Unit(benchmark::kMillisecond);

// What listing adds to the reads: the files' texts, read beforehand, parsed
// and completed, then sorted; and the parts of that on their own.
class Texts {
 public:
  // Reads through library(), so the files exist before the folder is walked, and the library,
  // completed first, is destroyed after the texts. A file that cannot be read is left out.
  Texts() {
    const AppPaths& paths = library().paths();
    for (const auto& entry : fs::directory_iterator(paths.scripts_dir)) {
      auto bytes = files::read_whole_file(entry.path());
      if (bytes && bytes->has_value()) texts_.push_back(std::move(**bytes));
    }
  }
  const std::vector<std::string>& all() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

const Texts& texts() {
  static Texts instance;
  return instance;
}

// Includes growing the vector and freeing the scripts, but no sorting: they stay in the order in
// which the texts were read.
void BM_ParseScriptTexts(benchmark::State& state) {
  const std::vector<std::string>& all = texts().all();
  for (auto _ : state) {
    std::vector<Script> scripts;
    for (const std::string& text : all) {
      auto script = parse_script_text(text);
      if (script) scripts.push_back(std::move(*script));
    }
    benchmark::DoNotOptimize(scripts);
  }
}
BENCHMARK(BM_ParseScriptTexts)->Unit(benchmark::kMillisecond);

// Each parsed value is destroyed within the loop, so freeing it is timed too. The gap to
// BM_ParseScriptTexts is roughly the cost of turning JSON into scripts.
void BM_JsonParseOnly(benchmark::State& state) {
  const std::vector<std::string>& all = texts().all();
  for (auto _ : state) {
    for (const std::string& text : all) benchmark::DoNotOptimize(json::parse(text));
  }
}
BENCHMARK(BM_JsonParseOnly)->Unit(benchmark::kMillisecond);

// Counts over the whole file text, JSON keys and punctuation included, so it covers somewhat more
// bytes than the bodies alone.
void BM_CountWordsOnly(benchmark::State& state) {
  const std::vector<std::string>& all = texts().all();
  for (auto _ : state) {
    for (const std::string& text : all) benchmark::DoNotOptimize(count_words(text));
  }
}
BENCHMARK(BM_CountWordsOnly)->Unit(benchmark::kMillisecond);

// The texts mix ASCII with two- and three-byte characters from kWords, so the check does not see
// ASCII alone.
void BM_Utf8CheckOnly(benchmark::State& state) {
  const std::vector<std::string>& all = texts().all();
  for (auto _ : state) {
    for (const std::string& text : all) benchmark::DoNotOptimize(json::is_valid_utf8(text));
  }
}
BENCHMARK(BM_Utf8CheckOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vellora

BENCHMARK_MAIN();
