/*
 * Runs the script library against real files: list, load, create, update, remove and import.
 * Operations that take an id build a path from it, so the id rule comes first and a bad id gives
 * Invalid before a file is touched. Listing works the other way round: it walks the folder, reads
 * what it finds and skips a bad file instead of failing. The list is sorted by updated_ms, newest
 * first, then by the bytes of the id.
 */
#include "state/script_library.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/script_file.h"
#include "temp_folder.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::LibraryFixture;
using testing::read_text;
using testing::write_text;

std::vector<std::string> ids_of(const std::vector<Script>& scripts) {
  std::vector<std::string> ids;
  for (const auto& s : scripts) ids.push_back(s.id);
  return ids;
}

// The empty title makes display_title come from the body: with the default body it is "b" and
// word_count is 1. ASSERT_TRUE returns from this helper only, so the calling test goes on after a
// failed store.
void store(const AppPaths& paths, std::string id, int64_t updated_ms, std::string body = "b") {
  ASSERT_TRUE(write_script(paths, Script{std::move(id), "", std::move(body), updated_ms, "", 0}));
}

// ff has the highest time, 20, and 0a the lowest, 5. The three at 10 fall back to the id: B is
// byte 0x42 and b is 0x62, and b precedes bb as its prefix. B.json and b.json need a
// case-sensitive file system to be two files.
TEST(ListScriptsTest, NewestFirstThenIdsByteByByte) {
  LibraryFixture library;
  store(library.paths(), "bb", 10);
  store(library.paths(), "b", 10);
  store(library.paths(), "B", 10);
  store(library.paths(), "0a", 5);
  store(library.paths(), "ff", 20);
  auto listed = list_scripts(library.paths());
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{"ff", "B", "b", "bb", "0a"}));
  EXPECT_EQ((*listed)[0].display_title, "b");
  EXPECT_EQ((*listed)[0].word_count, 1u);
}

TEST(ListScriptsTest, EmptyFolderGivesAnEmptyList) {
  LibraryFixture library;
  auto listed = list_scripts(library.paths());
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

// A missing folder must not pass for an empty library, so it is an error rather than an empty
// list.
TEST(ListScriptsTest, MissingFolderFailsWithIo) {
  LibraryFixture library;
  fs::remove_all(library.paths().scripts_dir);
  auto listed = list_scripts(library.paths());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), AppError::io("No such file or directory (os error 2)"));
}

TEST(ListScriptsTest, UnreadableMalformedOversizedAndOddlyNamedFilesAreSkipped) {
  LibraryFixture library;
  const fs::path dir = library.paths().scripts_dir;
  // Its id is aa, so a wrongly named file that the listing accepted would show up as an extra aa.
  const std::string good = script_file_text(Script{"aa", "", "x", 1, "", 0});
  store(library.paths(), "a1", 3);
  store(library.paths(), "a2", 2);
  // A big but valid script is still a script.
  store(library.paths(), "a3", 1, std::string(8 << 20, 'w'));
  write_text(dir / "a4.json.tmp", good);
  write_text(dir / "a5.JSON", good);
  write_text(dir / ".json", good);
  write_text(dir / "a6", good);
  write_text(dir / "a7.json.bak", good);
  write_text(dir / "a8.json", "{\"id\":\"a8\",");
  write_text(dir / "a9.json", "");
  // About four million open brackets: a parser that recursed once per level without a limit would
  // run out of stack.
  write_text(dir / "aa.json", std::string(4 << 20, '['));
  write_text(dir / "ab.json",
             "{\"id\":\"ab\",\"title\":\"\xC3\x28\",\"body\":\"\",\"updated_ms\":1}");
  fs::create_directory(dir / "ac.json");
  fs::create_symlink(dir / "gone.json", dir / "ad.json");
  // Opening a FIFO for reading normally blocks until a writer appears, so a listing that simply
  // opened this one would hang.
  ASSERT_EQ(::mkfifo((dir / "ae.json").c_str(), 0600), 0);
  write_text(dir / "af.json", std::string(16 << 20, ' '));
  auto listed = list_scripts(library.paths());
  ASSERT_TRUE(listed) << debug_app_error(listed.error());
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{"a1", "a2", "a3"}));
}

