// The speech-model folder's records: any text gives the record or an Invalid
// error, whichever of the three files it stands for.
#include "asr/model_records.h"
#include "fuzz/fuzz_check.h"

namespace {

template <typename R>
void check_answer(const R& read) {
  if (!read) FUZZ_CHECK(read.error().kind() == vellora::AppError::Kind::Invalid);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = vellora::fuzz::as_text(data, size);
  check_answer(vellora::read_mel_config(text));
  auto meta = vellora::read_meta(text);
  check_answer(meta);
  auto vocabulary = vellora::read_vocabulary(text);
  check_answer(vocabulary);
  return 0;
}
