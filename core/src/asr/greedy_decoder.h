// Greedy token-and-duration decoding of one chunk's encoder frames.
//
//   Result<std::vector<std::uint64_t>> tokens =
//       decode_frames(sessions, meta, frames.values, frames.dim, frames.valid_frames);
//
// The prediction network maps (token, h, c) to (g, h, c); the joint network
// maps (one encoder frame, g) to blank + 1 token scores followed by one score
// per duration class. The best token is emitted unless it is blank; the best
// duration class says how many frames to move on.
//
// Thread safety: the functions only run the sessions; the caller makes sure
// one call at a time uses them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "asr/decoder_sessions.h"
#include "asr/meta.h"
#include "base/app_error.h"
#include "platform/ort/session.h"

namespace vellora {

struct PredictorOutput {
  std::vector<float> g;  // prediction vector, any length
  std::vector<float> h;  // state h, pred_layers x pred_hidden values
  std::vector<float> c;  // state c, pred_layers x pred_hidden values
};

struct JointOutput {
  std::uint64_t token = 0;     // best token id, blank included
  std::uint64_t duration = 0;  // frames to move on; at least 1 for blank
};

// The output named name of a run as 32-bit floats, flat. Missing gives
// "Speech recognition failed: no output named `{name}`"; another element type
// gives recognition_failed with the runtime layer's text.
Result<std::vector<float>> take_output(const ort::Outputs& outputs, std::string_view name);

// One prediction-network step. h and c must hold pred_layers x pred_hidden
// values each.
Result<PredictorOutput> run_predictor(const DecoderSessions& sessions, const Meta& meta,
                                      std::uint64_t token, std::span<const float> h,
                                      std::span<const float> c);

// One joint-network step on one encoder frame. Fails when the joint gives no
// more than blank scores, or picks a duration class the durations list lacks.
Result<JointOutput> run_joint(const DecoderSessions& sessions, const Meta& meta,
                              std::span<const float> frame, std::span<const float> g);

// Index of the largest value: ties keep the lowest index, NaN never wins, and
// no value above minus infinity gives 0.
std::size_t best_index(std::span<const float> values);

// frames: valid_frames (or more) frames of dim values, frame after frame.
// Gives the emitted token ids in order.
Result<std::vector<std::uint64_t>> decode_frames(const DecoderSessions& sessions, const Meta& meta,
                                                 std::span<const float> frames, std::size_t dim,
                                                 std::size_t valid_frames);

}  // namespace vellora
