// Reading a command's JSON arguments by key, with the framework's error texts:
//   "invalid args `{key}` for command `{command}`: {reason}"
// where the reason is "command {command} missing required key {key}", the
// JSON reader's message (without position), or, for a call whose arguments
// came as raw bytes, "command {command} expected a value for key {key} but the
// IPC call used a bytes payload".
//
// Thread safety: pure functions over the invocation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/invocation.h"
#include "base/result.h"
#include "platform/json/read.h"

namespace vellora::app {

// A call that never reached its body; `message` is the whole sentence the
// page sees.
struct ArgError {
  std::string message;
};

template <typename T>
using ArgResult = Result<T, ArgError>;

std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason);

// The value under `key` of the call's argument object.
ArgResult<const json::Value*> arg_value(const Invocation& call, std::string_view key);

// Reads the value under `key` with `reader`, rewording its failure.
template <typename T>
ArgResult<T> read_arg(const Invocation& call, std::string_view key,
                      json::ReadResult<T> (*reader)(const json::Value&)) {
  auto value = TRY(arg_value(call, key));
  auto read = reader(*value);
  if (!read) return ArgError{invalid_args_message(call.command, key, read.error().message)};
  return std::move(read).value();
}

ArgResult<std::string> read_text_arg(const Invocation& call, std::string_view key);
// A JSON integer without fraction or exponent, 0 to 4294967295.
ArgResult<uint32_t> read_u32_arg(const Invocation& call, std::string_view key);
// Any JSON number, as the nearest 32-bit float.
ArgResult<float> read_f32_arg(const Invocation& call, std::string_view key);
// Any JSON number, as a 64-bit float.
ArgResult<double> read_f64_arg(const Invocation& call, std::string_view key);

}  // namespace vellora::app
