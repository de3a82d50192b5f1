// ONNX Runtime sessions: options, a session from a model file, runs by name.
//
//   Result<SessionOptions, Error> options = SessionOptions::create();
//   options->set_intra_op_threads(2);
//   Result<Session, Error> session = Session::open(*env, "/models/joint.onnx", *options);
//   Value f = ..., g = ...;
//   Result<Outputs, Error> out = session->run({{"f", &f}, {"g", &g}});
//   const Value* logits = out->find("logits");   // null when the model has no such output
//
// Thread safety: a SessionOptions is used by one thread at a time. A Session
// may be run from any thread; Vellora runs each session from one thread at a
// time. Values passed to run must stay alive until it returns.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/ort/environment.h"
#include "platform/ort/ort_error.h"
#include "platform/ort/value.h"

struct OrtSession;
struct OrtSessionOptions;

namespace vellora::ort {

// OrtExecutionProviderDevicePolicy values.
enum class DevicePolicy : int {
  Default = 0,
  PreferCpu = 1,
  PreferNpu = 2,
  PreferGpu = 3,
  MaxPerformance = 4,
  MaxEfficiency = 5,
  MinOverallPower = 6,
};

class SessionOptions {
 public:
  static Result<SessionOptions, Error> create();

  SessionOptions(SessionOptions&& other) noexcept;
  SessionOptions& operator=(SessionOptions&& other) noexcept;
  SessionOptions(const SessionOptions&) = delete;
  SessionOptions& operator=(const SessionOptions&) = delete;
  ~SessionOptions();

  // Lets the runtime pick where the networks run under this policy.
  Result<void, Error> set_ep_selection_policy(DevicePolicy policy);
  Result<void, Error> set_intra_op_threads(int threads);
  Result<void, Error> set_inter_op_threads(int threads);

  OrtSessionOptions* get() const { return options_; }

 private:
  explicit SessionOptions(OrtSessionOptions* options) : options_(options) {}
  OrtSessionOptions* options_ = nullptr;
};

// One named input of a run.
struct NamedInput {
  const char* name;
  const Value* value;
};

// The outputs of a run that asked for every output, by name.
class Outputs {
 public:
  Outputs(std::vector<std::string> names, std::vector<Value> values)
      : names_(std::move(names)), values_(std::move(values)) {}

  // The output named name, or null when the model has none of that name.
  const Value* find(std::string_view name) const;

  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<Value>& values() const { return values_; }

 private:
  std::vector<std::string> names_;
  std::vector<Value> values_;
};

class Session {
 public:
  // Loads the model file at path with the options; also reads the model's
  // input and output names.
  static Result<Session, Error> open(const Environment& env, const std::string& path,
                                     const SessionOptions& options);

  Session(Session&& other) noexcept;
  Session& operator=(Session&& other) noexcept;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  const std::vector<std::string>& input_names() const { return input_names_; }
  const std::vector<std::string>& output_names() const { return output_names_; }

  // Runs the model on the named inputs and gives every output it has.
  Result<Outputs, Error> run(std::span<const NamedInput> inputs) const;
  Result<Outputs, Error> run(std::initializer_list<NamedInput> inputs) const {
    return run(std::span<const NamedInput>(inputs.begin(), inputs.size()));
  }
  // Runs the model and gives the outputs named, in that order.
  Result<std::vector<Value>, Error> run(std::span<const NamedInput> inputs,
                                        std::span<const char* const> output_names) const;

  OrtSession* get() const { return session_; }

 private:
  Session(OrtSession* session, std::vector<std::string> inputs, std::vector<std::string> outputs)
      : session_(session), input_names_(std::move(inputs)), output_names_(std::move(outputs)) {}

  OrtSession* session_ = nullptr;
  std::vector<std::string> input_names_;
  std::vector<std::string> output_names_;
  std::vector<const char*> output_name_ptrs_;
};

// The model file at path as a session of the shared environment, set up as
// the recogniser runs its networks: the MaxEfficiency device policy (a
// runtime that cannot apply it still runs them), two intra-operation threads,
// then one inter-operation thread.
Result<Session, Error> open_recogniser_session(const std::string& path);

}  // namespace vellora::ort
