/*
 * Pins how appearance settings are read, clamped and written, down to the exact text on disk.
 * There are two ways in: load_appearance reads the file and falls back to defaults, while
 * read_appearance reads a command's argument and reports what is wrong with it. store_appearance
 * clamps before it writes and returns what it stored, so a later load can be compared with that
 * result. The tests that touch the disk work inside a LibraryFixture.
 */
#include "state/appearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/json.h"
#include "temp_folder.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::LibraryFixture;
using testing::read_text;
using testing::write_text;

// The file's exact bytes for default settings: two-space indent, fields in this order, whole
// floats with ".0", and no newline at the end.
constexpr std::string_view kDefaultFile =
    "{\n"
    "  \"font_size\": 25.0,\n"
    "  \"line_height\": 1.5,\n"
    "  \"margin\": 45.0,\n"
    "  \"font\": \"sans\",\n"
    "  \"align\": \"center\",\n"
    "  \"bold\": true,\n"
    "  \"mirror_horizontal\": false,\n"
    "  \"mirror_vertical\": false,\n"
    "  \"reading_line\": 0.15\n"
    "}";

// Bad JSON in a test case is recorded as a failure and the test goes on with a default Value.
// ASSERT_TRUE can't be used here, since it needs a function returning void.
json::Value parse(std::string_view text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : json::Value();
}

// Replaces the appearance file with the given text before loading, so one library can serve many
// cases in a row.
Appearance load_from(const LibraryFixture& library, std::string_view text) {
  write_text(library.paths().appearance_file, text);
  return load_appearance(library.paths());
}

TEST(ClampAppearanceTest, EachNumberIntoItsRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in[4];  // font_size, line_height, margin, reading_line
    float out[4];
  };
  // The ranges are 16 to 120, 1.0 to 2.2, 0 to 96 and 0.1 to 0.7. Infinity goes to the nearer
  // bound, but NaN has no nearer bound and gives the field's default, such as 25 for the font
  // size. Values on a bound or inside the range come back unchanged, hence the exact comparisons.
  const Case cases[] = {
      {{10, 0.5f, -1, 0.9f}, {16, 1.0f, 0, 0.7f}},
      {{200, 3, 100, 0.05f}, {120, 2.2f, 96, 0.1f}},
      {{nan, nan, nan, nan}, {25, 1.5f, 45, 0.15f}},
      {{inf, -inf, inf, -inf}, {120, 1.0f, 96, 0.1f}},
      {{16, 2.2f, 0, 0.7f}, {16, 2.2f, 0, 0.7f}},
      {{33.3f, 1.25f, 12.5f, 0.4f}, {33.3f, 1.25f, 12.5f, 0.4f}},
  };
  for (const auto& c : cases) {
    Appearance a;
    // All four differ from the defaults, so a clamp that rebuilt the struct and lost them would be
    // noticed.
    a.font = Font::Mono;
    a.align = Align::Start;
    a.bold = false;
    a.mirror_vertical = true;
    a.font_size = c.in[0];
    a.line_height = c.in[1];
    a.margin = c.in[2];
    a.reading_line = c.in[3];
    const Appearance clamped = clamp_appearance(a);
    EXPECT_EQ(clamped.font_size, c.out[0]);
    EXPECT_EQ(clamped.line_height, c.out[1]);
    EXPECT_EQ(clamped.margin, c.out[2]);
    EXPECT_EQ(clamped.reading_line, c.out[3]);
    EXPECT_EQ(clamped.font, Font::Mono);
    EXPECT_EQ(clamped.align, Align::Start);
    EXPECT_FALSE(clamped.bold);
    EXPECT_TRUE(clamped.mirror_vertical);
  }
}

TEST(EnumerationReadersTest, NamesObjectFormAndEverythingElse) {
  struct Case {
    std::string json;
    Font font;
    Align align;
  };
  // Each text goes through both readers, so a name known to one is unknown to the other: "serif"
  // gives Font::Serif but leaves the alignment at Center. The object form counts only with a
  // single key whose value is null. Names are case-sensitive, and everything else quietly gives
  // the default.
  const Case cases[] = {
      {R"("serif")", Font::Serif, Align::Center},
      {R"("mono")", Font::Mono, Align::Center},
      {R"("start")", Font::Sans, Align::Start},
      {R"("center")", Font::Sans, Align::Center},
      {R"({"serif":null})", Font::Serif, Align::Center},
      {R"({"start":null})", Font::Sans, Align::Start},
      {R"({"serif":1})", Font::Sans, Align::Center},
      {R"({"serif":null,"mono":null})", Font::Sans, Align::Center},
      {R"("Serif")", Font::Sans, Align::Center},
      {R"("START")", Font::Sans, Align::Center},
      {R"("comic")", Font::Sans, Align::Center},
      {R"(["serif"])", Font::Sans, Align::Center},
      {"2", Font::Sans, Align::Center},
      {"null", Font::Sans, Align::Center},
      {"{}", Font::Sans, Align::Center},
  };
  for (const auto& c : cases) {
    const json::Value value = parse(c.json);
    EXPECT_EQ(deserialize_font(value), c.font) << c.json;
    EXPECT_EQ(deserialize_align(value), c.align) << c.json;
  }
}

