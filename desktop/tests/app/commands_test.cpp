/*
 * Runs the desktop commands end to end: JSON arguments go in through dispatch_invoke, and the JSON
 * answer, the change events, the stored files and the log records are compared with what is
 * expected. Most tests use CommandTest, which starts an application over a temporary folder and
 * clears its journal, so each begins with an empty library and no stored appearance. The journal
 * keeps events and answers in one sequence, which lets tests check that a change is announced
 * before its command answers. Tests clear it between steps so that later checks see only new
 * entries.
 */
#include "app/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/import_file_name.h"
#include "command_fixture.h"
#include "log/log.h"
#include "state/script_library.h"
#include "updater/pending_update.h"

namespace vellora::app {
namespace {

using testing::CommandTest;
using testing::RecordingAppHandle;
using testing::SentEvent;

// The target "*" stands for a broadcast, which the journal shows as emit_all.
const SentEvent kScriptsChanged{"*", "changed", R"(["scripts"])"};
const SentEvent kAppearanceChanged{"*", "changed", R"(["appearance"])"};

// Compared as text, so member order and number form count: 25.0 must not become 25.
constexpr std::string_view kDefaultAppearance =
    R"({"font_size":25.0,"line_height":1.5,"margin":45.0,"font":"sans","align":"center",)"
    R"("bold":true,"mirror_horizontal":false,"mirror_vertical":false,"reading_line":0.15})";

TEST(Dispatch, UnknownNamesAreLeftToTheFramework) {
  auto app = std::make_shared<RecordingAppHandle>();
  // Near misses: wrong case, a trailing space, no name, an added underscore. Names are matched
  // exactly, with no trimming or case folding.
  for (std::string name : {"Scripts", "scripts ", "", "voice_listen_", "overlay"}) {
    bool answered = false;
    Invocation call;
    call.command = name;
    call.responder = Responder([&](Answer) { answered = true; });
    EXPECT_FALSE(dispatch_invoke(*app, call)) << name;
    EXPECT_FALSE(answered) << name;
    EXPECT_FALSE(call.responder.answered()) << "the framework still answers " << name;
  }
  EXPECT_TRUE(app->journal().empty());
}

TEST(Dispatch, WithoutStateTheFrameworkErrorNamesTheCommand) {
  // setup_app is not called here, so the handle has no state. The command is still claimed, since
  // dispatch returns true, and it is answered with an error.
  auto app = std::make_shared<RecordingAppHandle>();
  std::optional<Answer> answer;
  Invocation call;
  call.command = "scripts";
  call.responder = Responder([&](Answer a) { answer = a; });
  EXPECT_TRUE(dispatch_invoke(*app, call));
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_NE(answer->json.find("scripts"), std::string::npos);
}

TEST(Dispatch, TableNamesAreUnique) {
  auto table = command_table();
  for (size_t i = 0; i < table.size(); ++i) {
    // Starting at i + 1 compares each pair once and never an entry with itself.
    for (size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
  }
}

using EveryCommand = CommandTest;

// Calls each table entry with no arguments at all. A command that needs some may reject and
// another may succeed; both count, as long as there is exactly one answer.
TEST_F(EveryCommand, AnswersExactlyOnceEvenWithoutArguments) {
  (void)updater::take_pending_update();
  for (const CommandEntry& entry : command_table()) {
    int answers = 0;
    Invocation call;
    call.command = std::string(entry.name);
    call.window_label = "main";
    call.responder = Responder([&](Answer) { ++answers; });
    EXPECT_TRUE(dispatch_invoke(*app, call)) << entry.name;
    // voice_prepare answers from its task; every other command before it returns.
    if (entry.name == "voice_prepare") {
      EXPECT_EQ(answers, 0);
      app->run_tasks();
    }
    EXPECT_EQ(answers, 1) << entry.name;
  }
  // Pins the size of the table, so adding or removing a command means changing this number as
  // well.
  EXPECT_EQ(command_table().size(), 24u);
}

using ScriptCommands = CommandTest;

TEST_F(ScriptCommands, EmptyLibraryListsNothing) {
  EXPECT_EQ(call("scripts"), ok("[]"));
  EXPECT_TRUE(app->events().empty());
}

// Follows one script through its whole life, reusing the id from the first answer. Changes send
// one event each; reading and listing send none.
TEST_F(ScriptCommands, CreateSaveLoadListDelete) {
  Answer created = call("create_script");
  ASSERT_TRUE(created.ok) << created.json;
  const std::string id = member(created, "id").as_string();
  EXPECT_EQ(member(created, "display_title").as_string(), "");
  EXPECT_EQ(member(created, "word_count"), json::Value(0));
  // The notice goes out before the answer.
  EXPECT_EQ(app->journal(), (std::vector<std::string>{"emit_all changed [\"scripts\"]",
                                                      "answer ok " + created.json}));

  app->clear_journal();
  // In the raw string, \t and \" are JSON escapes, so the body holds a real tab and real quotes.
  // Its words are a, b, "c" and é, hence the count of 4; the spaces around the title are gone from
  // display_title.
  Answer saved =
      call("save_script", R"({"id":")" + id + R"(","title":" Talk ","body":"a\tb \"c\" é"})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_NE(saved.json.find(R"("body":"a\tb \"c\" é")"), std::string::npos) << saved.json;
  EXPECT_EQ(member(saved, "display_title").as_string(), "Talk");
  EXPECT_EQ(member(saved, "word_count"), json::Value(4));
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kScriptsChanged}));

