/*
 * Writes through real spdlog loggers into a temporary folder and reads the files back, checking
 * the form of a line and how the log is rotated.
 */
#include "app/log_outputs.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "temp_dir.h"

namespace vellora::app {
namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LogOutputs, LinesCarryUtcDateTimeTargetAndLevel) {
  testing::TempDir dir;
  auto file = make_log_file_output(dir.path() / "logs");
  spdlog::logger logger("vellora_desktop::voice", file);
  logger.info("listening");
  logger.warn("update check: {}", "offline");
  // Lines may still sit in a buffer; without the flush the file could be read too early.
  logger.flush();

  const std::string text = read_all(dir.path() / "logs" / "Vellora.log");
  std::regex line(
      R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[vellora_desktop::voice\]\[INFO\] listening\n)"
      R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[vellora_desktop::voice\]\[WARN\] update check: offline\n)");
  // regex_match has to cover the whole text, so the file holds exactly these two lines.
  EXPECT_TRUE(std::regex_match(text, line)) << text;

  // The time is UTC.
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char day[16];
  std::strftime(day, sizeof day, "[%Y-%m-%d]", &utc);
  // "[YYYY-MM-DD]" is 12 characters long, which is the part compared.
  EXPECT_EQ(text.substr(0, 12), day);
}

TEST(LogOutputs, FileIsRotatedAtItsLimitKeepingOneOlderFile) {
  testing::TempDir dir;
  auto file = make_log_file_output(dir.path());
  spdlog::logger logger("vellora_desktop", file);
  const std::string filler(200, 'x');
  // Each line is over 200 characters, so more than 120,000 bytes are written in total.
  for (int i = 0; i < 600; ++i) logger.info("{} {}", i, filler);
  logger.flush();

  EXPECT_LE(std::filesystem::file_size(dir.path() / "Vellora.log"), kLogFileLimit);
  // file_size throws for a missing file, so this also proves that a rotation took place.
  EXPECT_LE(std::filesystem::file_size(dir.path() / "Vellora.1.log"), kLogFileLimit);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Vellora.2.log"));
  // The newest line must be in the current file, not in the rotated one.
  EXPECT_NE(read_all(dir.path() / "Vellora.log").find("599 x"), std::string::npos);
}

}  // namespace
}  // namespace vellora::app
