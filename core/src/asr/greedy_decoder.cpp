/*
 * Decodes a chunk's encoder frames greedily. decode_frames primes the prediction network with the
 * blank id and zero states, then loops: run_joint scores the current frame against the latest g, a
 * blank only moves t on, and another token is emitted and fed back through run_predictor with the
 * latest h and c. The prediction state therefore changes on emissions alone. A runtime failure or
 * a size mismatch ends the decode with an error, and the tokens gathered so far are dropped.
 */
#include "asr/greedy_decoder.h"

#include <array>
#include <limits>
#include <new>
#include <string>

namespace vellora {
namespace {

// Gives [pred_layers, 1, pred_hidden]. Dividing the limit bounds the product of the two sizes
// without computing it, so later multiplications cannot wrap; a hidden size of 0 skips the
// division.
Result<std::array<std::int64_t, 3>> state_shape(const Meta& meta) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (meta.pred_layers > kMax || meta.pred_hidden > kMax ||
      (meta.pred_hidden != 0 && meta.pred_layers > kMax / meta.pred_hidden)) {
    return recognition_failed(
        ort::Error{ort::kErrorInvalidArgument, "the prediction network's state size is too large"});
  }
  return std::array<std::int64_t, 3>{static_cast<std::int64_t>(meta.pred_layers), 1,
                                     static_cast<std::int64_t>(meta.pred_hidden)};
}

// A state list that cannot fill the state tensor's shape exactly.
Result<void> check_state(std::string_view name, std::span<const float> state,
                         const std::array<std::int64_t, 3>& shape) {
  // The middle dimension is 1, so the outer two give the element count, which state_shape has
  // already bounded.
  const auto expected = static_cast<std::uint64_t>(shape[0]) * static_cast<std::uint64_t>(shape[2]);
  if (state.size() == expected) return {};
  return recognition_failed(
      ort::Error{ort::kErrorInvalidArgument, "state " + std::string(name) + " holds " +
                                                 std::to_string(state.size()) +
                                                 " values, expected " + std::to_string(expected)});
}

AppError missing_output(std::string_view name) {
  return recognition_failed(
      ort::Error{ort::kErrorInvalidArgument, "no output named `" + std::string(name) + "`"});
}

// t + step, or past_end when that reaches or passes it (durations may be huge).
std::size_t advance(std::size_t t, std::uint64_t step, std::size_t past_end) {
  // Needs t <= past_end, or the subtraction wraps. Comparing with the distance left avoids an
  // overflow in t + step: from t = 3 with past_end = 10, a step of 2 gives 5 and a step of 7 or
  // more gives 10.
  if (step >= past_end - t) return past_end;
  return t + static_cast<std::size_t>(step);
}

}  // namespace

Result<std::vector<float>> take_output(const ort::Outputs& outputs, std::string_view name) {
  const ort::Value* value = outputs.find(name);
  if (value == nullptr) return missing_output(name);
  auto floats = value->to_floats();
  if (!floats) return recognition_failed(floats.error());
  return std::move(floats).value();
}

Result<PredictorOutput> run_predictor(const DecoderSessions& sessions, const Meta& meta,
                                      std::uint64_t token, std::span<const float> h,
                                      std::span<const float> c) {
  // Ids beyond the signed range cannot be a real token; the network gets 0.
  const std::int64_t id =
      token > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
          ? 0
          : static_cast<std::int64_t>(token);
  const std::int64_t token_shape[] = {1, 1};
  const std::int64_t ids[] = {id};
  auto token_value = ort::Value::tensor_copy<std::int64_t>(ids, token_shape);
  if (!token_value) return recognition_failed(token_value.error());

  auto shape = TRY(state_shape(meta));
  TRY(check_state("h", h, shape));
  TRY(check_state("c", c, shape));
  auto h_value = ort::Value::tensor_copy<float>(h, shape);
  if (!h_value) return recognition_failed(h_value.error());
  auto c_value = ort::Value::tensor_copy<float>(c, shape);
  if (!c_value) return recognition_failed(c_value.error());

  // The inputs are passed as pointers to the local values above, which must stay alive until the
  // run returns.
  auto outputs =
      sessions.predictor.run({{"token", &*token_value}, {"h", &*h_value}, {"c", &*c_value}});
  if (!outputs) return recognition_failed(outputs.error());

  PredictorOutput out;
  auto g = TRY(take_output(*outputs, "g"));
  auto h_out = TRY(take_output(*outputs, "h_out"));
  auto c_out = TRY(take_output(*outputs, "c_out"));
  out.g = std::move(g);
  out.h = std::move(h_out);
  out.c = std::move(c_out);
  return out;
}

std::size_t best_index(std::span<const float> values) {
  float best = -std::numeric_limits<float>::infinity();
  std::size_t index = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (values[i] > best) {
      best = values[i];
      index = i;
    }
  }
  return index;
}

