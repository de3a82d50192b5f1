// The JSON records of a speech-model folder: "features.json" (MelConfig),
// "meta.json" (Meta) and "vocab.json" (the token texts).
//
// Each reader takes the file's text. A record that is not valid gives Invalid
// with the JSON reader's text, e.g. "missing field `blank` at line 1 column 2".
// Records are objects with each field once in any order (unknown keys are
// skipped) or arrays of the field values in field order.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "asr/meta.h"
#include "base/app_error.h"
#include "mel/mel_config.h"

namespace vellora {

Result<MelConfig> read_mel_config(std::string_view text);
Result<Meta> read_meta(std::string_view text);
// A JSON array of strings; the string at index i is the text of token id i.
Result<std::vector<std::string>> read_vocabulary(std::string_view text);

}  // namespace vellora
