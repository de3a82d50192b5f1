// The two ONNX Runtime sessions of the token-and-duration decoder, and how
// one is set up from a model folder.
//
// Thread safety: open_onnx_session may run on any thread, also several at
// once. The sessions are run by one transcription at a time.
#pragma once

#include <string_view>

#include "base/app_error.h"
#include "platform/ort/ort_error.h"
#include "platform/ort/session.h"

namespace vellora {

struct DecoderSessions {
  ort::Session predictor;  // "pred.onnx"
  ort::Session joint;      // "joint.onnx"
};

// Speech "Speech recognition failed: {}" with the runtime's error text.
AppError recognition_failed(const ort::Error& error);

// One session over the entry name of the folder: missing or not a regular
// file gives "The speech model is missing {name}."; a runtime failure gives
// recognition_failed. The session runs on two intra-operation threads and one
// inter-operation thread, wherever the runtime's most efficient device policy
// places it.
Result<ort::Session> open_onnx_session(std::string_view folder, std::string_view name);

}  // namespace vellora
