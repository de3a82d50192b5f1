// Our declarations of the ONNX Runtime C function-table entries Vellora calls.
//
// The runtime exports one symbol, OrtGetApiBase; its GetApi(24) gives a table
// of function pointers indexed by slot. Only the slots listed in Api are read.
// Every entry that can fail returns an OrtStatus*; null means success, and a
// non-null status must be released with ReleaseStatus.
//
// Thread safety: api() may be called from any thread; the table is filled
// once and only read afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "platform/ort/ort_error.h"

extern "C" {
// Opaque runtime objects.
struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtTensorTypeAndShapeInfo;
}

namespace vellora::ort {

// The API version whose table we read.
inline constexpr std::uint32_t kApiVersion = 24;

// Runtime constants we pass or compare.
inline constexpr int kLoggingLevelWarning = 2;
inline constexpr int kAllocatorDevice = 0;
inline constexpr int kMemTypeDefault = 0;
inline constexpr int kValueTypeTensor = 1;

struct Api {
  // slot 0
  OrtStatus* (*CreateStatus)(int code, const char* message);
  // slot 1
  int (*GetErrorCode)(const OrtStatus* status);
  // slot 2: the text is owned by the status
  const char* (*GetErrorMessage)(const OrtStatus* status);
  // slot 3
  OrtStatus* (*CreateEnv)(int logging_level, const char* log_id, OrtEnv** out);
  // slot 6
  OrtStatus* (*DisableTelemetryEvents)(const OrtEnv* env);
  // slot 7
  OrtStatus* (*CreateSession)(const OrtEnv* env, const char* model_path,
                              const OrtSessionOptions* options, OrtSession** out);
  // slot 9: null output entries are allocated by the runtime
  OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* run_options,
                    const char* const* input_names, const OrtValue* const* inputs,
                    std::size_t input_count, const char* const* output_names,
                    std::size_t output_count, OrtValue** outputs);
  // slot 10
  OrtStatus* (*CreateSessionOptions)(OrtSessionOptions** out);
  // slot 24
  OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads);
  // slot 25
  OrtStatus* (*SetInterOpNumThreads)(OrtSessionOptions* options, int threads);
  // slot 30
  OrtStatus* (*SessionGetInputCount)(const OrtSession* session, std::size_t* out);
  // slot 31
  OrtStatus* (*SessionGetOutputCount)(const OrtSession* session, std::size_t* out);
  // slot 36: the name is freed with AllocatorFree
  OrtStatus* (*SessionGetInputName)(const OrtSession* session, std::size_t index,
                                    OrtAllocator* allocator, char** out);
  // slot 37
  OrtStatus* (*SessionGetOutputName)(const OrtSession* session, std::size_t index,
                                     OrtAllocator* allocator, char** out);
  // slot 49: does not copy; the buffer must outlive the value
  OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data,
                                               std::size_t data_bytes, const std::int64_t* shape,
                                               std::size_t shape_len, int element_type,
                                               OrtValue** out);
  // slot 50
  OrtStatus* (*IsTensor)(const OrtValue* value, int* out);
  // slot 51
  OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out);
  // slot 60
  OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, int* out);
  // slot 61
  OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out);
  // slot 62
  OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, std::int64_t* values,
                              std::size_t values_length);
  // slot 64
  OrtStatus* (*GetTensorShapeElementCount)(const OrtTensorTypeAndShapeInfo* info, std::size_t* out);
  // slot 65: released with ReleaseTensorTypeAndShapeInfo
  OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out);
  // slot 67
  OrtStatus* (*GetValueType)(const OrtValue* value, int* out);
  // slot 69
  OrtStatus* (*CreateCpuMemoryInfo)(int allocator_type, int mem_type, OrtMemoryInfo** out);
  // slot 76
  OrtStatus* (*AllocatorFree)(OrtAllocator* allocator, void* p);
  // slot 78
  OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out);
  // slots 92 to 100 (release functions accept null)
  void (*ReleaseEnv)(OrtEnv* env);
  void (*ReleaseStatus)(OrtStatus* status);
  void (*ReleaseMemoryInfo)(OrtMemoryInfo* info);
  void (*ReleaseSession)(OrtSession* session);
  void (*ReleaseValue)(OrtValue* value);
  void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* info);
  void (*ReleaseSessionOptions)(OrtSessionOptions* options);
  // slot 305
  OrtStatus* (*SessionOptionsSetEpSelectionPolicy)(OrtSessionOptions* options, int policy);
};

// The function table of API version 24, read once. Fails when the library
// does not offer that version.
Result<const Api*, Error> api();

// The library's own version text, e.g. "1.24.3".
std::string runtime_version();

// Turns a status into a value: success for null, the runtime's code and text
// otherwise. The status is released in both cases.
Result<void, Error> take_status(const Api& table, OrtStatus* status);

}  // namespace vellora::ort
