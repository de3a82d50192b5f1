/*
 * Looks up a command's arguments by key and hands them to the JSON readers. The typed functions
 * differ only in the reader they pass to read_arg, which calls arg_value first, so missing keys
 * and unreadable values get the same outer wording.
 */
#include "app/command_args.h"

#include <fmt/format.h>

namespace vellora::app {

std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Raw bytes are ruled out first, because std::get would throw for them. A missing key gives, for
// example, "invalid args `appearance` for command `save_appearance`: command save_appearance
// missing required key appearance".
ArgResult<const json::Value*> arg_value(const Invocation& call, std::string_view key) {
  if (std::holds_alternative<RawPayload>(call.args)) {
    return ArgError{invalid_args_message(
        call.command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                    call.command, key))};
  }
  const json::Value* value = std::get<json::Value>(call.args).find(key);
  if (value == nullptr) {
    return ArgError{invalid_args_message(
        call.command, key, fmt::format("command {} missing required key {}", call.command, key))};
  }
  return value;
}

ArgResult<std::string> read_text_arg(const Invocation& call, std::string_view key) {
  return read_arg<std::string>(call, key, &json::read_string);
}

ArgResult<uint32_t> read_u32_arg(const Invocation& call, std::string_view key) {
  return read_arg<uint32_t>(call, key, &json::read_u32);
}

ArgResult<float> read_f32_arg(const Invocation& call, std::string_view key) {
  return read_arg<float>(call, key, &json::read_f32);
}

ArgResult<double> read_f64_arg(const Invocation& call, std::string_view key) {
  return read_arg<double>(call, key, &json::read_f64);
}

}  // namespace vellora::app
