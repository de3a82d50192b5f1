// Smoke tests of our function-table declarations against the real runtime.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ort/environment.h"
#include "platform/ort/ort_api.h"
#include "platform/ort/session.h"
#include "platform/ort/value.h"

namespace vellora::ort {
namespace {

// EXPECT is used because the ASSERT macros need a function that returns void. The first
// dereference opens the Result, the second follows the pointer to the table.
const Api& table() {
  auto a = api();
  EXPECT_TRUE(a.has_value());
  return **a;
}

TEST(OrtApi, ReportsTheLibraryVersion) {
  // An exact match, so moving to another runtime release means changing this string.
  EXPECT_EQ(runtime_version(), "1.24.3");
}

TEST(OrtApi, StatusRoundTrip) {
  const Api& a = table();
  // Sends a code and a text through a real runtime status and back, so a misplaced table entry
  // would show up here.
  auto taken = take_status(a, a.CreateStatus(kErrorInvalidArgument, "it went wrong"));
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code, kErrorInvalidArgument);
  EXPECT_EQ(taken.error().message, "it went wrong");
  // A null status is how the runtime reports success.
  EXPECT_TRUE(take_status(a, nullptr));
}

TEST(OrtValue, TensorOverCallerBufferUsesThatBuffer) {
  std::array<float, 6> buffer{1, 2, 3, 4, 5, 6};
  const std::int64_t shape[] = {2, 3};
  auto value = Value::tensor_over<float>(buffer, shape);
  ASSERT_TRUE(value) << value.error().message;
  auto data = value->mutable_data();
  ASSERT_TRUE(data);
  // Equal addresses show that the elements were not copied.
  EXPECT_EQ(*data, buffer.data());

  auto info = value->info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ElementType::Float);
  EXPECT_EQ(info->shape, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(info->element_count, 6u);
  EXPECT_EQ(value->to_floats().value(), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST(OrtValue, TooSmallBufferIsRefused) {
  std::array<float, 2> buffer{};
  const std::int64_t shape[] = {1, 3};
  auto value = Value::tensor_over<float>(buffer, shape);
  ASSERT_FALSE(value);
  // Three floats need 3 * 4 = 12 bytes and the buffer has 2 * 4 = 8; the runtime's own text must
  // reach the caller.
  EXPECT_NE(value.error().message.find("not enough space: expected 12, got 8"), std::string::npos)
      << value.error().message;
}

TEST(OrtValue, CopyOwnsItsElements) {
  std::vector<std::int64_t> ids{7, -2};
  const std::int64_t shape[] = {2};
  auto value = Value::tensor_copy<std::int64_t>(ids, shape);
  ASSERT_TRUE(value);
  // Changing the source after the copy must not reach the tensor, so element 0 still reads 7
  // below.
  ids[0] = 99;
  auto data = value->mutable_data();
  ASSERT_TRUE(data);
  EXPECT_NE(*data, static_cast<void*>(ids.data()));
  EXPECT_EQ(static_cast<const std::int64_t*>(*data)[0], 7);
  EXPECT_EQ(value->info()->type, ElementType::Int64);

  // The tensor points at bytes the value stores, so a move must carry that buffer along without
  // relocating it; element 1 still reads -2.
  Value moved = std::move(value).value();
  EXPECT_EQ(static_cast<const std::int64_t*>(*moved.mutable_data())[1], -2);
}

// A 32-bit integer is as wide as a float, so comparing sizes alone would let these elements
// through as meaningless floats. The element type has to be compared.
TEST(OrtValue, FloatsOfAnotherElementTypeAreRefused) {
  std::vector<std::int32_t> numbers{1, 2};
  const std::int64_t shape[] = {2};
  auto value = Value::tensor_copy<std::int32_t>(numbers, shape);
  ASSERT_TRUE(value);
  auto floats = value->to_floats();
  ASSERT_FALSE(floats);
  EXPECT_EQ(floats.error().message, "expected a tensor of 32-bit floats, got 32-bit integer");
}

TEST(OrtEnvironment, IsSharedByEveryCaller) {
  auto first = Environment::shared();
  ASSERT_TRUE(first) << first.error().message;
  auto second = Environment::shared();
  ASSERT_TRUE(second);
  // Compares the pointers, so both calls must give the very same environment object.
  EXPECT_EQ(*first, *second);
  EXPECT_NE((*first)->get(), nullptr);
}

TEST(OrtSessionOptions, AcceptTheRecognisersSettings) {
  auto options = SessionOptions::create();
  ASSERT_TRUE(options) << options.error().message;
  EXPECT_TRUE(options->set_intra_op_threads(2));
  EXPECT_TRUE(options->set_inter_op_threads(1));
  // The policy may be refused by a runtime without device discovery; callers ignore that.
  (void)options->set_ep_selection_policy(DevicePolicy::MaxEfficiency);
}

TEST(OrtSession, MissingFileIsARuntimeError) {
  auto env = Environment::shared();
  ASSERT_TRUE(env);
  auto options = SessionOptions::create();
  ASSERT_TRUE(options);
  auto session = Session::open(**env, "/nonexistent/model.onnx", *options);
  ASSERT_FALSE(session);
  // The wording is the runtime's, so the test asks only that there is some.
  EXPECT_FALSE(session.error().message.empty());
}

// Loads the model the tests below run: y is x doubled, and shape is the shape of x as 64-bit
// integers. The options are destroyed when this returns, and the session goes on without them.
Session open_scale_model() {
  auto env = Environment::shared();
  EXPECT_TRUE(env);
  auto options = SessionOptions::create();
  EXPECT_TRUE(options);
  auto session =
      Session::open(**env, std::string(VELLORA_TEST_MODELS) + "/ort/scale.onnx", *options);
  EXPECT_TRUE(session) << session.error().message;
  return std::move(session).value();
}

TEST(OrtSession, ReadsNamesAndRunsByName) {
  Session session = open_scale_model();
  EXPECT_EQ(session.input_names(), (std::vector<std::string>{"x"}));
  EXPECT_EQ(session.output_names(), (std::vector<std::string>{"y", "shape"}));

  std::vector<float> x{1.5f, -2.0f, 0.25f};
  const std::int64_t shape[] = {1, 3};
  auto input = Value::tensor_copy<float>(x, shape);
  ASSERT_TRUE(input);
  // &*input is the address of the Value inside the Result, which stays alive through the run.
  auto out = session.run({{"x", &*input}});
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->size(), 2u);

  const Value* y = out->find("y");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->to_floats().value(), (std::vector<float>{3.0f, -4.0f, 0.5f}));
  EXPECT_EQ(y->info()->shape, (std::vector<std::int64_t>{1, 3}));

  const Value* dims = out->find("shape");
  ASSERT_NE(dims, nullptr);
  auto info = dims->info();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type, ElementType::Int64);
  // The shape output holds {1, 3}, so index 1 reads 3.
  EXPECT_EQ(static_cast<const std::int64_t*>(*dims->mutable_data())[1], 3);
  EXPECT_FALSE(dims->to_floats());

