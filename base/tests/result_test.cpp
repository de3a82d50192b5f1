/*
 * Exercises Result as a value carrier and TRY as the early return between functions. Small digit
 * parsers call each other through TRY, so an error made in parse_digit has to cross Results of
 * different value types unchanged before the last test compares it.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/app_error.h"

namespace vellora {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return AppError::invalid(std::string("not a digit: ") + c);
  return c - '0';
}

TEST(ResultTest, CarriesValueOrError) {
  auto ok = parse_digit('7');
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad);
  EXPECT_EQ(fmt_app_error(bad.error()), "not a digit: x");
  EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(ResultTest, MovesOnlyValuesAndVoid) {
  Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
  auto taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);

  Result<void> done;
  EXPECT_TRUE(done);
  // fail gives a Failure<AppError>, which converts through the constrained constructor.
  Result<void> failed = fail(AppError::nothing_to_import());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppError::Kind::NothingToImport);
}

// Two digits as a number; the first failure ends it.
Result<int> parse_two_digits(std::string_view text) {
  // The text must hold at least two characters. A failure here returns at once, so "x2" reports x
  // and text[1] is not read.
  const int tens = TRY(parse_digit(text[0]));
  const int ones = TRY(parse_digit(text[1]));
  return tens * 10 + ones;
}

Result<void> check_digit(char c) {
  // The digit is dropped; only the error moves from Result<int> into Result<void>.
  TRY(parse_digit(c));
  return {};
}

Result<std::unique_ptr<int>> boxed_digit(char c) {
  auto digit = TRY(parse_digit(c));
  return std::make_unique<int>(digit);
}

Result<int> unboxed_digit(char c) {
  // TRY moves the value out, so it works for a type that cannot be copied.
  std::unique_ptr<int> box = TRY(boxed_digit(c));
  TRY(check_digit(c));
  return *box;
}

TEST(ResultTest, TryPassesTheFirstErrorOnOrGivesTheValue) {
  EXPECT_EQ(*parse_two_digits("42"), 42);
  EXPECT_EQ(parse_two_digits("x2").error(), AppError::invalid("not a digit: x"));
  EXPECT_EQ(parse_two_digits("4y").error(), AppError::invalid("not a digit: y"));
  EXPECT_TRUE(check_digit('1'));
  EXPECT_FALSE(check_digit('a'));
  EXPECT_EQ(*unboxed_digit('5'), 5);
  EXPECT_EQ(unboxed_digit('z').error(), AppError::invalid("not a digit: z"));
}

}  // namespace
}  // namespace vellora
