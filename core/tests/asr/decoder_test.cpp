// Greedy token-and-duration decoding against small networks whose outputs are
// fixed by their inputs (tests/fixtures/models/generate.py): the predictor
// gives g = one-hot of the token over 6 classes, h + 1 and c + 2; the joint
// gives the frame itself as its scores (tokens 0-5 with blank 5, then
// duration classes 0-3).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "asr/decoder_sessions.h"
#include "asr/greedy_decoder.h"

namespace vellora {
namespace {

// Blank is the last of the token classes, so the duration scores start at kBlank + 1. frame()
// relies on this.
constexpr std::size_t kBlank = 5;
constexpr std::size_t kScores = 10;  // 6 token scores, 4 duration scores
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const std::string kModels = std::string(VELLORA_TEST_MODELS) + "/decoder";

// Each duration equals its class index, so tests can write classes and read them as frames to
// advance; a test that must tell the two apart replaces the list. The states hold pred_layers *
// pred_hidden = 4 values, the width that pred.onnx takes.
Meta test_meta() {
  Meta meta;
  meta.blank = kBlank;
  meta.durations = {0, 1, 2, 3};
  meta.max_symbols = 2;
  meta.pred_layers = 1;
  meta.pred_hidden = 4;
  return meta;
}

DecoderSessions open_sessions(std::string_view pred = "pred.onnx",
                              std::string_view joint = "joint.onnx") {
  auto p = open_onnx_session(kModels, pred);
  EXPECT_TRUE(p) << p.error().detail();
  auto j = open_onnx_session(kModels, joint);
  EXPECT_TRUE(j) << j.error().detail();
  return DecoderSessions{std::move(p).value(), std::move(j).value()};
}

// One joint frame that picks token and duration class.
std::vector<float> frame(std::size_t token, std::size_t duration_class) {
  // frame(2, 3) sets elements 2 and 5 + 1 + 3 = 9. All others stay 0, so each of the two ranges
  // has a single clear winner.
  std::vector<float> f(kScores, 0.0f);
  f[token] = 1.0f;
  f[kBlank + 1 + duration_class] = 1.0f;
  return f;
}

// What the joint will choose at one frame. The position in a list of steps is the frame index,
// which lets a table show which frames get skipped.
struct Step {
  std::size_t token;
  std::size_t duration_class;
};

std::vector<float> frames_of(const std::vector<Step>& steps) {
  std::vector<float> out;
  for (const Step& s : steps) {
    auto f = frame(s.token, s.duration_class);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

// The results are those of a scan that starts at index 0 with minus infinity and moves only to a
// strictly greater value: a NaN compares false, a tie doesn't move it, and minus infinity can't
// beat the start. Index 0 therefore also stands for "nothing found", even for an empty range, so a
// caller must check it before using it as an index.
TEST(BestIndex, TiesNaNAndMinusInfinity) {
  struct Case {
    std::vector<float> values;
    std::size_t expected;
  };
  const Case cases[] = {
      {{0.5f, 2.0f, 1.0f}, 1},
      {{1.0f, 3.0f, 3.0f}, 1},         // a tie keeps the lowest index
      {{kNaN, 0.5f, kNaN}, 1},         // NaN never wins
      {{kNaN, kNaN}, 0},               // nothing above minus infinity
      {{-kInf, -kInf, -kInf}, 0},      //
      {{-kInf, -1e30f, kNaN}, 1},      //
      {{}, 0},                         // an empty range
      {{-5.0f, kInf, kInf, 2.0f}, 1},  //
  };
  for (const Case& c : cases) EXPECT_EQ(best_index(c.values), c.expected);
}

TEST(Predictor, PassesTokenAndStatesThrough) {
  DecoderSessions sessions = open_sessions();
  // The network adds 1 to h and 2 to c, so swapped states, on the way in or out, would show in the
  // results.
  const std::vector<float> h{0, 1, 2, 3}, c{-1, -1, 5, 0.5f};
  auto out = run_predictor(sessions, test_meta(), 3, h, c);
  ASSERT_TRUE(out) << out.error().detail();
  EXPECT_EQ(out->g, (std::vector<float>{0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(out->h, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(out->c, (std::vector<float>{1, 1, 7, 2.5f}));
}

// The largest unsigned value has no signed 64-bit counterpart and would turn into -1 if merely
// cast. It goes in as token 0, so the one-hot output has its 1 in front.
TEST(Predictor, TokenBeyondTheSignedRangeIsSentAsZero) {
  DecoderSessions sessions = open_sessions();
  const std::vector<float> zeros(4, 0.0f);
  auto out =
      run_predictor(sessions, test_meta(), std::numeric_limits<std::uint64_t>::max(), zeros, zeros);
  ASSERT_TRUE(out) << out.error().detail();
  EXPECT_EQ(out->g, (std::vector<float>{1, 0, 0, 0, 0, 0}));
}

TEST(Predictor, Failures) {
  struct Case {
    const char* model;
    // h_values is the length of the h actually passed, pred_hidden the width that the meta claims.
    // With 3 and 4 the predictor's own size check fails; with 3 and 3 that check passes and the
    // model refuses the shape.
    std::size_t h_values;
    std::uint64_t pred_hidden;
    std::string expected;  // the whole text, or its start when it ends in "..."
  };
  const Case cases[] = {
      {"pred_no_g.onnx", 4, 4, "Speech recognition failed: no output named `g`"},
      {"pred_no_c_out.onnx", 4, 4, "Speech recognition failed: no output named `c_out`"},
      {"pred_int_g.onnx", 4, 4,
       "Speech recognition failed: expected a tensor of 32-bit floats, got 64-bit integer"},
      {"pred.onnx", 3, 4, "Speech recognition failed: state h holds 3 values, expected 4"},
      // The model's states are 4 wide; a meta that says 3 is refused by the runtime.
      {"pred.onnx", 3, 3, "Speech recognition failed: ..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    DecoderSessions sessions = open_sessions(c.model);
    Meta meta = test_meta();
    meta.pred_hidden = c.pred_hidden;
    // c always has the length the meta asks for, so a size error can only come from h.
    const std::vector<float> h(c.h_values, 0.0f), state(c.pred_hidden, 0.0f);
    auto out = run_predictor(sessions, meta, 1, h, state);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), AppError::Kind::Speech);
    // The runtime words its own errors, so only the prefix is fixed; the size check below makes
    // sure that some description follows it.
    if (c.expected.ends_with("...")) {
      const std::string start = c.expected.substr(0, c.expected.size() - 3);
      EXPECT_TRUE(out.error().detail().starts_with(start)) << out.error().detail();
      EXPECT_GT(out.error().detail().size(), start.size());
    } else {
      EXPECT_EQ(out.error().detail(), c.expected);
    }
  }
}

TEST(Joint, PicksTokenAndDuration) {
  DecoderSessions sessions = open_sessions();
  const std::vector<float> g(6, 0.0f);
  struct Case {
    std::vector<float> scores;
    std::uint64_t token;
    std::uint64_t duration;
  };
  // The first six scores choose the token and the last four the duration class, each with the
  // rules of best_index. In the first tie, tokens 2 and 3 both have 7 and classes 1 and 2 both
  // have 4, which gives 2 and 1. When everything is minus infinity the token is 0, not blank, so
  // its duration of 0 is kept and not raised to 1.
  const Case cases[] = {
      {frame(2, 3), 2, 3},
      {frame(4, 0), 4, 0},                                       // a token may stay on its frame
      {frame(kBlank, 0), kBlank, 1},                             // a blank always moves on
      {frame(kBlank, 2), kBlank, 2},                             //
      {{0, 0, 7, 7, 0, 0, 0, 4, 4, 0}, 2, 1},                    // ties: lowest token, lowest class
      {{kNaN, 0, 0, 1, 0, 0, kNaN, kNaN, 2, 0}, 3, 2},           // NaN never wins
      {{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 0, 0, 0, 1}, 0, 3},  // no token score at all
      {{-kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf, -kInf}, 0, 0},
  };
  for (const Case& c : cases) {
    auto out = run_joint(sessions, test_meta(), c.scores, g);
    ASSERT_TRUE(out) << out.error().detail();
    EXPECT_EQ(out->token, c.token);
    EXPECT_EQ(out->duration, c.duration);
  }
}

TEST(Joint, Failures) {
  const std::vector<float> g(6, 0.0f);
  struct Case {
    const char* model;
    std::uint64_t blank;
    std::vector<std::uint64_t> durations;
    std::vector<float> scores;
    std::string expected;
  };
  // A blank id of 10 needs at least 11 scores, and the joint gives 10. A blank id of 9 just fits
  // but leaves nothing for durations. The class is checked against the meta's list before it is
  // used as an index, and an empty list can satisfy no class.
  const Case cases[] = {
      {"joint_no_logits.onnx",
       kBlank,
       {0, 1, 2, 3},
       frame(1, 1),
       "Speech recognition failed: no output named `logits`"},
      {"joint_int.onnx",
       kBlank,
       {0, 1, 2, 3},
       frame(1, 1),
       "Speech recognition failed: expected a tensor of 32-bit floats, got 32-bit integer"},
      {"joint.onnx",
       10,
       {0, 1, 2, 3},
       frame(1, 1),
       "The speech model's joint network gave 10 scores, too few for blank id 10."},
      {"joint.onnx",
       kBlank,
       {0, 1},
       frame(1, 3),
       "The speech model's joint network chose duration class 3, but the model has 2 "
       "durations."},
      {"joint.onnx",
       kBlank,
       {},
       frame(1, 0),
       "The speech model's joint network chose duration class 0, but the model has 0 "
       "durations."},
      // Only token scores: the duration class is 0, which an empty list lacks.
      {"joint.onnx",
       9,
       {},
       frame(1, 0),
       "The speech model's joint network chose duration class 0, but the model has 0 "
       "durations."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    DecoderSessions sessions = open_sessions("pred.onnx", c.model);
    Meta meta = test_meta();
    meta.blank = c.blank;
    meta.durations = c.durations;
    auto out = run_joint(sessions, meta, c.scores, g);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().kind(), AppError::Kind::Speech);
    EXPECT_EQ(out.error().detail(), c.expected);
  }
}

TEST(Joint, WrongFrameWidthIsARuntimeFailure) {
  DecoderSessions sessions = open_sessions();
  const std::vector<float> g(6, 0.0f), narrow(4, 0.0f);
  // g has its proper width and the frame has 4 values instead of 10, so the frame is what gets
  // refused.
  auto out = run_joint(sessions, test_meta(), narrow, g);
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().detail().starts_with("Speech recognition failed: "));
}

TEST(DecodeFrames, GreedyTable) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::size_t valid_frames;
    std::uint64_t max_symbols;
    std::vector<std::uint64_t> expected;
  };
  // In "durations skip frames", frame 0 emits 1 and advances by 2, so frame 1 is never looked at
  // and frame 2 emits 3. With a duration of 0 the same frame is scored again, and as this joint
  // ignores g it repeats its token until max_symbols forces a move by one frame: at 2, token 4
  // comes out twice before frame 1 emits 1. A limit of 0 still lets one token out per visit.
  // Reading ends at the valid count or at the frames given, whichever is smaller.
  const Case cases[] = {
      {"no valid frames", {{1, 1}}, 0, 2, {}},
      {"one token per frame", {{0, 1}, {2, 1}, {3, 1}}, 3, 2, {0, 2, 3}},
      {"blanks emit nothing", {{kBlank, 1}, {4, 1}, {kBlank, 1}}, 3, 2, {4}},
      {"a zero-duration blank moves one frame", {{kBlank, 0}, {1, 1}}, 2, 2, {1}},
      {"durations skip frames", {{1, 2}, {2, 1}, {3, 1}}, 3, 2, {1, 3}},
      {"a blank's duration skips too", {{kBlank, 3}, {1, 1}, {2, 1}, {3, 1}}, 4, 2, {3}},
      {"a duration past the end stops", {{1, 3}, {2, 1}}, 2, 2, {1}},
      {"max_symbols 2 emits twice at a frame", {{4, 0}, {1, 1}}, 2, 2, {4, 4, 1}},
      {"max_symbols 3", {{4, 0}, {1, 0}}, 2, 3, {4, 4, 4, 1, 1, 1}},
      {"max_symbols 1 moves on after one", {{4, 0}, {1, 1}}, 2, 1, {4, 1}},
      {"max_symbols 0 moves on after one", {{4, 0}, {1, 1}}, 2, 0, {4, 1}},
      {"frames beyond the valid ones are not read", {{1, 1}, {2, 1}, {3, 1}}, 2, 2, {1, 2}},
      {"more valid frames than given are not read", {{1, 1}, {2, 1}}, 9, 2, {1, 2}},
      {"the count restarts at a new frame", {{4, 0}, {4, 0}}, 2, 2, {4, 4, 4, 4}},
  };
  DecoderSessions sessions = open_sessions();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Meta meta = test_meta();
    meta.max_symbols = c.max_symbols;
    auto tokens = decode_frames(sessions, meta, frames_of(c.steps), kScores, c.valid_frames);
    ASSERT_TRUE(tokens) << tokens.error().detail();
    EXPECT_EQ(*tokens, c.expected);
  }
}

TEST(DecodeFrames, HugeDurationsSaturate) {
  DecoderSessions sessions = open_sessions();
  Meta meta = test_meta();
  // Class 1 now stands for the largest 64-bit number. Frame 0 emits 1 and then jumps far past the
  // second frame, so token 2 must not appear.
  meta.durations = {0, std::numeric_limits<std::uint64_t>::max(), 2, 3};
  auto tokens = decode_frames(sessions, meta, frames_of({{1, 1}, {2, 1}}), kScores, 2);
  ASSERT_TRUE(tokens) << tokens.error().detail();
  EXPECT_EQ(*tokens, (std::vector<std::uint64_t>{1}));
}

TEST(DecodeFrames, NoValidFrameNeverRunsTheJoint) {
  // This joint has no "logits": running it would fail.
  DecoderSessions sessions = open_sessions("pred.onnx", "joint_no_logits.onnx");
  auto tokens = decode_frames(sessions, test_meta(), frames_of({{1, 1}}), kScores, 0);
  ASSERT_TRUE(tokens) << tokens.error().detail();
  EXPECT_TRUE(tokens->empty());
}

TEST(DecodeFrames, FirstPredictorRunUsesBlankAndLaterOnesTheEmittedToken) {
  // joint_g holds back the token of the last predictor run by 10: at the start
  // that is blank, after an emission that token.
  DecoderSessions sessions = open_sessions("pred.onnx", "joint_g.onnx");
  Meta meta = test_meta();
  // Leaves room for repeats: if token 2 weren't held back after its emission, it would come out up
  // to five times on one frame.
  meta.max_symbols = 5;
  std::vector<float> scores{-1, -1, 5, -1, -1, 0, 0, 0, 0, 0};
  // token 2 beats the held-back blank (0 - 10) ...
  scores[kBlank + 1] = 1.0f;  // ... with duration 0; once emitted it is held back (5 - 10)
  // The second frame has the same scores. The blank that ended frame 0 must not rerun the
  // predictor: token 2 then stays held back at -5 and blank wins again with 0. Had the predictor
  // been run with blank, token 2 would be emitted a second time.
  std::vector<float> two_frames = scores;
  two_frames.insert(two_frames.end(), scores.begin(), scores.end());
  auto tokens = decode_frames(sessions, meta, two_frames, kScores, 2);
  ASSERT_TRUE(tokens) << tokens.error().detail();
  EXPECT_EQ(*tokens, (std::vector<std::uint64_t>{2}));
}

TEST(DecodeFrames, StatesFlowFromStepToStep) {
  // pred_grow_h doubles h on every run, so the second emission's state no
  // longer fits [pred_layers, 1, pred_hidden].
  DecoderSessions sessions = open_sessions("pred_grow_h.onnx");
  // The first run takes 4 values of h and returns 8. Emitting token 1 triggers the next run with
  // those 8, which fails, although no frame is left to decode.
  auto one = decode_frames(sessions, test_meta(), frames_of({{1, 1}}), kScores, 1);
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().detail(), "Speech recognition failed: state h holds 8 values, expected 4");

  // A blank emits nothing, so the predictor isn't run again and the oversized state is never
  // passed on.
  auto none = decode_frames(sessions, test_meta(), frames_of({{kBlank, 1}}), kScores, 1);
  EXPECT_TRUE(none);
}

TEST(DecodeFrames, ErrorsEndTheChunk) {
  DecoderSessions sessions = open_sessions();
  Meta meta = test_meta();
  meta.durations = {0, 1};
  // Frame 0 decodes properly to token 1; frame 1 then chooses class 3 of a list of two. The call
  // returns the error alone, without the token already found.
  auto tokens = decode_frames(sessions, meta, frames_of({{1, 1}, {2, 3}}), kScores, 2);
  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error().kind(), AppError::Kind::Speech);

  meta = test_meta();
  // Multiplied by pred_hidden, 4, this exceeds 64 bits. The product has to be checked before the
  // states are allocated, as a wrapped one would give a wrong size.
  meta.pred_layers = std::numeric_limits<std::uint64_t>::max();
  tokens = decode_frames(sessions, meta, frames_of({{1, 1}}), kScores, 1);
  ASSERT_FALSE(tokens);
  EXPECT_EQ(tokens.error().detail(),
            "Speech recognition failed: the prediction network's state size is too large");
}

}  // namespace
}  // namespace vellora