// Large enough for the files to be shared among threads: scripts equal in
// both sort keys still come in the folder's order, and bad files among them
// are still skipped.
TEST(ListScriptsTest, ALargeLibraryKeepsTheFolderOrderAmongEqualScripts) {
  LibraryFixture library;
  const fs::path dir = library.paths().scripts_dir;
  constexpr int kFiles = 3000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "n" + std::to_string(i) + ".json";
    // i = 3, 10, 17 and so on up to 2999 are broken, 429 files out of 3000, spread among the good
    // ones. The good ones share id and time, so only the title tells them apart.
    if (i % 7 == 3) {
      write_text(dir / name, "{\"id\":");
    } else {
      write_text(dir / name, script_file_text(Script{"same", std::to_string(i), "", 1, "", 0}));
    }
  }
  store(library.paths(), "ff", 2);
  std::vector<std::string> expected = {"ff"};
  // The expected order is taken from readdir, as the file system decides it. ff is stored before
  // this walk, because a file added between the walk and list_scripts could change the order.
  DIR* folder = ::opendir(dir.c_str());
  ASSERT_NE(folder, nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with('n')) continue;
    // stoi stops at the dot, so n12.json gives 12.
    const int i = std::stoi(std::string(name.substr(1)));
    if (i % 7 != 3) expected.push_back(std::to_string(i));
  }
  ::closedir(folder);

  auto listed = list_scripts(library.paths());
  ASSERT_TRUE(listed);
  std::vector<std::string> order;
  // ff has an empty title, so its id stands in for it.
  for (const auto& s : *listed) order.push_back(s.id == "ff" ? s.id : s.title);
  EXPECT_EQ(order, expected);
}

TEST(ListScriptsTest, FileWhoseStoredIdDiffersIsListedUnderTheStoredId) {
  LibraryFixture library;
  const fs::path dir = library.paths().scripts_dir;
  write_text(dir / "aa.json", script_file_text(Script{"bb", "", "", 2, "", 0}));
  write_text(dir / "cc.json", script_file_text(Script{"x/y", "", "", 1, "", 0}));
  auto listed = list_scripts(library.paths());
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{"bb", "x/y"}));
  // The listed ids address the files named after them.
  EXPECT_EQ(load_script(library.paths(), "bb").error(), AppError::not_found("bb"));
  // x/y breaks the id rule, so it can be listed but neither loaded nor removed, and cc.json stays.
  EXPECT_EQ(load_script(library.paths(), "x/y").error(), AppError::invalid("bad script id: x/y"));
  EXPECT_EQ(remove_script(library.paths(), "x/y").error(), AppError::invalid("bad script id: x/y"));
  EXPECT_TRUE(fs::exists(dir / "cc.json"));
}

TEST(LoadScriptTest, StoredScriptMissingFileAndMalformedFile) {
  LibraryFixture library;
  store(library.paths(), "ab", 7, "two words");
  auto loaded = load_script(library.paths(), "ab");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, (Script{"ab", "", "two words", 7, "two words", 2}));

  // AB0 is made of hex digits, so it passes the id rule and fails only at the missing file;
  // ../data further down fails at the rule itself.
  EXPECT_EQ(load_script(library.paths(), "AB0").error(), AppError::not_found("AB0"));
  write_text(library.paths().scripts_dir / "cd.json", "[1]");
  EXPECT_EQ(load_script(library.paths(), "cd").error().kind(), AppError::Kind::Invalid);
  EXPECT_EQ(load_script(library.paths(), "../data").error(),
            AppError::invalid("bad script id: ../data"));
}

TEST(NewScriptTest, StoresAnEmptyScriptWithAFreshId) {
  LibraryFixture library;
  auto created = new_script(library.paths());
  ASSERT_TRUE(created);
  EXPECT_EQ(created->id.size(), 36u);
  EXPECT_EQ(created->title, "");
  EXPECT_EQ(created->body, "");
  EXPECT_EQ(created->display_title, "");
  EXPECT_EQ(created->word_count, 0u);
  // The bound is in milliseconds; a clock value in seconds would be about a thousand times too
  // small.
  EXPECT_GT(created->updated_ms, 1'600'000'000'000);
  auto loaded = load_script(library.paths(), created->id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, *created);
}