TEST(LoadAppearanceTest, NoFileGivesTheDefaultsAndCreatesNone) {
  LibraryFixture library;
  EXPECT_EQ(load_appearance(library.paths()), Appearance{});
  EXPECT_FALSE(fs::exists(library.paths().appearance_file));
  // The values are spelled out because comparing with Appearance{} alone would pass whatever the
  // defaults were.
  const Appearance d;
  EXPECT_EQ(d.font_size, 25.0f);
  EXPECT_EQ(d.line_height, 1.5f);
  EXPECT_EQ(d.margin, 45.0f);
  EXPECT_EQ(d.font, Font::Sans);
  EXPECT_EQ(d.align, Align::Center);
  EXPECT_TRUE(d.bold);
  EXPECT_FALSE(d.mirror_horizontal);
  EXPECT_FALSE(d.mirror_vertical);
  EXPECT_EQ(d.reading_line, 0.15f);
}

TEST(LoadAppearanceTest, ForgivingRead) {
  LibraryFixture library;
  Appearance big;
  // 200 in the file is clamped to 120 on loading, not only on storing.
  big.font_size = 120;
  EXPECT_EQ(load_from(library, R"({"font_size":200})"), big);

  Appearance kept;
  kept.margin = 10;
  kept.bold = false;
  kept.align = Align::Start;
  // An unknown font name costs only the font, which becomes Sans; the other fields are kept.
  EXPECT_EQ(load_from(library, R"({"font":"wingdings","margin":10,"bold":false,"align":"start"})"),
            kept);
  // margin and bold carry over from above; only the alignment returns to its default, as "left" is
  // no known name.
  kept.align = Align::Center;
  EXPECT_EQ(load_from(library, R"({"font":"sans","margin":10,"bold":false,"align":"left"})"), kept);

  Appearance array_form;
  array_form.font_size = 30;
  array_form.line_height = 2;
  array_form.font = Font::Serif;
  // An array is read by position, and fields past its end take their defaults. 45 is the default
  // margin, so the expected value doesn't set it.
  EXPECT_EQ(load_from(library, R"([30, 2, 45, "serif"])"), array_form);

  Appearance unknown_skipped;
  unknown_skipped.mirror_horizontal = true;
  EXPECT_EQ(load_from(library, R"({"theme":{"x":[1,2]},"mirror_horizontal":true})"),
            unknown_skipped);

  Appearance exponent;
  exponent.font_size = 16;
  exponent.reading_line = 0.7f;
  // Both numbers lie beyond a float's range, yet they end at the near bounds, 16 and 0.7, instead
  // of making the file count as damaged.
  EXPECT_EQ(load_from(library, R"({"font_size":-1e300,"reading_line":1e40})"), exponent);
}

TEST(LoadAppearanceTest, DamagedFileGivesEveryDefaultAndStaysOnDisk) {
  LibraryFixture library;
  // One fault anywhere discards the whole file, so the valid 30 is lost too. This is harsher than
  // for an unknown font or alignment name, which costs just that field. The array fails because it
  // has ten elements for nine fields.
  const std::string damaged[] = {
      R"({"font_size":30,"bold":"yes"})",
      R"({"font_size":30,"margin":)",
      R"({"font_size":30} x)",
      R"({"font_size":30,"font_size":31})",
      R"([30,1.5,45,"sans","center",true,false,false,0.15,1])",
      R"("font_size")",
      R"(30)",
      R"({"font_size":"30"})",
      R"({"mirror_vertical":1})",
      "",
  };
  for (const auto& text : damaged) {
    EXPECT_EQ(load_from(library, text), Appearance{}) << text;
    // Loading must not repair or remove a damaged file: its text stays as the user left it.
    EXPECT_EQ(read_text(library.paths().appearance_file), text);
  }
  fs::remove(library.paths().appearance_file);
  // A folder in the file's place can't be read as text, and that too gives the defaults instead of
  // an error.
  fs::create_directory(library.paths().appearance_file);
  EXPECT_EQ(load_appearance(library.paths()), Appearance{});
}

