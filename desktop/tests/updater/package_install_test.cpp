/*
 * Installs packages built in memory over a small installed application in a temporary folder, then
 * looks at what is on disk. Successful installs must replace the whole folder and leave nothing
 * beside it; refused ones must leave the old version and its surroundings as they were. The
 * unpacking folder is made beside the application folder, so the tests compare the names in the
 * parent folder too. The size limit of extract_package and the exchange done by swap_folders are
 * tested directly, without an install.
 */
#include "updater/package_install.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "updater/updater.h"
#include "updater_test_support.h"

namespace vellora::updater {
namespace {

namespace fs = std::filesystem;

using Kind = testing::PackageEntry::Kind;
using testing::PackageEntry;
using testing::TempDir;

// Lists the direct children only, names starting with a dot included, so a leftover staging folder
// shows up. The set makes the comparison independent of the order in which the folder is read. A
// folder that doesn't exist makes the iterator throw.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

class PackageInstall : public ::testing::Test {
 protected:
  // The layout is dir_/apps/vellora/bin/vellora. The extra level "apps" gives the application a
  // parent folder whose whole content the tests know, with another known level above it.
  void SetUp() override {
    holder_ = dir_.path() / "apps";
    bundle_ = holder_ / "vellora";
    executable_ = testing::install_bundle(bundle_, "old version");
  }

  // The installed folder is untouched and nothing else is left anywhere.
  void expect_untouched() {
    EXPECT_EQ(testing::read_file(executable_), "old version");
    EXPECT_EQ(names_in(dir_.path()), std::set<std::string>{"apps"});
    // An entry such as ../escape, unpacked in a folder inside holder_, would land here and add a
    // name.
    EXPECT_EQ(names_in(holder_), std::set<std::string>{"vellora"});
    // The set is in parentheses because the preprocessor would take the comma inside the braces as
    // a separator of macro arguments.
    EXPECT_EQ(names_in(bundle_), (std::set<std::string>{"bin", "lib"}));
  }