TEST(UpdateScriptTest, KeepsTheIdReplacesTextAndMovesToTheTop) {
  LibraryFixture library;
  store(library.paths(), "aa", 1);
  store(library.paths(), "bb", 4'000'000'000'000);  // far in the future
  store(library.paths(), "cc", 2);
  auto saved = update_script(library.paths(), "aa", "New", "new body");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->id, "aa");
  EXPECT_EQ(saved->title, "New");
  EXPECT_EQ(saved->display_title, "New");
  EXPECT_EQ(saved->word_count, 2u);
  auto listed = list_scripts(library.paths());
  ASSERT_TRUE(listed);
  // aa goes from time 1 to the current time and so passes cc at 2, but not bb: an update takes the
  // clock's time, not one above the newest script.
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{"bb", "aa", "cc"}));
  EXPECT_EQ((*listed)[1], *saved);
}

// dead is four hex digits, a valid id without a file. An update must not bring a removed script
// back, hence the check for an empty folder.
TEST(UpdateScriptTest, MissingFileIsNotFoundAndCreatesNothing) {
  LibraryFixture library;
  auto saved = update_script(library.paths(), "dead", "t", "b");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), AppError::not_found("dead"));
  EXPECT_TRUE(fs::is_empty(library.paths().scripts_dir));
  EXPECT_EQ(update_script(library.paths(), "a.b", "t", "b").error(),
            AppError::invalid("bad script id: a.b"));
}

TEST(RemoveScriptTest, RemovesRecordingsThenFileAndSucceedsAgain) {
  LibraryFixture library;
  store(library.paths(), "ab", 1);
  const fs::path recordings = library.paths().recordings_dir / "ab";
  fs::create_directories(recordings / "take1");
  write_text(recordings / "take1" / "audio.wav", "RIFF");
  store(library.paths(), "abc", 1);
  // A write that a kill interrupted left its temporary file behind.
  write_text(library.paths().scripts_dir / "ab.json.tmp", "{\"id\": \"ab\"");
  ASSERT_TRUE(remove_script(library.paths(), "ab"));
  EXPECT_FALSE(fs::exists(recordings));
  EXPECT_FALSE(fs::exists(library.paths().scripts_dir / "ab.json"));
  EXPECT_FALSE(fs::exists(library.paths().scripts_dir / "ab.json.tmp"));
  EXPECT_TRUE(fs::exists(library.paths().scripts_dir / "abc.json"));
  // A second removal finds nothing left and still succeeds, as does one for an id that never had a
  // file.
  EXPECT_TRUE(remove_script(library.paths(), "ab"));
  EXPECT_TRUE(remove_script(library.paths(), "0123"));
}