TEST(StoreAppearanceTest, ClampsStoresAndReadsBack) {
  LibraryFixture library;
  Appearance wanted;
  wanted.font_size = 10;
  wanted.reading_line = 0.9f;
  wanted.font = Font::Mono;
  // The caller gets the clamped settings back: 10 becomes 16 and 0.9 becomes 0.7.
  auto stored = store_appearance(library.paths(), wanted);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->font_size, 16.0f);
  EXPECT_EQ(stored->reading_line, 0.7f);
  EXPECT_EQ(stored->font, Font::Mono);
  EXPECT_EQ(load_appearance(library.paths()), *stored);
  // The temporary file sits in the data folder, the parent of the scripts folder, and must be gone
  // after a successful store.
  EXPECT_FALSE(fs::exists(library.paths().scripts_dir.parent_path() / "appearance.json.tmp"));
}

TEST(StoreAppearanceTest, DefaultsFileFormIsExactAndReadsBack) {
  LibraryFixture library;
  auto stored = store_appearance(library.paths(), Appearance{});
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, Appearance{});
  const std::string text = read_text(library.paths().appearance_file);
  EXPECT_EQ(text, kDefaultFile);
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(load_appearance(library.paths()), Appearance{});
}

TEST(StoreAppearanceTest, NumbersAreTheShortestTextOfTheFloat) {
  Appearance a;
  a.font_size = 33.3f;
  a.line_height = 2.2f;
  a.margin = 0;
  a.reading_line = 0.1f;
  a.font = Font::Serif;
  a.align = Align::Start;
  a.bold = false;
  a.mirror_horizontal = true;
  // 33.3f is really about 33.2999992, so printing it as a double would show stray digits; the
  // shortest text that reads back as the same float is 33.3. Zero still gets its ".0". This form
  // is compact, unlike the indented text in the file.
  EXPECT_EQ(serialize_appearance(a),
            R"({"font_size":33.3,"line_height":2.2,"margin":0.0,"font":"serif","align":"start",)"
            R"("bold":false,"mirror_horizontal":true,"mirror_vertical":false,"reading_line":0.1})");
}

TEST(StoreAppearanceTest, FailureIsIoAndKeepsThePreviousFile) {
  LibraryFixture library;
  Appearance first;
  first.margin = 12;
  ASSERT_TRUE(store_appearance(library.paths(), first));
  // A folder under the temporary file's name makes the store fail before the real file is
  // replaced. The earlier settings, with margin 12, must then still load.
  fs::create_directory(library.paths().scripts_dir.parent_path() / "appearance.json.tmp");
  auto stored = store_appearance(library.paths(), Appearance{});
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().kind(), AppError::Kind::Io);
  EXPECT_EQ(load_appearance(library.paths()), first);
}

TEST(ReadAppearanceTest, CommandArgumentIsStricterThanTheFile) {
  struct Case {
    std::string json;
    std::string error;  // empty: reads
  };
  // Wrong types, duplicate fields and overlong arrays are errors here, with these exact messages,
  // where the file reader would give defaults. Missing fields and short arrays are still accepted.
  // Enumerations stay forgiving as well: {"serif":3} reads without an error.
  const Case cases[] = {
      {R"({"font_size":10,"font":{"serif":null}})", ""},
      {R"({"font":{"serif":3}})", ""},
      {R"([20,1.2])", ""},
      {R"({})", ""},
      {R"({"font_size":"10"})", "invalid type: string \"10\", expected f32"},
      {R"({"bold":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"reading_line":null})", "invalid type: null, expected f32"},
      {R"(5)", "invalid type: integer `5`, expected struct Appearance"},
      {R"("sans")", "invalid type: string \"sans\", expected struct Appearance"},
      {R"([1,1,1,"sans","center",true,true,true,0.5,0])",
       "invalid length 10, expected struct Appearance with 9 elements"},
      {R"({"margin":1,"margin":2})", "duplicate field `margin`"},
  };
  for (const auto& c : cases) {
    auto read = read_appearance(parse(c.json));
    if (c.error.empty()) {
      // The message after << is evaluated only when the check fails, so error() isn't called on a
      // successful read.
      EXPECT_TRUE(read) << c.json << ": " << read.error().message;
    } else {
      // Must end the test if the read succeeded, since the next line needs an error to look at.
      ASSERT_FALSE(read) << c.json;
      EXPECT_EQ(read.error().message, c.error) << c.json;
    }
  }
  auto serif = read_appearance(parse(R"({"font_size":10,"font":{"serif":null}})"));
  ASSERT_TRUE(serif);
  EXPECT_EQ(serif->font, Font::Serif);
  EXPECT_EQ(serif->font_size, 10.0f);  // clamped only when stored
  // The malformed object form falls back to Sans, just as it does when read from the file.
  auto sans = read_appearance(parse(R"({"font":{"serif":3}})"));
  ASSERT_TRUE(sans);
  EXPECT_EQ(sans->font, Font::Sans);
}

}  // namespace
}  // namespace vellora
