// Appearance: any text gives settings or the reader's error; clamped
// settings are in range and write back (file and page forms) to the same
// settings.
#include <cmath>

#include "fuzz/fuzz_check.h"
#include "platform/json/reader.h"
#include "state/appearance.h"

namespace {

using vellora::Appearance;

// Both ends count as in range, so a font size of exactly 16 or 120 passes; NaN and infinity fail.
bool in_range(float value, float low, float high) {
  return std::isfinite(value) && value >= low && value <= high;
}

// Meant for text the program itself wrote: a parse or read failure aborts here, whereas the same
// failure on raw fuzz input is a normal outcome.
Appearance read_back(const std::string& text) {
  auto parsed = vellora::json::parse(text);
  FUZZ_CHECK(parsed.has_value());
  auto read = vellora::read_appearance(*parsed);
  FUZZ_CHECK(read.has_value());
  return *read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto parsed = vellora::json::parse(vellora::fuzz::as_text(data, size));
  if (!parsed) return 0;
  (void)vellora::deserialize_font(*parsed);
  (void)vellora::deserialize_align(*parsed);
  auto read = vellora::read_appearance(*parsed);
  if (!read) return 0;
  const Appearance clamped = vellora::clamp_appearance(*read);
  FUZZ_CHECK(in_range(clamped.font_size, 16.0f, 120.0f));
  FUZZ_CHECK(in_range(clamped.line_height, 1.0f, 2.2f));
  FUZZ_CHECK(in_range(clamped.margin, 0.0f, 96.0f));
  FUZZ_CHECK(in_range(clamped.reading_line, 0.1f, 0.7f));
  // The range checks above would miss a clamp that moves a value already in range, say 20 to 21;
  // clamping a second time exposes it.
  FUZZ_CHECK(vellora::clamp_appearance(clamped) == clamped);
  // A setting that lost digits when written, say 1.2345 as 1.23, would come back unequal.
  FUZZ_CHECK(read_back(vellora::appearance_file_text(clamped)) == clamped);
  FUZZ_CHECK(read_back(vellora::serialize_appearance(clamped)) == clamped);
  return 0;
}
