/*
 * Runs the whole-file readers against real files, folders and a pipe in a temporary folder that
 * each test gets fresh and loses afterwards. A result has two layers: the outer one tells success
 * from an error code, the inner one tells a file's bytes from no file at all. The tests therefore
 * check the outer layer before they look at the value or the error.
 */
#include "platform/files/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace vellora::files {
namespace {

namespace fs = std::filesystem;

class WholeFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vellora-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    fs::path path = folder_ / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a test reads it. Opening truncates, which lets the cases reuse one name.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path folder_;
};

TEST_F(WholeFile, ReadsRegularFilesUpToTheLimit) {
  struct Case {
    std::string bytes;
    size_t limit;
    bool fits;
  };
  // The limit is inclusive: 100000 bytes pass a limit of 100000, 100001 do not.
  const Case cases[] = {
      {"", kNoLimit, true},
      {"", 0, true},
      {std::string("a\0b", 3), kNoLimit, true},
      {std::string(100000, 'x'), kNoLimit, true},
      {std::string(100000, 'x'), 100000, true},
      {std::string(100001, 'x'), 100000, false},
      {"x", 0, false},
  };
  for (const Case& c : cases) {
    fs::path path = write("f", c.bytes);
    auto read = read_whole_file(path, c.limit);
    if (c.fits) {
      ASSERT_TRUE(read) << c.bytes.size() << ": " << read.error().message();
      EXPECT_EQ(read->value(), c.bytes);
    } else {
      ASSERT_FALSE(read) << c.bytes.size();
      EXPECT_EQ(read.error(), std::errc::file_too_large);
    }
  }
}

TEST_F(WholeFile, MissingIsNoneAndWhatIsNoFileIsRefused) {
  auto missing = read_whole_file(folder_ / "missing");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  fs::create_directory(folder_ / "folder");
  ASSERT_EQ(::mkfifo((folder_ / "pipe").c_str(), 0600), 0);
  // The length 19 keeps the NUL and the suffix in the last path; as a C string it would end after
  // 13 characters and name another file.
  const std::pair<fs::path, std::errc> refused[] = {
      {folder_ / "folder", std::errc::is_a_directory},
      {folder_ / "pipe", std::errc::invalid_argument},  // without waiting for a writer
      {"/dev/zero", std::errc::invalid_argument},       // would never end
      {fs::path(std::string("/etc/hostname\0.json", 19)), std::errc::invalid_argument},
  };
  for (const auto& [path, error] : refused) {
    auto read = read_whole_file(path);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error(), error) << path;
  }
}

TEST_F(WholeFile, ReadsANameInAnOpenFolder) {
  write("a.json", "{}");
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  // Both reads share the descriptor, and it is closed before the assertions because a failing
  // ASSERT returns at once.
  auto read = read_whole_file_at(dir, "a.json", 2);
  auto too_large = read_whole_file_at(dir, "a.json", 1);
  ::close(dir);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->value(), "{}");
  EXPECT_FALSE(too_large);
}

}  // namespace
}  // namespace vellora::files
