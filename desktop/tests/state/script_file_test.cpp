/*
 * Pins down the stored form of a script and how it is read back. write_script stores four members
 * by way of a temporary file and returns the script with display_title and word_count filled in;
 * reading derives those two again from title and body. A missing file counts as no script, while a
 * file that cannot be read or parsed is an error of kind Io or Invalid.
 */
#include "state/script_file.h"

#include <gtest/gtest.h>

#include "state/durable_file.h"
#include "temp_folder.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::LibraryFixture;
using testing::read_text;
using testing::write_text;

TEST(ScriptFileTest, FileFormIsExact) {
  const Script script{"ab-12", "Say \"hi\"", "line one\nline\ttwo \\ \u00E9\u4E2D\x01\x1F\x7F",
                      -5,      "not stored", 7};
  EXPECT_EQ(script_file_text(script),
            "{\n"
            "  \"id\": \"ab-12\",\n"
            "  \"title\": \"Say \\\"hi\\\"\",\n"
            "  \"body\": \"line one\\nline\\ttwo \\\\ \u00E9\u4E2D\\u0001\\u001f\x7F\",\n"
            "  \"updated_ms\": -5\n"
            "}");
  // \b, \f and \r get their short escapes. The largest int64 must come out digit for digit, which
  // a detour through double would round.
  EXPECT_EQ(script_file_text(Script{"a", "", "\b\f\r", 9223372036854775807, "", 0}),
            "{\n  \"id\": \"a\",\n  \"title\": \"\",\n  \"body\": \"\\b\\f\\r\",\n"
            "  \"updated_ms\": 9223372036854775807\n}");
}

TEST(ScriptFileTest, WriteThenReadGivesTheScriptBack) {
  LibraryFixture library;
  const Script script{"c0ffee", "Say \"hi\"", "first\nsecond line", 1734567890123, "", 0};
  auto written = write_script(library.paths(), script);
  ASSERT_TRUE(written) << debug_app_error(written.error());
  EXPECT_EQ(written->display_title, "Say \"hi\"");
  EXPECT_EQ(written->word_count, 3u);

  const fs::path file = library.paths().scripts_dir / "c0ffee.json";
  EXPECT_EQ(read_text(file), script_file_text(script));
  EXPECT_FALSE(fs::exists(library.paths().scripts_dir / "c0ffee.json.tmp"));
  auto read = read_script_file(file);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->has_value());
  // The script passed in would not compare equal here, since its display_title is empty and its
  // word_count 0; *written has both filled in.
  EXPECT_EQ(**read, *written);
}

TEST(ScriptFileTest, WriteReplacesTheOldFileAndAStaleTemporaryFile) {
  LibraryFixture library;
  write_text(library.paths().scripts_dir / "ab.json.tmp", "half a rec");
  ASSERT_TRUE(write_script(library.paths(), Script{"ab", "old", "", 1, "", 0}));
  ASSERT_TRUE(write_script(library.paths(), Script{"ab", "new", "", 2, "", 0}));
  auto read = read_script_file(library.paths().scripts_dir / "ab.json");
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->title, "new");
  EXPECT_FALSE(fs::exists(library.paths().scripts_dir / "ab.json.tmp"));
}

TEST(ScriptFileTest, WriteFailureIsIoAndLeavesTheOldFile) {
  LibraryFixture library;
  ASSERT_TRUE(write_script(library.paths(), Script{"ab", "old", "", 1, "", 0}));
  // A folder in place of the temporary file makes the write fail.
  fs::create_directory(library.paths().scripts_dir / "ab.json.tmp");
  auto written = write_script(library.paths(), Script{"ab", "new", "", 2, "", 0});
  ASSERT_FALSE(written);
  // Error 21 is EISDIR. The write fails at the temporary file, before the real one is touched, so
  // the old script survives.
  EXPECT_EQ(written.error(), AppError::io("Is a directory (os error 21)"));
  auto read = read_script_file(library.paths().scripts_dir / "ab.json");
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->title, "old");
}

struct ReadCase {
  std::string name;
  std::string text;
  std::string error;  // empty: reads as the reference script
};

