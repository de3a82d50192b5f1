/*
 * Tests the Core ML encoder first whole, by loading fixture model folders and encoding made-up
 * feature matrices, then step by step through the functions in coreml_encoder on arrays built by
 * hand. The fixtures hand back values picked from the features they were given, so the expected
 * output is computed from indices and not stored. Encoder failures are checked through the text
 * they carry, because tests of several causes share one error kind. The helpers ahead of the first
 * test serve the whole-encoder tests; array_of, bytes_of and scalar serve the step tests.
 */
#include "asr/coreml_encoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/ml/feature.h"
#include "platform/ml/multi_array.h"

namespace vellora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The build must define the macro as the fixture folder; each variant is a sub-folder that holds
// one Encoder.mlmodelc.
const std::string kFixtures = VELLORA_ENCODER_FIXTURES;
// Used both as the number of feature rows and as the expected width of an output frame, so the
// fixtures must give frames of four values.
constexpr std::size_t kMels = 4;

std::string fixture(const std::string& variant) {
  return kFixtures + "/" + variant;
}

// A temporary folder removed again at the end of the test.
class TempDir {
 public:
  // mkdtemp overwrites the X characters in place, which is why the pattern is a mutable string,
  // and creates the folder under a name not yet taken, so tests running side by side don't share
  // one.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "coreml_encoder_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The overload taking an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Row m of frames + 1 columns: m * 100 + t + 1 for frame t, and the closing 0.
std::vector<float> feature_matrix(std::size_t frames) {
  std::vector<float> values(kMels * (frames + 1), 0.0f);
  for (std::size_t m = 0; m < kMels; ++m) {
    for (std::size_t t = 0; t < frames; ++t) {
      // With 17 frames a row is 18 wide: row 2 starts at 36, so its frame 3 sits at 39 and holds
      // 204, while column 17 keeps the 0 it was filled with.
      values[m * (frames + 1) + t] = static_cast<float>(m * 100 + t + 1);
    }
  }
  return values;
}

// What the fixture encoders give as element (j, k): column 8j of row k.
float expected_frame_value(std::size_t frames, std::size_t j, std::size_t k) {
  const std::size_t column = 8 * j;
  // With 17 frames, output frame 2 takes column 16 and value k is k * 100 + 17; output frame 3
  // would take column 24, past the input, and is 0. The values are whole numbers far below 2048,
  // hence exact in Float16 too, so the f16 variant can be compared without a tolerance.
  return column < frames ? static_cast<float>(k * 100 + column + 1) : 0.0f;
}

CoreMlEncoder load_fixture(const std::string& variant) {
  auto encoder = CoreMlEncoder::load(fixture(variant));
  EXPECT_TRUE(encoder) << variant << ": " << (encoder ? "" : encoder.error().detail());
  return std::move(*encoder);
}

// Gives the error text of a failed encode. A success comes back as "(no error)", which matches
// none of the expected texts, so the caller's comparison fails and prints it.
std::string encode_error(const std::string& variant, std::size_t frames) {
  CoreMlEncoder encoder = load_fixture(variant);
  auto out = encoder.encode(feature_matrix(frames), kMels, frames);
  if (out) return "(no error)";
  EXPECT_EQ(out.error().kind(), AppError::Kind::Speech);
  return out.error().detail();
}

TEST(CoreMlEncoderLoad, MissingEntryIsNamed) {
  TempDir dir;
  auto encoder = CoreMlEncoder::load(dir.path().string());
  ASSERT_FALSE(encoder);
  EXPECT_EQ(encoder.error(), AppError::speech("The speech model is missing Encoder.mlmodelc."));

  // The link's target is never created. The entry is there but leads nowhere, and it must be
  // reported just like an absent one.
  fs::create_symlink(dir.path() / "gone", dir.path() / "Encoder.mlmodelc");
  encoder = CoreMlEncoder::load(dir.path().string());
  ASSERT_FALSE(encoder);
  EXPECT_EQ(encoder.error(), AppError::speech("The speech model is missing Encoder.mlmodelc."));
}

// Here the entry exists but is a plain file, a folder without a model, or a model that can't be
// read. All three share one prefix, and a fragment of the text tells the causes apart.
TEST(CoreMlEncoderLoad, EntriesTheModelCannotUseFailWithTheModelError) {
  TempDir file_dir;
  std::ofstream(file_dir.path() / "Encoder.mlmodelc") << "not a folder";
  TempDir empty_dir;
  fs::create_directory(empty_dir.path() / "Encoder.mlmodelc");

  struct Case {
    std::string folder;
    std::string detail;
  };
  const Case cases[] = {
      {file_dir.path().string(), "There is no compiled model folder at "},
      {empty_dir.path().string(), " holds no model.onnx."},
      {fixture("not_a_graph"), "domain: \"com.apple.CoreML\""},
  };
  for (const Case& c : cases) {
    auto encoder = CoreMlEncoder::load(c.folder);
    ASSERT_FALSE(encoder) << c.folder;
    EXPECT_EQ(encoder.error().kind(), AppError::Kind::Speech);
    EXPECT_THAT(encoder.error().detail(), StartsWith("Couldn't load the speech model: NSError { "));
    EXPECT_THAT(encoder.error().detail(), HasSubstr(c.detail));
    // The description must stay on one line even when the underlying failure text is longer.
    EXPECT_EQ(encoder.error().detail().find('\n'), std::string::npos);
  }
}

TEST(CoreMlEncoderLoad, FolderMayEndWithASlash) {
  // A separator joined blindly would give a double slash here; both spellings must load the same
  // folder.
  EXPECT_TRUE(CoreMlEncoder::load(fixture("f32") + "/"));
  EXPECT_TRUE(CoreMlEncoder::load(fixture("f32")));
}

TEST(CoreMlEncoderEncode, GivesFramesOfBatchZeroAndTheValidCount) {
  struct Case {
    std::string variant;
    std::size_t frames;
    std::size_t valid;
  };
  // The valid count and the frames returned are separate results: the count follows the input
  // length, while the values hold 51 frames in each case, even when the count is 0.
  const Case cases[] = {
      {"f32", 17, 3},              // 17 / 8 + 1
      {"f32", 400, 51},            // the widest chunk
      {"f32", 1, 1},               // one frame
      {"f16", 17, 3},              // Float16 frames; 3.9 in half truncates to 3
      {"f16", 400, 51},            // 51.9 -> 51.90625 in half -> 51
      {"f32_len", 17, 3},          // Float32 3.75 -> 3
      {"batch2", 17, 3},           // batch 1 (negated frames) is not read
      {"len_minus_ten", 13, 3},    // "length" carries F: F + 1 would give 4
      {"len_minus_ten", 3, 0},     // -7 clamps to 0
      {"len_minus_ten", 400, 51},  // 390 clamps to the 51 frames there are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant + " with " + std::to_string(c.frames) + " frames");
    CoreMlEncoder encoder = load_fixture(c.variant);
    auto out = encoder.encode(feature_matrix(c.frames), kMels, c.frames);
    ASSERT_TRUE(out) << out.error().detail();
    EXPECT_EQ(out->dim, kMels);
    EXPECT_EQ(out->valid_frames, c.valid);
    // 51 output frames take columns 0, 8, and so on up to 400. With 400 input frames, column 400
    // is the closing one, so the last output frame is 0 even for the widest chunk.
    ASSERT_EQ(out->values.size(), 51 * kMels);
    for (std::size_t j = 0; j < 51; ++j) {
      for (std::size_t k = 0; k < kMels; ++k) {
        // ASSERT stops at the first wrong element; a layout mistake would otherwise print up to
        // 204 failures for one case.
        ASSERT_EQ(out->values[j * kMels + k], expected_frame_value(c.frames, j, k))
            << "frame " << j << " value " << k;
      }
    }
  }
}

TEST(CoreMlEncoderEncode, FailuresCarryTheirTexts) {
  struct Case {
    std::string variant;
    std::size_t frames;
    std::string detail;
  };
  // 401 is one frame more than the widest chunk. The other cases use 17 frames, a length that f32
  // accepts, so their failure comes from the variant and not from the input.
  const Case cases[] = {
      {"f32", 401, "The audio is longer than the speech model's window."},
      {"flat", 17, "The speech model gave an unexpected shape."},
      {"batch0", 17, "The speech model gave an unexpected shape."},
      {"no_enc_len", 17, "The speech model has no enc_len output."},
      {"sequence_proj", 17, "The speech model has no enc_proj output."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_error(c.variant, c.frames), c.detail) << c.variant;
  }
}

TEST(CoreMlEncoderEncode, FailedPredictionGivesTheErrorDescription) {
  EXPECT_THAT(encode_error("int64_len", 17),
              StartsWith("Speech recognition failed: NSError { code: 1, localizedDescription: "
                         "\"The output enc_len holds "));
}

TEST(CoreMlEncoderEncode, RejectsAFeatureMatrixOfAnotherSize) {
  CoreMlEncoder encoder = load_fixture("f32");
  // A matrix for 17 frames holds 4 * 18 = 72 values, but 16 frames call for 4 * 17 = 68. The size
  // has to match exactly, closing column included; a matrix that is too large is refused as well.
  auto out = encoder.encode(feature_matrix(17), kMels, 16);
  ASSERT_FALSE(out);
  EXPECT_THAT(out.error().detail(), StartsWith("Speech recognition failed: "));
  EXPECT_FALSE(encoder.encode(feature_matrix(17), 0, 17));
}

TEST(CoreMlEncoderEncode, ConcurrentStepsEachGetTheirOwnFrames) {
  // One const encoder is shared by all the threads, so encode must keep its working data to
  // itself: a buffer shared between calls could give one thread another's count.
  const CoreMlEncoder encoder = load_fixture("f32");
  std::vector<std::thread> threads;
  std::vector<std::size_t> valid(4, 0);
  for (std::size_t i = 0; i < valid.size(); ++i) {
    // i is captured by value because the loop goes on changing it while the thread runs. Each
    // thread writes only its own element of valid, and the vector isn't resized, so no lock is
    // needed.
    threads.emplace_back([&, i] {
      const std::size_t frames = 8 * (i + 1);
      for (int round = 0; round < 5; ++round) {
        auto out = encoder.encode(feature_matrix(frames), kMels, frames);
        if (out) valid[i] = out->valid_frames;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Thread i encodes 8 * (i + 1) frames, and 8 / 8 + 1 = 2 up to 32 / 8 + 1 = 5. The counts differ
  // so that a mix-up between threads shows. Reading them is sound only after the joins.
  EXPECT_EQ(valid, (std::vector<std::size_t>{2, 3, 4, 5}));
}

// --- the steps, on arrays made here ---

ml::MultiArray array_of(ml::DataType type, const std::vector<std::byte>& bytes,
                        std::initializer_list<std::int64_t> shape,
                        std::initializer_list<std::int64_t> strides) {
  // Strides count elements, not bytes: a packed {1, 2, 3} array has strides {6, 3, 1} for Float16
  // and Float32 alike.
  auto array = ml::MultiArray::with_bytes(bytes, ns::numbers(shape), type, ns::numbers(strides));
  EXPECT_TRUE(array);
  return *array;
}

// Copies the raw memory of the values, so T must be trivially copyable and have the same width as
// the data type the array is given.
template <typename T>
std::vector<std::byte> bytes_of(const std::vector<T>& values) {
  std::vector<std::byte> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// T has to match the data type by hand. Float16 values are passed as their 16-bit patterns in a
// uint16_t: 0x563E is 99.875, the half nearest to 99.9.
template <typename T>
ml::MultiArray scalar(ml::DataType type, T value) {
  return array_of(type, bytes_of(std::vector<T>{value}), {1}, {1});
}

TEST(EncoderSteps, FirstIntegerTruncatesTowardZeroAndSaturates) {
  struct Case {
    const char* name;
    ml::MultiArray array;
    std::int32_t expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Converting a float that doesn't fit, or a NaN, to an integer is undefined in C++, so these
  // results need explicit handling: 3e9 lies above 2147483647 and stops there, minus infinity
  // stops at the minimum and NaN becomes 0. Truncation goes toward zero, so -2.5 gives -2, not -3.
  const Case cases[] = {
      {"Int32 -3", scalar(ml::DataType::Int32, std::int32_t{-3}), -3},
      {"Float16 99.9", scalar(ml::DataType::Float16, std::uint16_t{0x563E}), 99},
      {"Float16 -2.5", scalar(ml::DataType::Float16, std::uint16_t{0xC100}), -2},
      {"Float16 infinity", scalar(ml::DataType::Float16, std::uint16_t{0x7C00}),
       std::numeric_limits<std::int32_t>::max()},
      {"Float16 NaN", scalar(ml::DataType::Float16, std::uint16_t{0x7E00}), 0},
      {"Float32 51.99", scalar(ml::DataType::Float32, 51.99f), 51},
      {"Float32 -0.5", scalar(ml::DataType::Float32, -0.5f), 0},
      {"Float32 3e9", scalar(ml::DataType::Float32, 3e9f),
       std::numeric_limits<std::int32_t>::max()},
      {"Float32 -inf", scalar(ml::DataType::Float32, -inf),
       std::numeric_limits<std::int32_t>::min()},
      {"Float32 NaN", scalar(ml::DataType::Float32, std::nanf("")), 0},
      {"first of several",
       array_of(ml::DataType::Int32, bytes_of(std::vector<std::int32_t>{7, 9}), {2}, {1}), 7},
  };
  for (const Case& c : cases) {
    auto value = coreml_encoder::multi_array_first_integer(c.array);
    ASSERT_TRUE(value) << c.name;
    EXPECT_EQ(*value, c.expected) << c.name;
  }
  // An array of length 0 has no first element to read and must give an error, not a count of 0.
  auto empty =
      coreml_encoder::multi_array_first_integer(array_of(ml::DataType::Int32, {}, {0}, {1}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), AppError::speech("The speech model gave an unexpected shape."));
}

TEST(EncoderSteps, FrameCountIsClampedToTheFramesThereAre) {
  struct Case {
    std::int32_t value;
    std::size_t frames;
    std::size_t expected;
  };
  // The last case guards the width of the comparison: 2^40 frames cut down to 32 bits would be 0,
  // and the result would be 0 instead of 2147483647.
  const Case cases[] = {
      {-3, 51, 0},
      {0, 51, 0},
      {10, 51, 10},
      {51, 51, 51},
      {99, 51, 51},
      {5, 0, 0},
      {std::numeric_limits<std::int32_t>::max(), std::size_t{1} << 40,
       static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coreml_encoder::clamp_frame_count(c.value, c.frames), c.expected)
        << c.value << " of " << c.frames;
  }
}

TEST(EncoderSteps, NegativeNumbersCountAsZero) {
  // A plain conversion of -1 to size_t would give its largest value, and index arithmetic on such
  // a shape or stride would run far outside the array.
  EXPECT_EQ(coreml_encoder::ns_numbers_to_vec(ns::numbers({3, -1, 0, 640})),
            (std::vector<std::size_t>{3, 0, 0, 640}));
}

TEST(EncoderSteps, FramesAreCopiedHonouringTheStrides) {
  // Two frames of three values, 10 * frame + value, laid out three ways.
  const std::vector<float> expected = {0, 1, 2, 10, 11, 12};
  // Frame stride 5, larger than D: two padding elements after each frame.
  const std::vector<float> padded = {0, 1, 2, -1, -1, 10, 11, 12, -1, -1};
  // Value-major: element (j, k) at j + 2k.
  const std::vector<float> transposed = {0, 10, 1, 11, 2, 12};
  // Float16: 0, 1, 2, 10, 11, 12.
  const std::vector<std::uint16_t> halves = {0x0000, 0x3C00, 0x4000, 0x4900, 0x4980, 0x4A00};
  // A second batch that must not be read.
  const std::vector<float> two_batches = {0, 1, 2, 10, 11, 12, -5, -5, -5, -5, -5, -5};

  struct Case {
    const char* name;
    ml::MultiArray array;
  };
  // Value k of frame j lies at j * strides[1] + k * strides[2]. For frame 1, value 2 that is 5 + 2
  // = 7 in the padded layout and 1 + 2 * 2 = 5 in the transposed one, and both hold 12. Copying
  // the memory straight through would pass only for layouts packed like the first.
  const Case cases[] = {
      {"packed", array_of(ml::DataType::Float32, bytes_of(expected), {1, 2, 3}, {6, 3, 1})},
      {"padded frames", array_of(ml::DataType::Float32, bytes_of(padded), {1, 2, 3}, {10, 5, 1})},
      {"transposed", array_of(ml::DataType::Float32, bytes_of(transposed), {1, 2, 3}, {6, 1, 2})},
      {"Float16", array_of(ml::DataType::Float16, bytes_of(halves), {1, 2, 3}, {6, 3, 1})},
      {"batch of two",
       array_of(ml::DataType::Float32, bytes_of(two_batches), {2, 2, 3}, {6, 3, 1})},
  };
  for (const Case& c : cases) {
    auto values = coreml_encoder::multi_array_to_vec(c.array);
    ASSERT_TRUE(values) << c.name;
    EXPECT_EQ(*values, expected) << c.name;
  }
}

TEST(EncoderSteps, FramesNeedThreeDimensionsAndABatch) {
  // 50 floats fill the first two shapes exactly, so only the number of dimensions can be at fault
  // there. The third has three dimensions but no batch to read.
  const std::vector<std::byte> bytes(50 * 4);
  const ml::MultiArray cases[] = {
      array_of(ml::DataType::Float32, bytes, {1, 50}, {50, 1}),
      array_of(ml::DataType::Float32, bytes, {1, 1, 5, 10}, {50, 50, 10, 1}),
      array_of(ml::DataType::Float32, {}, {0, 50, 640}, {32000, 640, 1}),
  };
  for (const ml::MultiArray& array : cases) {
    auto values = coreml_encoder::multi_array_to_vec(array);
    ASSERT_FALSE(values);
    EXPECT_EQ(values.error(), AppError::speech("The speech model gave an unexpected shape."));
  }
}

// An output that exists with another type and one that is absent give the same error, each with
// the name asked for. The enc_len lookup shows that the provider itself works.
TEST(EncoderSteps, OutputsMustBeMultiArrays) {
  const ml::DictionaryFeatureProvider outputs({
      {"enc_proj", ml::FeatureValue::undefined(ml::FeatureType::Invalid)},
      {"enc_len", ml::FeatureValue::with_multi_array(scalar(ml::DataType::Int32, 4))},
  });
  EXPECT_TRUE(coreml_encoder::encoder_output(outputs, "enc_len"));
  auto proj = coreml_encoder::encoder_output(outputs, "enc_proj");
  ASSERT_FALSE(proj);
  EXPECT_EQ(proj.error(), AppError::speech("The speech model has no enc_proj output."));
  auto other = coreml_encoder::encoder_output(outputs, "logits");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error(), AppError::speech("The speech model has no logits output."));
}

}  // namespace
}  // namespace vellora
