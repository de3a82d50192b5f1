// Loading a speech-model folder and transcribing with it, on the tone model
// (tests/fixtures/models/tone) and broken copies of it.
#include "asr/speech_model.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "mel/mel_front_end.h"
#include "tone_audio.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using testing::append_silence;
using testing::append_tone;
using testing::tone_words;

// Read by every test that loads the intact model, so nothing here writes to it; a test that needs
// a changed file works on a ModelFolder copy.
const fs::path kTone = fs::path(VELLORA_TEST_MODELS) / "tone";

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// which edit then reports as text not found.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A fresh copy of the tone folder, removed again at the end of the test.
class ModelFolder {
 public:
  // Must run inside a test, since the folder is named after the current one. The process id keeps
  // test processes running side by side apart, but two folders in one test share the same path:
  // the second would wipe the first, so each lives in its own block or loop pass.
  ModelFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / (std::string("vellora-asr-") + info->test_suite_name() +
                                         "-" + info->name() + "-" + std::to_string(::getpid()));
    // Clears what an earlier run may have left under this name. Without this the copy would throw
    // on the first file that already exists.
    fs::remove_all(path_);
    fs::copy(kTone, path_, fs::copy_options::recursive);
  }
  // Two objects owning one path would have the first destructor delete the folder under the other.
  ModelFolder(const ModelFolder&) = delete;
  ModelFolder& operator=(const ModelFolder&) = delete;
  ~ModelFolder() { fs::remove_all(path_); }

  const fs::path& path() const { return path_; }
  fs::path entry(std::string_view name) const { return path_ / name; }
  // Replaces the first occurrence of from in an entry's text.
  void edit(std::string_view name, std::string_view from, std::string_view to) const {
    // Works on the raw text, not on parsed JSON, so from has to match the fixture's own spacing
    // and line breaks.
    std::string text = read_text(entry(name));
    const auto at = text.find(from);
    // The assertion leaves only edit, not the calling test: the failure is recorded and the file
    // stays unchanged. It catches a fixture whose text no longer matches the pattern.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    write_text(entry(name), text);
  }

 private:
  fs::path path_;
};

// Gives back null after recording the failure, so callers check for null with ASSERT_NE before
// using the model.
std::unique_ptr<SpeechModel> load_tone() {
  auto model = SpeechModel::load(kTone.string());
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // loaded model.
  EXPECT_TRUE(model) << debug_app_error(model.error());
  return model ? std::move(model).value() : nullptr;
}

TEST(SpeechModelLoad, LoadsTheToneFolder) {
  auto model = load_tone();
  ASSERT_NE(model, nullptr);
  // The vocabulary has ids 0 to 16, so the blank, 17, is the first id after it.
  EXPECT_EQ(model->meta(), (Meta{17, {0, 1, 2, 4}, 10, 1, 1}));
  ASSERT_EQ(model->vocabulary().size(), 17u);
  // The three bytes are U+2581 in UTF-8, the mark for the start of a word. Transcripts show it as
  // a space between words and not at all at the front. Index 8 is also where "hello" stands in
  // kToneWords.
  EXPECT_EQ(model->vocabulary()[8], "\xE2\x96\x81hello");
  EXPECT_EQ(model->vocabulary()[16], "");
  EXPECT_EQ(model->front_end().config().n_mels, 16u);

  auto with_slash = SpeechModel::load(kTone.string() + "/");
  EXPECT_TRUE(with_slash) << debug_app_error(with_slash.error());
}

// Each thread writes its own result and both are joined before either is read, so the only things
// the threads can share are inside load. The starting errors make a result that was not assigned
// fail the checks.
TEST(SpeechModelLoad, TwoLoadsAtOnceShareOneRuntime) {
  Result<std::unique_ptr<SpeechModel>> first = AppError::speech("not run");
  Result<std::unique_ptr<SpeechModel>> second = AppError::speech("not run");
  std::thread a([&] { first = SpeechModel::load(kTone.string()); });
  std::thread b([&] { second = SpeechModel::load(kTone.string()); });
  a.join();
  b.join();
  ASSERT_TRUE(first) << debug_app_error(first.error());
  ASSERT_TRUE(second) << debug_app_error(second.error());
  const std::vector<float> samples = tone_words({"over", "the", "dog"});
  EXPECT_EQ((*first)->transcribe(samples).value(), "over the dog");
  // Storing an error destroys the second model. The first must still transcribe afterwards, so the
  // end of one model may not tear down what the other is using.
  second = AppError::speech("dropped");
  EXPECT_EQ((*first)->transcribe(samples).value(), "over the dog");
}