  // A name the model lacks gives null, not an error.
  EXPECT_EQ(out->find("logits"), nullptr);
}

TEST(OrtSession, RunsSelectedOutputs) {
  Session session = open_scale_model();
  std::array<float, 2> x{1.0f, 2.0f};
  const std::int64_t shape[] = {1, 2};
  auto input = Value::tensor_over<float>(x, shape);
  ASSERT_TRUE(input);
  const NamedInput inputs[] = {{"x", &*input}};
  const char* const names[] = {"y"};
  // Passing output names picks the overload that returns plain values in the order asked for. Here
  // that is y alone, 2 * {1, 2} = {2, 4}.
  auto out = session.run(inputs, names);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(out->size(), 1u);
  EXPECT_EQ((*out)[0].to_floats().value(), (std::vector<float>{2.0f, 4.0f}));
}

TEST(OrtSession, RunFailuresCarryTheRuntimesText) {
  Session session = open_scale_model();
  std::vector<std::int64_t> wrong{1, 2};
  const std::int64_t shape[] = {1, 2};
  auto input = Value::tensor_copy<std::int64_t>(wrong, shape);
  ASSERT_TRUE(input);
  // Making the 64-bit integer tensor succeeds; the mismatch with the model's float input comes out
  // when it is run.
  auto out = session.run({{"x", &*input}});
  ASSERT_FALSE(out);
  EXPECT_FALSE(out.error().message.empty());

  auto unnamed = session.run({{"nope", &*input}});
  ASSERT_FALSE(unnamed);
}

}  // namespace
}  // namespace vellora::ort
