/*
 * Checks the exact text the writer gives for floats, strings and whole trees, and uses parse to
 * confirm that printed floats keep their value. Expected texts are literal, so a change in
 * spelling, member order or indentation fails here.
 */
#include "platform/json/writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/reader.h"

namespace vellora::json {
namespace {

TEST(WriterTest, ShortestFloats) {
  struct Case {
    float value;
    const char* text;
  };
  // The text is the shortest that still identifies the float: 0.1f is really about 0.10000000149
  // but prints as 0.1. Whole values get .0, and the exponent form starts at 1e13 and below 1e-6.
  const Case cases[] = {
      {25.0f, "25.0"},
      {1.5f, "1.5"},
      {0.15f, "0.15"},
      {45.0f, "45.0"},
      {0.1f, "0.1"},
      {0.7f, "0.7"},
      {-2.0f, "-2.0"},
      {1e20f, "1e20"},
      {1e-7f, "1e-7"},
      {0.0f, "0.0"},
      {2.2f, "2.2"},
      {16.0f, "16.0"},
      {123456.5f, "123456.5"},
      {0.0001f, "0.0001"},
      {1e-6f, "0.000001"},
      {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {-0.0f, "-0.0"},
      {3.4028235e38f, "3.4028235e38"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_f32(c.value), c.text);
  EXPECT_EQ(format_f64(0.1), "0.1");
  EXPECT_EQ(format_f64(1.0 / 3.0), "0.3333333333333333");
  EXPECT_EQ(format_f64(1e15), "1000000000000000.0");
  // Doubles switch to the exponent form later than floats, at 1e16 instead of 1e13.
  EXPECT_EQ(format_f64(1e16), "1e16");
  EXPECT_EQ(format_f64(123.0), "123.0");
  // JSON has no spelling for NaN or infinity, so both are written as null.
  EXPECT_EQ(format_f32(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(format_f64(-std::numeric_limits<double>::infinity()), "null");
}

TEST(WriterTest, FloatsReadBackToTheSameValue) {
  // Each step multiplies by 1.37 and moves one float further up, giving about forty values with
  // varied digits.
  for (float f = 0.001f; f < 200.0f; f = std::nextafter(f * 1.37f, 1000.0f)) {
    auto v = parse(format_f32(f));
    ASSERT_TRUE(v);
    // The text is shortest for a float, so the parsed double may differ from f slightly; narrowing
    // it rounds back to f.
    EXPECT_EQ(static_cast<float>(v->as_number().to_double()), f);
  }
}

TEST(WriterTest, StringEscapes) {
  EXPECT_EQ(quote("a\"b\\c"), R"("a\"b\\c")");
  EXPECT_EQ(quote("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  // The explicit length is needed because the first byte is zero, which would otherwise end the
  // literal.
  EXPECT_EQ(quote(std::string("\x00\x01\x1f", 3)), R"("\u0000\u0001\u001f")");
  EXPECT_EQ(quote("/\x7f\xC3\xA9\xE2\x82\xAC"), "\"/\x7f\xC3\xA9\xE2\x82\xAC\"");
}

TEST(WriterTest, PrettyAndCompactForms) {
  Value record(Object{{"id", Value("x")},
                      {"n", Value(-5)},
                      {"f", Value(1.5f)},
                      {"list", Value(Array{Value(1), Value(Object{})})},
                      {"empty", Value(Array{})},
                      {"flag", Value(true)}});
  EXPECT_EQ(to_compact(record),
            R"({"id":"x","n":-5,"f":1.5,"list":[1,{}],"empty":[],"flag":true})");
  // Each depth adds two spaces, empty containers stay on one line, and no newline follows the last
  // brace.
  EXPECT_EQ(
      to_pretty(record),
      "{\n  \"id\": \"x\",\n  \"n\": -5,\n  \"f\": 1.5,\n  \"list\": [\n    1,\n    {}\n  ],\n"
      "  \"empty\": [],\n  \"flag\": true\n}");
  EXPECT_EQ(to_pretty(Value(nullptr)), "null");
}

}  // namespace
}  // namespace vellora::json