// One row of the table below: spoil damages a fresh copy of the folder, and loading it must then
// fail with this kind and text.
struct BrokenFolder {
  const char* name;
  std::function<void(const ModelFolder&)> spoil;
  AppError::Kind kind;
  std::string expected;  // whole text, or its start when it ends in "..."
};

// Compares the whole text for messages that are fixed, and only the start for those that end in
// wording from the underlying runtime. "Speech recognition failed: ..." therefore accepts any text
// that begins with "Speech recognition failed: ".
void expect_error(const AppError& error, AppError::Kind kind, const std::string& expected) {
  EXPECT_EQ(error.kind(), kind) << debug_app_error(error);
  if (expected.ends_with("...")) {
    const std::string start = expected.substr(0, expected.size() - 3);
    EXPECT_TRUE(error.detail().starts_with(start)) << error.detail();
  } else {
    EXPECT_EQ(error.detail(), expected);
  }
}

TEST(SpeechModelLoad, BrokenFolders) {
  using Kind = AppError::Kind;
  // The inner lambda keeps a string_view, not a copy, so names must be string literals, which
  // outlive the table. remove_all is needed because Encoder.mlmodelc is a folder with contents,
  // which fs::remove would refuse.
  const auto remove = [](std::string_view name) {
    return [name](const ModelFolder& f) { fs::remove_all(f.entry(name)); };
  };
  // Columns in the expected texts depend on the fixture's layout. With an indent of one space, the
  // n_fft key, its colon and the space end at column 10, so -1 ends at column 12 and 512.5 at
  // column 15. Reformatting the fixture changes these numbers.
  const BrokenFolder cases[] = {
      {"no features.json", remove("features.json"), Kind::Speech,
       "The speech model is missing features.json."},
      {"no Encoder.mlmodelc", remove("Encoder.mlmodelc"), Kind::Speech,
       "The speech model is missing Encoder.mlmodelc."},
      {"no pred.onnx", remove("pred.onnx"), Kind::Speech, "The speech model is missing pred.onnx."},
      {"no joint.onnx", remove("joint.onnx"), Kind::Speech,
       "The speech model is missing joint.onnx."},
      {"no meta.json", remove("meta.json"), Kind::Speech, "The speech model is missing meta.json."},
      {"no vocab.json", remove("vocab.json"), Kind::Speech,
       "The speech model is missing vocab.json."},
      {"features.json not UTF-8",
       [](const ModelFolder& f) { write_text(f.entry("features.json"), "{\"n_fft\": \xFF}"); },
       Kind::Speech, "The speech model is missing features.json."},
      {"features.json a folder",
       [](const ModelFolder& f) {
         // The name has to be free before a folder can take it. A folder where a file is expected
         // is reported just like a missing file.
         fs::remove(f.entry("features.json"));
         fs::create_directory(f.entry("features.json"));
       },
       Kind::Speech, "The speech model is missing features.json."},
      {"pred.onnx a folder",
       [](const ModelFolder& f) {
         fs::remove(f.entry("pred.onnx"));
         fs::create_directory(f.entry("pred.onnx"));
       },
       Kind::Speech, "The speech model is missing pred.onnx."},
      {"Encoder.mlmodelc a plain file",
       [](const ModelFolder& f) {
         // Unlike a folder in place of pred.onnx, a plain file here is not reported as missing;
         // the error comes from the attempt to load it.
         fs::remove_all(f.entry("Encoder.mlmodelc"));
         write_text(f.entry("Encoder.mlmodelc"), "not a model");
       },
       Kind::Speech, "Couldn't load the speech model: NSError { ..."},
      {"joint.onnx not a model",
       [](const ModelFolder& f) { write_text(f.entry("joint.onnx"), "not a model"); }, Kind::Speech,
       "Speech recognition failed: ..."},
      {"n_fft negative",
       [](const ModelFolder& f) { f.edit("features.json", "\"n_fft\": 512", "\"n_fft\": -1"); },
       Kind::Invalid, "invalid value: integer `-1`, expected u64 at line 2 column 12"},
      {"n_fft fractional",
       [](const ModelFolder& f) { f.edit("features.json", "\"n_fft\": 512", "\"n_fft\": 512.5"); },
       Kind::Invalid, "invalid type: floating point `512.5`, expected u64 at line 2 column 15"},
      {"window longer than n_fft",
       [](const ModelFolder& f) {
         // 600 is beyond the n_fft of 512.
         f.edit("features.json", "\"win_length\": 400", "\"win_length\": 600");
       },
       Kind::Speech, "The speech model's feature settings are invalid: ..."},
      {"window of another length",
       [](const ModelFolder& f) {
         // 399 fits the FFT but disagrees with the 400 window values still in the file.
         f.edit("features.json", "\"win_length\": 400", "\"win_length\": 399");
       },
       Kind::Speech, "The speech model's feature settings are invalid: ..."},
      {"hop_length 0",
       [](const ModelFolder& f) {
         f.edit("features.json", "\"hop_length\": 160", "\"hop_length\": 0");
       },
       Kind::Speech, "The speech model's feature settings are invalid: ..."},
      {"more filter rows than bands",
       [](const ModelFolder& f) { f.edit("features.json", "\"n_mels\": 16", "\"n_mels\": 15"); },
       Kind::Speech, "The speech model's feature settings are invalid: ..."},
      {"meta.json without blank",
       [](const ModelFolder& f) { f.edit("meta.json", "\"blank\"", "\"blank_id\""); },
       Kind::Invalid, "missing field `blank` at line 12 column 1"},
      {"vocab.json not an array",
       [](const ModelFolder& f) { write_text(f.entry("vocab.json"), "{\"a\": 1}"); }, Kind::Invalid,
       "invalid type: map, expected a sequence at line 1 column 1"},
  };
  for (const BrokenFolder& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew in each pass, and removed at its end, so the damage of one row cannot reach the
    // next.
    ModelFolder folder;
    c.spoil(folder);
    auto model = SpeechModel::load(folder.path().string());
    // Ends the whole test if a broken folder loads, since there is then no error to inspect.
    ASSERT_FALSE(model);
    expect_error(model.error(), c.kind, c.expected);
    // Our own texts name entries, never the folder (the runtime's texts may).
    if (!c.expected.ends_with("...")) {
      EXPECT_EQ(model.error().detail().find(folder.path().string()), std::string::npos);
    }
  }
}

