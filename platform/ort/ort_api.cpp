/*
 * Fetches the ONNX Runtime function table, copies the needed entries into a typed Api, and turns
 * runtime statuses into results. api() asks for the table on first use and read_table() fills the
 * struct slot by slot. Callers then pass that table to take_status() with the status a call
 * returned.
 */
#include "platform/ort/ort_api.h"

extern "C" {
// The member order must match the runtime's own declaration, because the functions are found by
// their position in the struct.
struct OrtApiBase {
  const void* (*GetApi)(std::uint32_t version);
  const char* (*GetVersionString)();
};
const OrtApiBase* OrtGetApiBase();
}

namespace vellora::ort {
namespace {

using Slot = void (*)();

// The cast takes the signature from the member, and the compiler cannot check it against the slot.
// A wrong index or declaration compiles and then calls the wrong function.
template <typename Fn>
void bind(Fn& member, const Slot* table, std::size_t slot) {
  member = reinterpret_cast<Fn>(table[slot]);
}

Api read_table(const Slot* t) {
  // Starts with null pointers, so a member added to Api without a bind line here stays null.
  Api a{};
  bind(a.CreateStatus, t, 0);
  bind(a.GetErrorCode, t, 1);
  bind(a.GetErrorMessage, t, 2);
  bind(a.CreateEnv, t, 3);
  bind(a.DisableTelemetryEvents, t, 6);
  bind(a.CreateSession, t, 7);
  bind(a.Run, t, 9);
  bind(a.CreateSessionOptions, t, 10);
  bind(a.SetIntraOpNumThreads, t, 24);
  bind(a.SetInterOpNumThreads, t, 25);
  bind(a.SessionGetInputCount, t, 30);
  bind(a.SessionGetOutputCount, t, 31);
  bind(a.SessionGetInputName, t, 36);
  bind(a.SessionGetOutputName, t, 37);
  bind(a.CreateTensorWithDataAsOrtValue, t, 49);
  bind(a.IsTensor, t, 50);
  bind(a.GetTensorMutableData, t, 51);
  bind(a.GetTensorElementType, t, 60);
  bind(a.GetDimensionsCount, t, 61);
  bind(a.GetDimensions, t, 62);
  bind(a.GetTensorShapeElementCount, t, 64);
  bind(a.GetTensorTypeAndShape, t, 65);
  bind(a.GetValueType, t, 67);
  bind(a.CreateCpuMemoryInfo, t, 69);
  bind(a.AllocatorFree, t, 76);
  bind(a.GetAllocatorWithDefaultOptions, t, 78);
  bind(a.ReleaseEnv, t, 92);
  bind(a.ReleaseStatus, t, 93);
  bind(a.ReleaseMemoryInfo, t, 94);
  bind(a.ReleaseSession, t, 95);
  bind(a.ReleaseValue, t, 96);
  bind(a.ReleaseTensorTypeAndShapeInfo, t, 99);
  bind(a.ReleaseSessionOptions, t, 100);
  bind(a.SessionOptionsSetEpSelectionPolicy, t, 305);
  return a;
}

}  // namespace

Result<const Api*, Error> api() {
  // The table is the library's and lives as long as the process.
  static const Api* table = []() -> const Api* {
    // The runtime returns null for a version it does not support. That null is kept in the static
    // as well, so later calls report the same error without asking again.
    const void* raw = OrtGetApiBase()->GetApi(kApiVersion);
    if (raw == nullptr) return nullptr;
    // Static, so the address handed out stays valid after the lambda returns.
    static const Api filled = read_table(static_cast<const Slot*>(raw));
    return &filled;
  }();
  if (table == nullptr) {
    return Error{kErrorFail, "ONNX Runtime " + runtime_version() + " does not offer API version " +
                                 std::to_string(kApiVersion)};
  }
  return table;
}

std::string runtime_version() {
  const char* text = OrtGetApiBase()->GetVersionString();
  return text == nullptr ? std::string() : std::string(text);
}

Result<void, Error> take_status(const Api& table, OrtStatus* status) {
  if (status == nullptr) return {};
  Error error;
  error.code = table.GetErrorCode(status);
  const char* message = table.GetErrorMessage(status);
  // The text belongs to the status, so it must be copied before the release below. The caller must
  // not use the status after this call.
  error.message = message == nullptr ? std::string() : std::string(message);
  table.ReleaseStatus(status);
  return error;
}

}  // namespace vellora::ort
