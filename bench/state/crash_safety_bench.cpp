// Kills a process that saves scripts and the appearance, over and over, at
// random moments, and checks after every kill that each file is the old or
// the new complete record and that the listing holds exactly the scripts on
// disk.
//
//   build/<preset>/bin/bench_crash_safety [kills] [seed]     (1000 kills by default)
//
// Prints how many kills landed while a file was being replaced (a temporary
// file left behind) and exits 1 at the first broken record or listing. Takes
// about 20 s, so it is not part of the test suite; crash_safety_test.cpp
// runs a short version of it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/whole_file.h"
#include "platform/json/reader.h"
#include "state/app_paths.h"
#include "state/appearance.h"
#include "state/script_file.h"
#include "state/script_library.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kSaved = {
    "0b1c2d3e-4f50-4a61-8b72-9c8d7e6f5a41", "1c2d3e4f-5061-4b72-9c83-ad9e8f7a6b52",
    "2d3e4f50-6172-4c83-ad94-beaf9a8b7c63", "3e4f5061-7283-4d94-bea5-cfbaab9c8d74",
    "4f506172-8394-4ea5-8fb6-d0cbbcad9e85"};
// Made and removed in turns, so the listing changes while the writer runs.
const std::string kComing = "50617283-94a5-4fb6-90c7-e1dccdbeaf96";

// Body number n: its number, then a run whose length and letter follow from
// n, so a torn or mixed record cannot pass as a complete one.
std::string body_for(uint64_t n) {
  const size_t length = 200 + (n * 7919) % 6000;
  return "#" + std::to_string(n) + ":" + std::string(length, static_cast<char>('a' + n % 26));
}

// The number of a complete script, or none for a torn or mixed one.
std::optional<uint64_t> record_number(const Script& script) {
  const size_t colon = script.body.find(':');
  if (script.body.size() < 2 || script.body[0] != '#' || colon == std::string::npos) return {};
  const std::string number = script.body.substr(1, colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return {};
  const uint64_t n = std::stoull(number);
  if (script.body != body_for(n) || script.title != "Title " + number) return {};
  return n;
}

// Appearance number n: every number follows from n, within its range.
Appearance appearance_for(uint64_t n) {
  Appearance a;
  a.font_size = 16.0f + static_cast<float>(n % 100);
  a.line_height = 1.0f + static_cast<float>(n % 12) / 10.0f;
  a.margin = static_cast<float>(n % 97);
  a.bold = n % 2 == 0;
  a.mirror_vertical = n % 3 == 0;
  a.font = n % 3 == 0 ? Font::Mono : Font::Serif;
  return a;
}

// Each writer numbers its records from its own base, far above the last
// writer's, and stops (unkilled) after this many saves.
constexpr uint64_t kSavesPerWriter = 200'000;

[[noreturn]] void save_forever(const AppPaths& paths, uint64_t base) {
  for (uint64_t n = base; n < base + kSavesPerWriter; ++n) {
    const std::string& id = kSaved[n % kSaved.size()];
    if (!update_script(paths, id, "Title " + std::to_string(n), body_for(n))) ::_exit(2);
    if (!store_appearance(paths, appearance_for(n))) ::_exit(3);
    if (n % 7 == 0) {
      if (!remove_script(paths, kComing)) ::_exit(4);
    } else if (n % 7 == 3) {
      Script coming{kComing, "Title " + std::to_string(n), body_for(n), 0, "", 0};
      if (!write_script(paths, coming)) ::_exit(5);
    }
  }
  ::_exit(0);
}

// What the files held at the last check: the old records of the next kill.
struct Stored {
  std::map<std::string, uint64_t> scripts;  // id to record number
  Appearance appearance;
};

struct Counts {
  int kills = 0;
  // Kills that landed while a file was being replaced, seen by the temporary
  // file they left.
  int script_temporaries = 0;
  int appearance_temporaries = 0;
  int coming_present = 0;  // kills after which the made-and-removed script existed
  int records_checked = 0;
};

bool fail(int kill, const std::string& what) {
  std::fprintf(stderr, "kill %d: %s\n", kill, what.c_str());
  return false;
}

// A record is the old one or one the killed writer (numbering from `base`)
// saved.
bool old_or_new(std::optional<uint64_t> old, uint64_t n, uint64_t base) {
  return n == old || (n >= base && n < base + kSavesPerWriter);
}

bool check_after_kill(const AppPaths& paths, int kill, uint64_t base, Stored& stored,
                      Counts& counts) {
  std::map<std::string, uint64_t> on_disk;
  bool script_temporary = false;
  for (const auto& entry : fs::directory_iterator(paths.scripts_dir)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".json.tmp")) {
      script_temporary = true;
      continue;
    }
    if (!name.ends_with(".json")) return fail(kill, "unexpected file " + name);
    auto read = read_script_file(entry.path());
    if (!read || !read->has_value()) return fail(kill, "unreadable script " + name);
    const std::optional<uint64_t> n = record_number(**read);
    if (!n) return fail(kill, "incomplete script " + name);
    if ((*read)->id + ".json" != name) return fail(kill, "script with another id in " + name);
    const auto old = stored.scripts.find((*read)->id);
    if (!old_or_new(old == stored.scripts.end() ? std::nullopt : std::optional(old->second), *n,
                    base)) {
      return fail(kill, "script " + name + " is neither the old nor a new record");
    }
    on_disk.emplace((*read)->id, *n);
    ++counts.records_checked;
  }
  std::multiset<std::string> expected(kSaved.begin(), kSaved.end());
  if (on_disk.count(kComing) != 0) {
    expected.insert(kComing);
    ++counts.coming_present;
  }
  if (on_disk.size() != expected.size()) return fail(kill, "a saved script is missing");

  auto listed = list_scripts(paths);
  if (!listed) return fail(kill, "the listing failed");
  std::multiset<std::string> listed_ids;
  for (const Script& script : *listed) {
    const auto file = on_disk.find(script.id);
    if (file == on_disk.end() || record_number(script) != file->second) {
      return fail(kill, "the listing holds another record of " + script.id);
    }
    listed_ids.insert(script.id);
  }
  if (listed_ids != expected) {
    return fail(kill, "the listing differs from the scripts on disk");
  }

  auto text = files::read_whole_file(paths.appearance_file);
  if (!text || !text->has_value()) return fail(kill, "appearance.json is missing or unreadable");
  auto parsed = json::parse(**text);
  if (!parsed) return fail(kill, "appearance.json is not JSON: " + parsed.error().text());
  auto appearance = read_appearance(*parsed);
  if (!appearance) return fail(kill, "appearance.json is torn");
  if (*appearance != stored.appearance) {
    bool found = false;
    for (uint64_t n = base; n < base + kSavesPerWriter && !found; ++n) {
      found = appearance_for(n) == *appearance;
    }
    if (!found) return fail(kill, "appearance.json is neither the old nor a new record");
  }
  ++counts.records_checked;
  stored.scripts = std::move(on_disk);
  stored.appearance = *appearance;

  // Counted, then removed, so that the next count is of the next kill only.
  counts.script_temporaries += script_temporary ? 1 : 0;
  const fs::path appearance_temporary = paths.appearance_file.string() + ".tmp";
  counts.appearance_temporaries += fs::exists(appearance_temporary) ? 1 : 0;
  for (const auto& entry : fs::directory_iterator(paths.scripts_dir)) {
    if (entry.path().filename().string().ends_with(".json.tmp")) fs::remove(entry.path());
  }
  fs::remove(appearance_temporary);
  return true;
}