  app->clear_journal();
  // Loading must give the same text as the save did, so the save's answer already shows the script
  // as stored.
  EXPECT_EQ(call("script", R"({"id":")" + id + "\"}"), saved);
  EXPECT_EQ(call("scripts"), ok("[" + saved.json + "]"));
  EXPECT_TRUE(app->events().empty());

  // Keys a command does not read are ignored.
  EXPECT_EQ(call("delete_script", R"({"id":")" + id + R"(","force":true})"), ok("null"));
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kScriptsChanged}));
  EXPECT_EQ(call("scripts"), ok("[]"));
}

TEST_F(ScriptCommands, MissingScriptsAndBadIds) {
  // A well-formed id with no script behind it, unlike the malformed ids further down, which get
  // the general sentence.
  const std::string missing = "0d7f5b2e-1c4a-4b7e-9a51-3f0e8c2d6b19";
  EXPECT_EQ(call("script", R"({"id":")" + missing + "\"}"), error("That script no longer exists."));
  EXPECT_EQ(call("save_script", R"({"id":")" + missing + R"(","title":"","body":""})"),
            error("That script no longer exists."));
  EXPECT_TRUE(app->events().empty());
  // Saving only updates an existing script; it must not bring a deleted one back by creating its
  // file.
  EXPECT_FALSE(std::filesystem::exists(paths().scripts_dir / (missing + ".json")));

  // Removing a missing script is no error, and still a change.
  EXPECT_EQ(call("delete_script", R"({"id":")" + missing + "\"}"), ok("null"));
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kScriptsChanged}));

  app->clear_journal();
  // This id would lead out of the scripts folder if it were joined to a path, so it is refused
  // before anything is removed, and no event follows.
  EXPECT_EQ(call("delete_script", R"({"id":"../appearance"})"), error("Something went wrong."));
  EXPECT_EQ(call("script", R"({"id":""})"), error("Something went wrong."));
  EXPECT_TRUE(app->events().empty());
}

TEST_F(ScriptCommands, ArgumentErrorsStopBeforeTheBody) {
  EXPECT_EQ(call("script"), error("invalid args `id` for command `script`: command script "
                                  "missing required key id"));
  // The library is empty, so no script has the id "ab", yet the error is about the title:
  // arguments are read before the script is looked up.
  EXPECT_EQ(call("save_script", R"({"id":"ab","body":"x"})"),
            error("invalid args `title` for command `save_script`: command save_script missing "
                  "required key title"));
  EXPECT_EQ(call("save_script", R"({"id":"ab","title":1,"body":"x"})"),
            error("invalid args `title` for command `save_script`: invalid type: integer `1`, "
                  "expected a string"));
  EXPECT_TRUE(app->events().empty());
}

TEST_F(ScriptCommands, LongOutsideTextsAreQuotedOnlyInPart) {
  // 1 << 20 is 1,048,576 characters; only the first 200 may come back, followed by one ellipsis
  // character.
  const std::string huge(1 << 20, 'x');
  const std::string shown = std::string(200, 'x') + "\u2026";
  // Has to exist before the calls, since it collects the records written while it is alive.
  log::LogCapture logs;
  EXPECT_EQ(call("voice_listen", R"({"offset":")" + huge + "\"}"),
            error("invalid args `offset` for command `voice_listen`: invalid type: string \"" +
                  shown + "\", expected u32"));
  const std::string bad_id = "../" + huge;
  EXPECT_EQ(call("script", R"({"id":")" + bad_id + "\"}"), error("Something went wrong."));
  EXPECT_EQ(
      logs.records(),
      (std::vector<log::Record>{{spdlog::level::err, "vellora_desktop::state",
                                 "error: bad script id: ../" + std::string(197, 'x') + "\u2026"}}));
}