// Loading does not compare the blank, the durations or the vocabulary with the networks. A
// durations list that is too short shows only while transcribing, as FailuresEndTheCall does with
// two entries.
TEST(SpeechModelLoad, AcceptedVariants) {
  const std::pair<const char*, std::function<void(const ModelFolder&)>> cases[] = {
      {"extra key in features.json",
       [](const ModelFolder& f) { f.edit("features.json", "{", "{\"comment\": [1, {}], "); }},
      {"features.json as an array",
       [](const ModelFolder& f) {
         // The settings are taken by position here. win_length 2 agrees with the two window
         // values, and an empty filter bank passes because only more rows than n_mels are refused.
         write_text(f.entry("features.json"), "[512, 2, 160, 0.0, 1.0, 1.0, 16, [0.5, 0.5], []]");
       }},
      {"empty durations",
       [](const ModelFolder& f) { f.edit("meta.json", "[\n  0,\n  1,\n  2,\n  4\n ]", "[]"); }},
      {"blank beyond the joint's outputs",
       [](const ModelFolder& f) { f.edit("meta.json", "\"blank\": 17", "\"blank\": 900"); }},
      {"short vocabulary", [](const ModelFolder& f) { write_text(f.entry("vocab.json"), "[]"); }},
      {"pred.onnx a link to a file",
       [](const ModelFolder& f) {
         // The link's target is relative, so it is resolved inside the copied folder. The check
         // for the file has to follow the link.
         fs::rename(f.entry("pred.onnx"), f.entry("pred.real"));
         fs::create_symlink("pred.real", f.entry("pred.onnx"));
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    ModelFolder folder;
    change(folder);
    auto model = SpeechModel::load(folder.path().string());
    EXPECT_TRUE(model) << debug_app_error(model.error());
  }
}

TEST(SpeechModelTranscribe, HearsToneWords) {
  auto model = load_tone();
  ASSERT_NE(model, nullptr);
  struct Case {
    std::vector<std::string_view> words;
    std::string expected;
  };
  // The longest case, six words, lasts 0.4 + 6 * 0.45 = 3.1 s and so stays within one chunk. The
  // repeated "the" must come out twice, and the empty list is still 0.4 s of silence.
  const Case cases[] = {
      {{"hello", "world"}, "hello world"},
      {{"the", "the", "quick", "fox"}, "the the quick fox"},
      {{"this", "is", "a", "test", "of", "reading"}, "this is a test of reading"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    auto text = model->transcribe(tone_words(c.words));
    ASSERT_TRUE(text) << debug_app_error(text.error());
    EXPECT_EQ(*text, c.expected);
  }
  // No samples at all is a success with empty text, not an error.
  auto nothing = model->transcribe({});
  ASSERT_TRUE(nothing);
  EXPECT_EQ(*nothing, "");

  // The same call through the base class has to reach the same model.
  Recogniser& recogniser = *model;
  EXPECT_EQ(recogniser.transcribe(tone_words({"lazy", "dog"})).value(), "lazy dog");
}

TEST(SpeechModelTranscribe, ChunksOfFourSeconds) {
  auto model = load_tone();
  ASSERT_NE(model, nullptr);

  // "hello world" inside the first 64000 samples, then one more sample: the
  // second chunk has no frame and adds nothing.
  std::vector<float> samples = tone_words({"hello", "world"});
  // The two words take 1.3 s, or 20800 samples, so this only pads with silence and cuts nothing
  // off.
  samples.resize(64000, 0.0f);
  samples.push_back(0.25f);
  EXPECT_EQ(model->transcribe(samples).value(), "hello world");

  // Chunk texts are joined with single spaces; a silent chunk adds none.
  std::vector<float> three = tone_words({"hello", "world"});
  three.resize(64000, 0.0f);
  three.resize(128000, 0.0f);
  std::vector<float> last = tone_words({"test"});
  // "test" starts after sample 128000, so the three chunks give "hello world", "" and "test".
  // Joining them without regard to the empty one would leave two spaces.
  three.insert(three.end(), last.begin(), last.end());
  EXPECT_EQ(model->transcribe(three).value(), "hello world test");
}

TEST(SpeechModelTranscribe, FailuresEndTheCall) {
  {
    // 64000 samples with a hop of 159 give 402 frames.
    ModelFolder folder;
    // Loading accepts this hop; the frame count is checked only once there is audio.
    folder.edit("features.json", "\"hop_length\": 160", "\"hop_length\": 159");
    auto model = SpeechModel::load(folder.path().string());
    ASSERT_TRUE(model) << debug_app_error(model.error());
    std::vector<float> samples(64000, 0.0f);
    auto text = (*model)->transcribe(samples);
    ASSERT_FALSE(text);
    expect_error(text.error(), AppError::Kind::Speech,
                 "The audio is longer than the speech model's window.");
    // 63840 samples make 401 frames, one more than the window holds; 63600 fit.
    samples.resize(63600);
    // 63600 / 159 is exactly 400 frames, as many as a full chunk gives at the usual hop of 160.
    // The call also shows that the model still works after a failed one.
    EXPECT_TRUE((*model)->transcribe(samples));
  }
  {
    // A band count whose matrices cannot be held fails the call.
    ModelFolder folder;
    // The value is 2^62. Loading passes because the 16 filter rows are no more than the bands; the
    // size matters only when a matrix is made, and the failure must arrive as an AppError rather
    // than an exception.
    folder.edit("features.json", "\"n_mels\": 16", "\"n_mels\": 4611686018427387904");
    auto model = SpeechModel::load(folder.path().string());
    ASSERT_TRUE(model) << debug_app_error(model.error());
    auto text = (*model)->transcribe(std::vector<float>(64000, 0.0f));
    ASSERT_FALSE(text);
    expect_error(text.error(), AppError::Kind::Speech, "Speech recognition failed: ...");
  }
  {
    // Words choose duration class 2, which a list of two durations lacks;
    // silence only ever chooses class 1.
    ModelFolder folder;
    // Leaves classes 0 and 1 valid, so the model loads and handles silence.
    folder.edit("meta.json", "[\n  0,\n  1,\n  2,\n  4\n ]", "[0, 1]");
    auto model = SpeechModel::load(folder.path().string());
    ASSERT_TRUE(model) << debug_app_error(model.error());
    std::vector<float> silence(64000, 0.0f);
    EXPECT_EQ((*model)->transcribe(silence).value(), "");
    // The silent first chunk succeeds and the word falls in the second. The call must fail as a
    // whole rather than return the text gathered so far.
    std::vector<float> samples = silence;
    std::vector<float> word = tone_words({"fox"});
    samples.insert(samples.end(), word.begin(), word.end());
    auto text = (*model)->transcribe(samples);
    ASSERT_FALSE(text);
    expect_error(text.error(), AppError::Kind::Speech,
                 "The speech model's joint network chose duration class 2, but the model has 2 "
                 "durations.");
  }
}

}  // namespace
}  // namespace vellora