int run(int kills, unsigned seed) {
  std::string pattern = (fs::temp_directory_path() / "vellora-kills-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  auto paths = init_app_paths(root / "data", root / "data" / "recordings");
  if (!paths) return 1;
  Stored stored;
  for (const std::string& id : kSaved) {
    if (!write_script(**paths, Script{id, "Title 0", body_for(0), 0, "", 0})) return 1;
    stored.scripts[id] = 0;
  }
  auto first = store_appearance(**paths, appearance_for(0));
  if (!first) return 1;
  stored.appearance = *first;

  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  Counts counts;
  const auto started = std::chrono::steady_clock::now();
  bool good = true;
  for (int kill = 1; kill <= kills && good; ++kill) {
    const pid_t writer = ::fork();
    if (writer < 0) return 1;
    const uint64_t base = static_cast<uint64_t>(kill) * kSavesPerWriter;
    if (writer == 0) save_forever(**paths, base);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    if (!WIFSIGNALED(status)) {
      good = fail(kill, "the writer stopped by itself with " + std::to_string(status));
      break;
    }
    ++counts.kills;
    good = check_after_kill(**paths, kill, base, stored, counts);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "seed %u: %d kills in %.1f s, %d records checked; kills that left a temporary file: "
      "%d script, %d appearance; made-and-removed script present after %d\n",
      seed, counts.kills, seconds, counts.records_checked, counts.script_temporaries,
      counts.appearance_temporaries, counts.coming_present);
  std::printf("%s\n",
              good ? "every record old or new and complete, every listing exact" : "FAILED");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return good ? 0 : 1;
}

}  // namespace
}  // namespace vellora

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
  const unsigned seed =
      argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : std::random_device{}();
  return vellora::run(kills, seed);
}