  TempDir dir_;
  fs::path holder_;
  fs::path bundle_;
  fs::path executable_;
};

TEST_F(PackageInstall, ReplacesTheApplicationFolder) {
  auto installed =
      install_package(testing::make_bundle_package("new version"), bundle_, executable_);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(testing::read_file(executable_), "new version");
  // The mask leaves only the owner's execute bit, so the other permission bits may differ without
  // failing the test.
  EXPECT_EQ(fs::status(executable_).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // read_symlink gives the link's own text without following it, which shows that the link was
  // unpacked as a link and not as a copy of its target.
  EXPECT_EQ(fs::read_symlink(bundle_ / "lib" / "libonnxruntime.so"), "libonnxruntime.so.1");
  EXPECT_TRUE(fs::is_directory(bundle_ / "resources" / "models" / "eng1"));
  // The old version and the unpacking folder are gone.
  EXPECT_EQ(names_in(holder_), std::set<std::string>{"vellora"});
}

// A kill during an install leaves its staging folder behind; the next install
// removes it, but neither the folder of an install still running in another
// process nor a link that only looks like one.
TEST_F(PackageInstall, RemovesTheStagingFoldersOfInstallsThatEnded) {
  // Gives the pid of a process that has really ended. The wait is needed: until then the ended
  // child remains as a zombie and its pid still counts as existing.
  const pid_t ended = ::fork();
  // _exit leaves without running the exit handlers or flushing the output buffers copied from the
  // test program.
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  // Builds a staging folder's name from a pid and a tail: pid 4711 and "a1B2c3" give
  // .vellora-update-4711-a1B2c3.
  const auto staging = [&](pid_t pid, std::string_view tail) {
    return holder_ / (".vellora-update-" + std::to_string(pid) + "-" + std::string(tail));
  };
  const fs::path abandoned = staging(ended, "a1B2c3");
  testing::install_bundle(abandoned / "vellora", "half unpacked");
  // The parent process is alive while the test runs and is not the installing process, so it
  // stands for another install in progress.
  const fs::path running = staging(::getppid(), "x9Y8z7");
  fs::create_directory(running);
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere / "inside");
  // The name carries the ended pid, so nothing but being a link keeps this entry from removal.
  const fs::path link = staging(ended, "l1N2k3");
  fs::create_directory_symlink(elsewhere, link);

  auto installed = install_package(testing::make_bundle_package("new"), bundle_, executable_);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(names_in(holder_), (std::set<std::string>{"vellora", running.filename().string(),
                                                      link.filename().string()}));
  // Had the clean-up followed the link, the content of the folder it points to would be gone.
  EXPECT_TRUE(fs::is_directory(elsewhere / "inside"));
}

TEST_F(PackageInstall, AcceptsLinksThatStayInside) {
  // A symbolic link is resolved from its own folder: ../bin/vellora-real in vellora/lib gives
  // vellora/bin/vellora-real. A hard link names its target by the path within the archive, so that
  // file has to come earlier. "vellora/here" resolves to the application folder itself, which
  // still counts as inside.
  auto package = testing::make_package({
      {Kind::Folder, "./vellora/"},
      {Kind::File, "vellora/bin/vellora-real", "new version", 0755},
      {Kind::Hardlink, "vellora/bin/vellora", "vellora/bin/vellora-real"},
      {Kind::Symlink, "vellora/lib/tool", "../bin/vellora-real"},
      {Kind::Symlink, "vellora/here", "."},
  });
  auto installed = install_package(package, bundle_, executable_);
  ASSERT_TRUE(installed) << installed.error().text();
  EXPECT_EQ(testing::read_file(executable_), "new version");
  EXPECT_EQ(testing::read_file(bundle_ / "lib" / "tool"), "new version");
}

TEST_F(PackageInstall, RefusesUnsafeOrIncompletePackages) {
  const std::string exe = "vellora/bin/vellora";
  struct Case {
    const char* name;
    std::vector<uint8_t> package;
    // The text after the common prefix, or nullptr when the wording is left open and only the
    // refusal counts.
    const char* error;
  };
  // Links must be judged by where they really lead. With c pointing to ".", the text "c/.." seems
  // to end at vellora, but following c first and then ".." ends above it. The hard link case turns
  // on depth: ../../elsewhere is inside when read from vellora/d/e, yet the same link placed at
  // vellora/h climbs out. Packages with an unsafe entry mostly hold a valid executable too, so
  // that the unsafe entry is the reason for the refusal.
  const std::vector<Case> cases = {
      {"absolute path", testing::make_package({{Kind::File, "/tmp/vellora-escape", "x"}}),
       "an entry has an unsafe path: /tmp/vellora-escape"},
      {"dot-dot inside",
       testing::make_package({{Kind::Folder, "vellora/"},
                              {Kind::File, exe, "x"},
                              {Kind::File, "vellora/../../escape", "x"}}),
       "an entry has an unsafe path: vellora/../../escape"},
      {"dot-dot first", testing::make_package({{Kind::File, "../escape", "x"}}),
       "an entry has an unsafe path: ../escape"},
      {"link climbing out",
       testing::make_package({{Kind::Folder, "vellora/"},
                              {Kind::File, exe, "x"},
                              {Kind::Symlink, "vellora/lib/out", "../../x"}}),
       "a link leaves the application folder: vellora/lib/out"},
      {"absolute link",
       testing::make_package({{Kind::Folder, "vellora/"},
                              {Kind::File, exe, "x"},
                              {Kind::Symlink, "vellora/etc", "/etc"}}),
       "a link leaves the application folder: vellora/etc"},
      {"link climbing through a link",
       testing::make_package({{Kind::Folder, "vellora/"},
                              {Kind::File, exe, "x"},
                              {Kind::Symlink, "vellora/c", "."},
                              {Kind::Symlink, "vellora/a", "c/.."}}),
       "a link leaves the application folder: vellora/a"},
      {"dangling link climbing through a link ",
       testing::make_package({{Kind::Folder, "vellora/"},
                              {Kind::File, exe, "x"},
                              {Kind::Symlink, "vellora/c", "."},
                              {Kind::Symlink, "vellora/a", "c/../elsewhere"}}),
       "a link leaves the application folder: vellora/a"},
      {"hard link to a deeper link",
       testing::make_package({{Kind::Folder, "vellora/"},
                              {Kind::File, exe, "x"},
                              {Kind::Symlink, "vellora/d/e/s", "../../elsewhere"},
                              {Kind::Hardlink, "vellora/h", "vellora/d/e/s"}}),
       "a link leaves the application folder: vellora/h"},
      {"file behind a link",
       testing::make_package({{Kind::Folder, "vellora/"},
                              {Kind::File, exe, "x"},
                              {Kind::Symlink, "vellora/l", "bin"},
                              {Kind::File, "vellora/l/other", "x"}}),
       "an entry lies behind a link: vellora/l/other"},
      {"hard link out",
       testing::make_package({{Kind::Folder, "vellora/"}, {Kind::Hardlink, exe, "/etc/passwd"}}),
       "a link leaves the application folder: vellora/bin/vellora"},
      {"fifo", testing::make_package({{Kind::Folder, "vellora/"}, {Kind::Fifo, "vellora/pipe"}}),
       "an entry is neither a file, a folder nor a link: vellora/pipe"},
      {"two folders",
       testing::make_package(
           {{Kind::Folder, "vellora/"}, {Kind::File, exe, "x"}, {Kind::File, "other/file", "x"}}),
       "the package holds more than the application folder"},
      {"top is a file", testing::make_package({{Kind::File, "vellora", "x"}}),
       "the package's top entry is not a folder"},
      {"no executable",
       testing::make_package({{Kind::Folder, "vellora/"}, {Kind::File, "vellora/lib/x", "x"}}),
       "it holds no bin/vellora"},
      {"executable that cannot run",
       testing::make_package({{Kind::Folder, "vellora/"}, {Kind::File, exe, "x", 0644}}),
       "bin/vellora is not executable"},
      {"empty archive", testing::make_package({}), "the package is empty"},
      {"not an archive", testing::to_bytes("not a tar.gz at all, just text"), nullptr},
      {"cut short",
       [] {
         auto bytes = testing::make_bundle_package("new version");
         bytes.resize(40);  // inside the first entry's header
         return bytes;
       }(),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto installed = install_package(c.package, bundle_, executable_);
    // Stops the whole test at the first accepted package, since the cases share one installed
    // folder and an install would have replaced it.
    ASSERT_FALSE(installed);
    if (c.error) {
      EXPECT_EQ(installed.error().text(),
                std::string("the update package is unusable: ") + c.error);
    }
    // Checked after each package, so a leftover is reported under the case that caused it.
    expect_untouched();
  }
}

TEST(ExtractPackage, StopsWhenTheContentPassesTheLimit) {
  // The files add up to 3000 + 2000 = 5000 bytes. A limit of 5000 is still met exactly, 4999 is
  // passed only with the second file, and 2999 already with the first.
  const auto package = testing::make_package({{Kind::Folder, "vellora/"},
                                              {Kind::File, "vellora/a", std::string(3000, 'a')},
                                              {Kind::File, "vellora/b", std::string(2000, 'b')}});
  struct Case {
    uint64_t limit;
    bool fits;
  };
  for (const Case& c : {Case{5000, true}, Case{4999, false}, Case{2999, false}}) {
    // A new folder for each limit keeps the files of one unpacking out of the next.
    TempDir into;
    auto folder = extract_package(package, into.path(), c.limit);
    EXPECT_EQ(folder.has_value(), c.fits) << c.limit;
    if (!c.fits) {
      EXPECT_EQ(folder.error().text(), "the update package is unusable: it unpacks to more than " +
                                           std::to_string(c.limit) + " bytes");
    }
  }
  // 1 shifted left by 30 is 1073741824 bytes, or 1 GiB.
  EXPECT_EQ(kMaxUnpackedBytes, uint64_t{1} << 30);
}

TEST_F(PackageInstall, FailsWhenTheFolderBesideCannotBeWritten) {
  // A holder that cannot take the unpacking folder: the bundle path names a
  // folder under a regular file.
  testing::write_file(dir_.path() / "file", "");
  // Creating anything below a regular file fails with ENOTDIR, and the system's text for that
  // error ends the expected message.
  auto installed =
      install_package(testing::make_bundle_package("new"), dir_.path() / "file" / "vellora",
                      dir_.path() / "file" / "vellora" / "bin" / "vellora");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text(),
            "couldn't create a folder beside the application: Not a directory");
}

// The marks show that the contents changed places under unchanged names. The failed second call
// must leave "a" as the first one made it, still holding the mark "b".
TEST(SwapFolders, ExchangesTheTwoFolders) {
  TempDir dir;
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  testing::write_file(dir.path() / "a" / "mark", "a");
  testing::write_file(dir.path() / "b" / "mark", "b");
  ASSERT_TRUE(swap_folders(dir.path() / "a", dir.path() / "b"));
  EXPECT_EQ(testing::read_file(dir.path() / "a" / "mark"), "b");
  EXPECT_EQ(testing::read_file(dir.path() / "b" / "mark"), "a");
  auto missing = swap_folders(dir.path() / "a", dir.path() / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(testing::read_file(dir.path() / "a" / "mark"), "b");
}

}  // namespace
}  // namespace vellora::updater
