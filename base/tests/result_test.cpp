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
  Result<void> failed = fail(AppError::nothing_to_import());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), AppError::Kind::NothingToImport);
}

}  // namespace
}  // namespace vellora