// Columns count bytes up to where the reader stopped: in the fractional case 47 bytes come before
// 5.5, which ends at column 50. An object may order its members differently, but the array form is
// fixed as id, title, body, updated_ms, with exactly four elements.
TEST(ScriptFileTest, ReadingAcceptsBothRecordFormsAndReportsTheReaderText) {
  const ReadCase cases[] = {
      {"object", R"({"id":"ab","title":"T","body":"B","updated_ms":5})", ""},
      {"other order, extra members, blanks",
       " \r\n\t{\"display_title\":{\"x\":[1]},\"updated_ms\":5,\"body\":\"B\",\"title\":\"T\","
       "\"id\":\"ab\",\"word_count\":1.5}\n ",
       ""},
      {"array", R"(["ab","T","B",5])", ""},
      {"missing updated_ms", "{\n\"id\":\"ab\",\"title\":\"T\",\"body\":\"B\"\n}",
       "missing field `updated_ms` at line 3 column 1"},
      {"fractional updated_ms", R"({"id":"ab","title":"T","body":"B","updated_ms":5.5})",
       "invalid type: floating point `5.5`, expected i64 at line 1 column 50"},
      {"updated_ms too large",
       R"({"id":"ab","title":"T","body":"B","updated_ms":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 66"},
      {"duplicate", R"({"id":"ab","id":"cd","title":"T","body":"B","updated_ms":5})",
       "duplicate field `id` at line 1 column 15"},
      {"title not a string", R"({"id":"ab","title":1,"body":"B","updated_ms":5})",
       "invalid type: integer `1`, expected a string at line 1 column 20"},
      {"short array", R"(["ab","T","B"])",
       "invalid length 3, expected struct Script with 4 elements at line 1 column 14"},
      {"long array", R"(["ab","T","B",5,6])",
       "invalid length 5, expected struct Script with 4 elements at line 1 column 18"},
      {"not a record", "\"ab\"",
       "invalid type: string \"ab\", expected struct Script at line 1 column 4"},
      {"trailing text", R"({"id":"ab","title":"T","body":"B","updated_ms":5} x)",
       "trailing characters at line 1 column 51"},
      {"empty file", "", "EOF while parsing a value at line 1 column 0"},
  };
  // None of the texts gives a usable display_title or word_count (one holds an object and 1.5
  // there), so T and 1 show that both are worked out from title and body.
  const Script reference{"ab", "T", "B", 5, "T", 1};
  for (const auto& c : cases) {
    auto parsed = parse_script_text(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << c.name << ": " << debug_app_error(parsed.error());
      EXPECT_EQ(*parsed, reference) << c.name;
    } else {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error(), AppError::invalid(c.error)) << c.name;
    }
  }
}

TEST(ScriptFileTest, MissingFileIsNoScriptAndOtherFailuresAreErrors) {
  LibraryFixture library;
  const fs::path dir = library.paths().scripts_dir;
  // Success with an empty optional, so a caller can tell a missing script from a failed read.
  auto missing = read_script_file(dir / "ab.json");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  fs::create_directory(dir / "cd.json");
  auto folder = read_script_file(dir / "cd.json");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), AppError::io("Is a directory (os error 21)"));

  // \xFF cannot occur in UTF-8. Such bytes count as a failed read (Io), while readable text that
  // breaks the record form, as in the next case, is Invalid.
  write_text(dir / "ef.json", "{\"id\":\"\xFF\"}");
  auto bytes = read_script_file(dir / "ef.json");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().kind(), AppError::Kind::Io);

  write_text(dir / "0a.json", "{\"id\":");
  auto broken = read_script_file(dir / "0a.json");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), AppError::invalid("EOF while parsing a value at line 1 column 6"));
}

// Reading neither compares the stored id with the file name nor applies the id rule, so code that
// builds a path from this id has to check it first.
TEST(ScriptFileTest, StoredIdIsKeptWhateverTheFileName) {
  LibraryFixture library;
  const fs::path file = library.paths().scripts_dir / "aa.json";
  write_text(file, R"({"id":"not/an id","title":"","body":"x","updated_ms":1})");
  auto read = read_script_file(file);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ((*read)->id, "not/an id");
}

// .tmp comes last, so the name no longer ends in .json, the ending by which the listing picks its
// files.
TEST(DurableFileTest, TemporaryPathReplacesTheExtension) {
  EXPECT_EQ(temporary_path_for("/d/ab.json"), fs::path("/d/ab.json.tmp"));
  EXPECT_EQ(temporary_path_for("/d/appearance.json"), fs::path("/d/appearance.json.tmp"));
}

}  // namespace
}  // namespace vellora