TEST(RemoveScriptTest, RecordingsFailureStopsBeforeTheFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
  LibraryFixture library;
  store(library.paths(), "ab", 1);
  const fs::path recordings = library.paths().recordings_dir / "ab";
  fs::create_directories(recordings / "inner");
  // Taking entries out of a folder needs write permission on it, so inner cannot be removed and
  // the recordings step fails.
  fs::permissions(recordings, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(remove_script(library.paths(), "ab").error().kind(), AppError::Kind::Io);
  fs::permissions(recordings, fs::perms::owner_all);
  // The script file goes after the recordings, so a failure leaves it in place and the removal can
  // be tried again.
  EXPECT_TRUE(fs::exists(library.paths().scripts_dir / "ab.json"));
}

TEST(ScriptIdSafetyTest, NoOperationMakesAPathFromABadId) {
  LibraryFixture library;
  const fs::path data = library.paths().scripts_dir.parent_path();
  // Files a traversal from the scripts folder could reach.
  write_text(data / "appearance.json", "keep");
  write_text(library.root() / "outside.json", "keep");
  // With an empty id, recordings_dir / id is the recordings folder itself, so an unchecked removal
  // would take this folder along with everything else in there.
  fs::create_directories(library.paths().recordings_dir / "keep");
  // The rule admits hex digits and hyphens: abcg fails by its g and "ab." by its dot. The explicit
  // length 5 keeps the bytes after the NUL, which a plain literal would lose.
  const std::string bad_ids[] = {
      "",
      ".",
      "..",
      "../appearance",
      "../../outside",
      "..\\appearance",
      "/etc/passwd",
      "a/b",
      "a\\b",
      "ab.",
      ".ab",
      "ab.json",
      "ab cd",
      " ab",
      "ab\n",
      std::string("ab\0cd", 5),
      "%2e%2e",
      "abc\u2215def",  // division slash
      "abcg",
      "*",
      "~",
  };
  for (const auto& id : bad_ids) {
    const AppError expected = AppError::invalid("bad script id: " + id);
    EXPECT_EQ(script_path(library.paths(), id).error(), expected);
    EXPECT_EQ(write_script(library.paths(), Script{id, "t", "b", 1, "", 0}).error(), expected);
    EXPECT_EQ(load_script(library.paths(), id).error(), expected);
    EXPECT_EQ(update_script(library.paths(), id, "t", "b").error(), expected);
    EXPECT_EQ(remove_script(library.paths(), id).error(), expected);
  }
  EXPECT_TRUE(fs::is_empty(library.paths().scripts_dir));
  EXPECT_EQ(read_text(data / "appearance.json"), "keep");
  EXPECT_EQ(read_text(library.root() / "outside.json"), "keep");
  EXPECT_TRUE(fs::exists(library.paths().recordings_dir / "keep"));
}

struct CleanCase {
  std::string text;
  std::string cleaned;
};

// One BOM at the start is dropped; a second one, or one at the end, stays. CRLF becomes LF, but a
// lone CR is kept. White space at the end of a line goes, as after "Body line". Blank lines at
// both ends of the text go too, while those in between and the indent of the first line are kept.
TEST(ImportTest, TextCleanUp) {
  const CleanCase cases[] = {
      {"\xEF\xBB\xBFTitle\r\n\r\nBody line  \r\nend\r\n\r\n\n", "Title\n\nBody line\nend"},
      {"\n\n  indented\n\n\nkept\u00A0\u3000\n", "  indented\n\n\nkept"},
      {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},
      {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
      {"one\rtwo", "one\rtwo"},
      {"", ""},
      {" \r\n\t\n\u2028", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_imported_text(c.text), c.cleaned) << c.text;
}

struct TitleCase {
  std::string name;
  std::string title;
};

TEST(ImportTest, TitleFromFileName) {
  const TitleCase cases[] = {
      {"notes.final.txt", "notes.final"},
      {"talk", "talk"},
      {".txt", ""},
      {"/home/me/Talk Draft.md", "Talk Draft"},
      {"C:\\Users\\me\\speech.txt", "speech"},
      {"  padded .txt ", "padded"},
      {"dir.d/", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(title_from_file_name(c.name), c.title) << c.name;
}

TEST(ImportTest, StoresTheCleanedTextUnderTheFileName) {
  LibraryFixture library;
  auto imported = import_script(library.paths(), "\xEF\xBB\xBFHello  world\r\nagain\r\n\r\n",
                                std::string_view("notes.final.txt"));
  ASSERT_TRUE(imported) << debug_app_error(imported.error());
  EXPECT_EQ(imported->title, "notes.final");
  EXPECT_EQ(imported->body, "Hello  world\nagain");
  EXPECT_EQ(imported->word_count, 3u);
  auto loaded = load_script(library.paths(), imported->id);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, *imported);
}

TEST(ImportTest, TitleFallsBackToTheFirstLine) {
  LibraryFixture library;
  // Seventy letters exceed the limit of 60, so the title is 60 of them plus an ellipsis, without
  // the blank line and indent before them. The name .txt yields no title and acts like no name at
  // all.
  const std::string long_line(70, 'z');
  for (std::optional<std::string_view> name :
       {std::optional<std::string_view>(".txt"), std::optional<std::string_view>()}) {
    auto imported = import_script(library.paths(), "\n  " + long_line + "\nrest", name);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->title, std::string(60, 'z') + "\u2026");
  }
}

TEST(ImportTest, BlankTextIsNothingToImportAndStoresNothing) {
  LibraryFixture library;
  // a.txt would give the title a, but a title alone is not enough: text that is blank after the
  // clean-up is refused and no file is written.
  for (std::string text : {"", "\xEF\xBB\xBF", " \r\n\t\n\n"}) {
    EXPECT_EQ(import_script(library.paths(), text, std::string_view("a.txt")).error(),
              AppError::nothing_to_import());
  }
  EXPECT_TRUE(fs::is_empty(library.paths().scripts_dir));
}

}  // namespace
}  // namespace vellora