Result<JointOutput> run_joint(const DecoderSessions& sessions, const Meta& meta,
                              std::span<const float> frame, std::span<const float> g) {
  const std::int64_t frame_shape[] = {1, static_cast<std::int64_t>(frame.size())};
  const std::int64_t g_shape[] = {1, static_cast<std::int64_t>(g.size())};
  auto f_value = ort::Value::tensor_copy<float>(frame, frame_shape);
  if (!f_value) return recognition_failed(f_value.error());
  auto g_value = ort::Value::tensor_copy<float>(g, g_shape);
  if (!g_value) return recognition_failed(g_value.error());

  auto outputs = sessions.joint.run({{"f", &*f_value}, {"g", &*g_value}});
  if (!outputs) return recognition_failed(outputs.error());
  auto logits = TRY(take_output(*outputs, "logits"));
  const std::span<const float> scores(logits);

  // Ensures that blank + 1 is at most scores.size(), which both the addition and the split below
  // rely on.
  if (meta.blank >= scores.size()) {
    return AppError::speech("The speech model's joint network gave " +
                            std::to_string(scores.size()) + " scores, too few for blank id " +
                            std::to_string(meta.blank) + ".");
  }
  const auto token_count = static_cast<std::size_t>(meta.blank) + 1;
  JointOutput out;
  out.token = best_index(scores.first(token_count));
  // Counted from the start of the duration part: with blank = 4 and 8 scores, indexes 0 to 4 are
  // tokens and 5 to 7 are duration classes 0 to 2. An empty duration part gives class 0.
  const std::size_t duration_class = best_index(scores.subspan(token_count));
  if (duration_class >= meta.durations.size()) {
    return AppError::speech("The speech model's joint network chose duration class " +
                            std::to_string(duration_class) + ", but the model has " +
                            std::to_string(meta.durations.size()) + " durations.");
  }
  out.duration = meta.durations[duration_class];
  // A blank always moves at least one frame on.
  if (out.token == meta.blank && out.duration == 0) out.duration = 1;
  return out;
}

Result<std::vector<std::uint64_t>> decode_frames(const DecoderSessions& sessions, const Meta& meta,
                                                 std::span<const float> frames, std::size_t dim,
                                                 std::size_t valid_frames) {
  // Never read past the frames given.
  const std::size_t limit = dim == 0 ? valid_frames : std::min(valid_frames, frames.size() / dim);

  // Called for its check alone: once it passes, the product in the allocation below cannot wrap.
  TRY(state_shape(meta));
  std::vector<float> zeros;
  // A count within the signed 64-bit range can still be more than a vector can hold or memory can
  // give, so both exceptions end in the same error as state_shape's.
  try {
    zeros.assign(static_cast<std::size_t>(meta.pred_layers * meta.pred_hidden), 0.0f);
  } catch (const std::bad_alloc&) {
    return recognition_failed(
        ort::Error{ort::kErrorInvalidArgument, "the prediction network's state size is too large"});
  } catch (const std::length_error&) {
    return recognition_failed(
        ort::Error{ort::kErrorInvalidArgument, "the prediction network's state size is too large"});
  }
  // Each call starts from the blank id and zero states, so nothing carries over from an earlier
  // chunk.
  auto state = run_predictor(sessions, meta, meta.blank, zeros, zeros);
  if (!state) return state.error();

  std::vector<std::uint64_t> tokens;
  std::size_t t = 0;
  bool emitted_before = false;
  std::size_t last = 0;       // frame of the last emission, when emitted_before
  std::uint64_t at_last = 0;  // tokens emitted at frame last
  while (t < limit) {
    auto step = TRY(run_joint(sessions, meta, frames.subspan(t * dim, dim), state->g));
    if (step.token == meta.blank) {
      t = advance(t, step.duration, limit);
      continue;
    }
    tokens.push_back(step.token);
    // Counts the tokens emitted at frame t: a further one at the same frame adds 1, and the first
    // one at a new frame starts again at 1.
    at_last = emitted_before && last == t ? at_last + 1 : 1;
    // The arguments view state's own vectors, so the result goes into next and replaces state only
    // after the run has finished.
    auto next = run_predictor(sessions, meta, step.token, state->h, state->c);
    if (!next) return next.error();
    state = std::move(next);
    emitted_before = true;
    last = t;
    std::uint64_t move = step.duration;
    // A zero duration stays on the frame so that it can emit again, and this cap guarantees that
    // the loop ends. With max_symbols = 2 and zero durations, the first token stays at t and the
    // second moves to t + 1. A max_symbols of 0 acts like 1.
    if (move == 0 && at_last >= meta.max_symbols) move = 1;
    t = advance(t, move, limit);
  }
  return tokens;
}

}  // namespace vellora
