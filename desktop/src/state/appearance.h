// The style of the reading text, stored in "appearance.json".
//
// No copy is kept in memory: every read goes to the file. Reading never
// fails (a missing or damaged file gives the defaults), and every number is
// clamped to its range whenever the settings are read or stored.
//
// Thread safety: no lock is taken; the commands run one at a time on the
// main thread. A store ends with one rename, so a reader sees the old or the
// new file.
#pragma once

#include <string>

#include "base/app_error.h"
#include "base/result.h"
#include "platform/json/error.h"
#include "platform/json/value.h"
#include "state/app_paths.h"

namespace vellora {

enum class Font { Sans, Serif, Mono };
enum class Align { Start, Center };

// Members in the order of the file and of the page-facing form.
struct Appearance {
  float font_size = 25.0f;   // px, 16 to 120
  float line_height = 1.5f;  // multiple of the text size, 1.0 to 2.2
  float margin = 45.0f;      // px on each side, 0 to 96
  Font font = Font::Sans;
  Align align = Align::Center;
  bool bold = true;
  bool mirror_horizontal = false;
  bool mirror_vertical = false;
  float reading_line = 0.15f;  // fraction of the view's height, 0.1 to 0.7

  bool operator==(const Appearance&) const = default;
};

// Each number into its range: not a number gives its default, out of range
// the nearest bound. The other members stay.
Appearance clamp_appearance(Appearance appearance);

// "sans", "serif", "mono" (or an object with one such member set to null);
// anything else gives Sans. Never fails.
Font deserialize_font(const json::Value& value);
// "start", "center" (or the object form); anything else gives Center.
Align deserialize_align(const json::Value& value);

// The members from an object (any order, unknown keys skipped, missing ones
// default) or an array of at most nine values in member order. Numbers take
// any JSON number, flags must be booleans, font and align never fail.
// Errors are the reader's, e.g. "invalid type: string \"x\", expected f32"
// or "invalid type: integer `5`, expected struct Appearance". Not clamped.
Result<Appearance, json::Error> read_appearance(const json::Value& value);

// The settings from the file, clamped; the defaults when it is missing or
// not a valid record.
Appearance load_appearance(const AppPaths& paths);

// Clamps, writes the file through appearance.json.tmp and one rename, and
// returns the clamped record. Io when writing fails.
Result<Appearance> store_appearance(const AppPaths& paths, const Appearance& appearance);

// The file form: pretty JSON, no final line break.
std::string appearance_file_text(const Appearance& appearance);
// The page-facing form: the same members in compact JSON.
std::string serialize_appearance(const Appearance& appearance);

}  // namespace vellora