class ImportFile : public CommandTest {
 protected:
  // Binary mode writes the bytes as given, so invalid UTF-8 and line endings reach the importer
  // unchanged. Returns the full path.
  std::string write_file(const std::string& name, std::string_view bytes) {
    auto path = dir.path() / "in" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  Answer import(const std::string& path) {
    // Quoting escapes the path for JSON, which the test with a NUL in its path depends on.
    return call("import_file", R"({"path":)" + json::quote(path) + "}");
  }
};

TEST_F(ImportFile, ReadsLossyUtf8AndTakesTheTitleFromTheName) {
  // The byte FF can't occur in UTF-8. It is replaced by U+FFFD, whose encoding is EF BF BD,
  // instead of failing the import; the title is the file name without its extension.
  Answer imported = import(write_file("talk.md", "Hi\xFF"));
  ASSERT_TRUE(imported.ok) << imported.json;
  EXPECT_EQ(member(imported, "body").as_string(), "Hi\xEF\xBF\xBD");
  EXPECT_EQ(member(imported, "title").as_string(), "talk");
  EXPECT_EQ(app->journal(), (std::vector<std::string>{"emit_all changed [\"scripts\"]",
                                                      "answer ok " + imported.json}));
}

TEST_F(ImportFile, AFileTooLargeForAScriptIsRefusedBeforeItIsRead) {
  // Sparse, so that the test writes nothing of its size.
  const std::string path = write_file("huge.txt", "");
  // 16 << 20 is 16,777,216 bytes, so one more is the smallest size over the limit. Growing the
  // file this way leaves a hole instead of written data.
  std::filesystem::resize_file(path, (std::size_t{16} << 20) + 1);
  log::LogCapture logs;
  EXPECT_EQ(import(path), error("Couldn't read that file."));
  // The user sees the general sentence; the path and the reason go to the log only.
  EXPECT_EQ(logs.records(),
            (std::vector<log::Record>{{spdlog::level::warn, "vellora_desktop",
                                       "import: " + path + " is larger than 16 MiB"}}));
  EXPECT_TRUE(app->events().empty());
  EXPECT_TRUE(std::filesystem::is_empty(paths().scripts_dir));
}

TEST_F(ImportFile, UnreadableOrEmptyFilesImportNothing) {
  EXPECT_EQ(import((dir.path() / "nope.txt").string()), error("Couldn't read that file."));
  // A folder exists but is no regular file, so it is refused like a missing one.
  EXPECT_EQ(import(dir.path().string()), error("Couldn't read that file."));
  // Devices and pipes would never end or block the main thread.
  EXPECT_EQ(import("/dev/zero"), error("Couldn't read that file."));
  const auto pipe = dir.path() / "pipe";
  // Opening a pipe for reading waits until somebody opens it for writing, and nobody does here. An
  // importer that opened it before checking its type would hang this test.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(import(pipe.string()), error("Couldn't read that file."));
  // The file can be read, so the sentence differs: spaces and line breaks alone don't count as
  // text.
  EXPECT_EQ(import(write_file("blank.txt", "  \n\r\n \n")), error("There's no text to import."));
  // A NUL would cut the path short and name another, readable file.
  const std::string readable = write_file("talk.txt", "Hello");
  // The length 5 keeps the leading NUL; without it the string would be built from a C string and
  // end up empty.
  EXPECT_EQ(import(readable + std::string("\0.pdf", 5)), error("Couldn't read that file."));
  EXPECT_TRUE(app->events().empty());
  EXPECT_EQ(call("scripts"), ok("[]"));
}

// A trailing slash and "." parts are skipped, so "a/b/./" gives "b". A path ending in ".." or
// holding only the root has no name. A backslash is an ordinary character, so the Windows path
// comes back whole.
TEST(ImportFileName, IsTheLastComponent) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"/home/ann/talk.md", "talk.md"},
      {"talk.md", "talk.md"},
      {"/home/ann/notes/", "notes"},
      {"a/b/./", "b"},
      {"/", std::nullopt},
      {"", std::nullopt},
      {"a/..", std::nullopt},
      {".", std::nullopt},
      {"C:\\x\\y.txt", "C:\\x\\y.txt"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(import_file_name(path), name) << path;
}

