// Script files: any text gives a script or an Invalid error; a script that
// reads writes back to a file that reads as the same script.
#include "fuzz/fuzz_check.h"
#include "state/script_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto script = vellora::parse_script_text(vellora::fuzz::as_text(data, size));
  if (!script) {
    FUZZ_CHECK(script.error().kind() == vellora::AppError::Kind::Invalid);
    return 0;
  }
  auto again = vellora::parse_script_text(vellora::script_file_text(*script));
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *script);
  return 0;
}
