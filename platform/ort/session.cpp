/*
 * Turns a model file into an ONNX Runtime session and runs it with inputs and outputs matched by
 * name. Options are set up first and read while the session is opened; opening also reads the
 * model's input and output names, which a run for all outputs then uses. Status-returning runtime
 * calls go through take_status, so their failures come back as an Error. The options and the
 * session each own one runtime object, and a move leaves null behind so that it is released once.
 */
#include "platform/ort/session.h"

#include <utility>

#include "platform/ort/ort_api.h"

namespace vellora::ort {
namespace {

using NameGetter = OrtStatus* (*)(const OrtSession*, std::size_t, OrtAllocator*, char**);
using CountGetter = OrtStatus* (*)(const OrtSession*, std::size_t*);

// Serves inputs and outputs alike: the caller passes the matching count and name functions from
// the table. Names keep the runtime's index order, so a model with outputs y and shape gives {"y",
// "shape"}; Outputs relies on that order to pair names with values.
Result<std::vector<std::string>, Error> read_names(const Api& a, const OrtSession* session,
                                                   CountGetter count_of, NameGetter name_of) {
  OrtAllocator* allocator = nullptr;
  if (auto got = take_status(a, a.GetAllocatorWithDefaultOptions(&allocator)); !got) {
    return got.error();
  }
  std::size_t count = 0;
  TRY(take_status(a, count_of(session, &count)));
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto got = take_status(a, name_of(session, i, allocator, &name)); !got) {
      return got.error();
    }
    // Copied before the free below, which ends the life of the runtime's string. A null name is
    // stored as an empty string so that later names keep their index.
    names.emplace_back(name == nullptr ? "" : name);
    (void)take_status(a, a.AllocatorFree(allocator, name));
  }
  return names;
}

}  // namespace

Result<SessionOptions, Error> SessionOptions::create() {
  auto table = TRY(api());
  OrtSessionOptions* options = nullptr;
  if (auto made = take_status(*table, table->CreateSessionOptions(&options)); !made) {
    return made.error();
  }
  return SessionOptions(options);
}

SessionOptions::SessionOptions(SessionOptions&& other) noexcept
    : options_(std::exchange(other.options_, nullptr)) {}

SessionOptions& SessionOptions::operator=(SessionOptions&& other) noexcept {
  // Without this check, self-assignment would release the options and then keep the dangling
  // pointer.
  if (this != &other) {
    if (options_ != nullptr) (*api())->ReleaseSessionOptions(options_);
    options_ = std::exchange(other.options_, nullptr);
  }
  return *this;
}

SessionOptions::~SessionOptions() {
  if (options_ != nullptr) (*api())->ReleaseSessionOptions(options_);
}

Result<void, Error> SessionOptions::set_ep_selection_policy(DevicePolicy policy) {
  // Options exist only after create() has read the table, so the result of api() is dereferenced
  // without a check.
  const Api& a = **api();
  // The table entry takes a plain int, so MaxEfficiency is passed as 5.
  return take_status(a, a.SessionOptionsSetEpSelectionPolicy(options_, static_cast<int>(policy)));
}

Result<void, Error> SessionOptions::set_intra_op_threads(int threads) {
  const Api& a = **api();
  return take_status(a, a.SetIntraOpNumThreads(options_, threads));
}

Result<void, Error> SessionOptions::set_inter_op_threads(int threads) {
  const Api& a = **api();
  return take_status(a, a.SetInterOpNumThreads(options_, threads));
}

const Value* Outputs::find(std::string_view name) const {
  // Relies on names_[i] naming values_[i]. With duplicate names the first one wins. The returned
  // pointer refers into this object's values and must not outlive them.
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return &values_[i];
  }
  return nullptr;
}

Result<Session, Error> Session::open(const Environment& env, const std::string& path,
                                     const SessionOptions& options) {
  auto table = TRY(api());
  const Api& a = *table;
  OrtSession* raw = nullptr;
  if (auto made = take_status(a, a.CreateSession(env.get(), path.c_str(), options.get(), &raw));
      !made) {
    return made.error();
  }
  // Owned from here on, so that a failure below releases it.
  Session session(raw, {}, {});
  auto inputs = TRY(read_names(a, raw, a.SessionGetInputCount, a.SessionGetInputName));
  auto outputs = TRY(read_names(a, raw, a.SessionGetOutputCount, a.SessionGetOutputName));
  session.input_names_ = std::move(inputs);
  session.output_names_ = std::move(outputs);
  // Filled only once output_names_ has its final strings, since the pointers refer to their
  // characters. Moving the session keeps them valid: a vector move hands over the whole array, so
  // the strings themselves stay where they are.
  for (const std::string& name : session.output_names_) {
    session.output_name_ptrs_.push_back(name.c_str());
  }
  return session;
}

Session::Session(Session&& other) noexcept
    : session_(std::exchange(other.session_, nullptr)),
      input_names_(std::move(other.input_names_)),
      output_names_(std::move(other.output_names_)),
      output_name_ptrs_(std::move(other.output_name_ptrs_)) {}

Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    if (session_ != nullptr) (*api())->ReleaseSession(session_);
    session_ = std::exchange(other.session_, nullptr);
    input_names_ = std::move(other.input_names_);
    output_names_ = std::move(other.output_names_);
    output_name_ptrs_ = std::move(other.output_name_ptrs_);
  }
  return *this;
}

Session::~Session() {
  if (session_ != nullptr) (*api())->ReleaseSession(session_);
}

Result<std::vector<Value>, Error> Session::run(std::span<const NamedInput> inputs,
                                               std::span<const char* const> output_names) const {
  const Api& a = **api();
  std::vector<const char*> input_names;
  std::vector<const OrtValue*> input_values;
  input_names.reserve(inputs.size());
  input_values.reserve(inputs.size());
  for (const NamedInput& input : inputs) {
    // Checked before the runtime is called, so an empty value, such as one that was moved from, is
    // reported under its input's name.
    if (input.value == nullptr || input.value->get() == nullptr) {
      return Error{kErrorInvalidArgument, std::string("input `") + input.name + "` is empty"};
    }
    input_names.push_back(input.name);
    input_values.push_back(input.value->get());
  }
  // Null entries ask the runtime to allocate the outputs itself.
  std::vector<OrtValue*> raw(output_names.size(), nullptr);
  auto ran =
      take_status(a, a.Run(session_, nullptr, input_names.data(), input_values.data(),
                           inputs.size(), output_names.data(), output_names.size(), raw.data()));
  // Whatever the runtime handed out is owned from here on, also on failure.
  std::vector<Value> values;
  values.reserve(raw.size());
  // Entries still null after a failed run become empty values, whose destructor releases nothing.
  for (OrtValue* value : raw) values.push_back(Value::adopt(value));
  if (!ran) return ran.error();
  return values;
}

Result<Outputs, Error> Session::run(std::span<const NamedInput> inputs) const {
  auto values = TRY(run(inputs, output_name_ptrs_));
  return Outputs(output_names_, std::move(values));
}

Result<Session, Error> open_recogniser_session(const std::string& path) {
  auto env = TRY(Environment::shared());
  auto options = TRY(SessionOptions::create());
  // Only a preference: without it the runtime still picks a device itself.
  (void)options.set_ep_selection_policy(DevicePolicy::MaxEfficiency);
  TRY(options.set_intra_op_threads(2));
  TRY(options.set_inter_op_threads(1));
  return Session::open(*env, path, options);
}

}  // namespace vellora::ort