using AppearanceCommands = CommandTest;

TEST_F(AppearanceCommands, DefaultsWithoutAFile) {
  EXPECT_EQ(call("appearance"), ok(std::string(kDefaultAppearance)));
  // Reading must not create the file; only saving or resetting stores one.
  EXPECT_FALSE(std::filesystem::exists(paths().appearance_file));
  EXPECT_TRUE(app->events().empty());
}

TEST_F(AppearanceCommands, SaveClampsStoresAndNotifies) {
  // Members left out take their defaults, so an empty object stores the complete default set.
  EXPECT_EQ(call("save_appearance", R"({"appearance":{}})"), ok(std::string(kDefaultAppearance)));
  EXPECT_TRUE(std::filesystem::exists(paths().appearance_file));
  EXPECT_EQ(app->events(), (std::vector<SentEvent>{kAppearanceChanged}));

  // Values of the right type but not usable are corrected, not refused: 500 is cut to 120, the
  // unknown font becomes "sans", and the unknown key x is ignored.
  Answer big = call("save_appearance", R"({"appearance":{"font_size":500,"font":"fancy","x":1}})");
  EXPECT_EQ(member(big, "font_size").as_number().to_double(), 120.0);
  EXPECT_EQ(member(big, "font").as_string(), "sans");
  // The corrected values are what was stored, not just what was answered.
  EXPECT_EQ(call("appearance"), big);

  // The array form takes the members in order.
  Answer listed = call("save_appearance", R"({"appearance":[30,2,10,"serif","start",false]})");
  EXPECT_EQ(member(listed, "font").as_string(), "serif");
  EXPECT_EQ(member(listed, "align").as_string(), "start");
  EXPECT_EQ(member(listed, "bold"), json::Value(false));
  EXPECT_EQ(member(listed, "margin").as_number().to_double(), 10.0);
  // The six values given end at bold, so the reading line, which comes later, falls back to its
  // default.
  EXPECT_EQ(member(listed, "reading_line").as_number().to_double(), 0.15);
}

// Unlike an out-of-range number, a value of the wrong type refuses the whole save: no file is
// written and no event is sent.
TEST_F(AppearanceCommands, BadArgumentsStoreNothing) {
  const std::string prefix = "invalid args `appearance` for command `save_appearance`: ";
  EXPECT_EQ(call("save_appearance", R"({"appearance":{"font_size":"big"}})"),
            error(prefix + "invalid type: string \"big\", expected f32"));
  EXPECT_EQ(call("save_appearance", R"({"appearance":{"bold":null}})"),
            error(prefix + "invalid type: null, expected a boolean"));
  EXPECT_EQ(call("save_appearance", R"({"appearance":5})"),
            error(prefix + "invalid type: integer `5`, expected struct Appearance"));
  EXPECT_EQ(call("save_appearance", "{}"),
            error(prefix + "command save_appearance missing required key appearance"));
  EXPECT_FALSE(std::filesystem::exists(paths().appearance_file));
  EXPECT_TRUE(app->events().empty());
}

TEST_F(AppearanceCommands, ResetStoresTheDefaults) {
  // Stores values that differ from the defaults first; otherwise a reset that did nothing would
  // pass as well.
  ASSERT_TRUE(call("save_appearance", R"({"appearance":{"margin":0,"mirror_vertical":true}})").ok);
  app->clear_journal();
  EXPECT_EQ(call("reset_appearance"), ok(std::string(kDefaultAppearance)));
  EXPECT_EQ(app->journal(),
            (std::vector<std::string>{"emit_all changed [\"appearance\"]",
                                      "answer ok " + std::string(kDefaultAppearance)}));
  EXPECT_EQ(call("appearance"), ok(std::string(kDefaultAppearance)));
}

TEST_F(AppearanceCommands, FailedStoreSaysSomethingWentWrong) {
  std::filesystem::create_directories(paths().appearance_file);  // a folder in the way
  EXPECT_EQ(call("reset_appearance"), error("Something went wrong."));
  // The event follows a successful store only, so pages aren't told to reload something that did
  // not change.
  EXPECT_TRUE(app->events().empty());
}

}  // namespace
}  // namespace vellora::app
