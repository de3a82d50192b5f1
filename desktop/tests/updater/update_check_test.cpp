/*
 * Runs whole update checks against a local server: the manifest is fetched, its version compared,
 * the package downloaded and verified, and the result kept until a restart. Each outcome is read
 * from several places: log records, messages to the user, events sent and update_ready().
 * Background checks log but show no message, while interactive ones also tell the user. The first
 * tests cover the good paths and two checks at once; a table then drives each failure through both
 * kinds of check.
 */
#include "updater/update_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "update_flow_fixture.h"
#include "updater/update_install.h"
#include "updater/updater.h"

namespace vellora::updater {
namespace {

using testing::UpdateFlow;

// The name and the JSON payload of the one event that announces a newly kept update.
const std::pair<std::string, std::string> kChangedUpdate = {"changed", "[\"update\"]"};

TEST_F(UpdateFlow, NoNewerVersionIsSilentInTheBackground) {
  // None of these ranks above 0.1.2: two differ from it only in prefix or build text, and
  // 0.1.2-rc.1 is a prerelease of it. A comparison of plain strings would get some of them wrong.
  for (const char* version :
       {"0.1.2", "v0.1.2", "0.1.2+build.5", "0.1.1", "v0.0.9", "0.1.2-rc.1"}) {
    SCOPED_TRACE(version);
    publish(version, testing::make_bundle_package("new"));
    check_for_updates(host_, false);
    EXPECT_TRUE(updater_records().empty());
    EXPECT_TRUE(host_.messages().empty());
    EXPECT_TRUE(host_.sink.events().empty());
    EXPECT_EQ(update_ready(), std::nullopt);
  }
  // Nothing was downloaded.
  for (const std::string& path : server_->requests()) EXPECT_EQ(path, "/latest.json");
}

TEST(SignedVersion, IsTheVersionFieldOfTheTrustedComment) {
  struct Case {
    std::string comment;
    std::optional<std::string_view> version;
  };
  // Fields are separated by tabs, and the name must stand at the start of a field in small
  // letters. "version:" with nothing after it gives an empty version, which is not the same as
  // having no such field. In "file:version:0.2.0" the word belongs to the value of "file".
  const Case cases[] = {
      {"timestamp:1767000000\tfile:vellora.tar.gz\tversion:0.2.0", "0.2.0"},
      {"version:v1.0.0-beta.1\tfile:x", "v1.0.0-beta.1"},
      {"version:", ""},
      {"timestamp:1767000000\tfile:vellora.tar.gz", std::nullopt},
      {"timestamp:1767000000 file:vellora.tar.gz version:0.2.0", std::nullopt},  // no tabs
      {"file:version:0.2.0", std::nullopt},
      {"Version:0.2.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(signed_version(c.comment), c.version) << c.comment;
}

TEST_F(UpdateFlow, ASignedVersionMatchesTheManifestsAsAVersion) {
  auto package = testing::make_bundle_package("new");
  // The signature says 0.2.0 and the manifest v0.2.0. They are equal as versions though not as
  // texts, so the update must be accepted.
  publish("v0.2.0", package, sign(key_, package, dir_.path(), "0.2.0"));
  check_for_updates(host_, false);
  EXPECT_EQ(update_ready(), "v0.2.0");
}

TEST_F(UpdateFlow, NoNewerVersionTellsTheInteractiveUser) {
  publish("0.1.2", testing::make_bundle_package("new"));
  check_for_updates(host_, true);
  // A check without a newer version isn't a failure, so the user gets an answer but the log stays
  // empty.
  EXPECT_EQ(host_.messages(), std::vector<std::string>{"Vellora is up to date."});
  EXPECT_TRUE(updater_records().empty());
}

TEST_F(UpdateFlow, BackgroundCheckDownloadsAndKeepsTheUpdate) {
  publish("v0.2.0", testing::make_bundle_package("new"));
  check_for_updates(host_, false);

  const std::vector<log::Record> logged = {
      {spdlog::level::info, "vellora_desktop::updater", "update v0.2.0 downloaded"}};
  EXPECT_EQ(updater_records(), logged);
  EXPECT_TRUE(host_.messages().empty());
  EXPECT_EQ(host_.sink.events(), std::vector{kChangedUpdate});
  EXPECT_EQ(update_ready(), "v0.2.0");  // as the manifest writes it
  // The order matters: the manifest first, then the one package it names.
  EXPECT_EQ(server_->requests(), (std::vector<std::string>{"/latest.json", "/vellora.tar.gz"}));

  // A later check, of either kind, finds it waiting and asks nobody.
  check_for_updates(host_, false);
  check_for_updates(host_, true);
  // Three checks have run by now, yet there is one message, because only the last was interactive.
  EXPECT_EQ(host_.messages(),
            std::vector<std::string>{"Vellora v0.2.0 is ready. Restart to update."});
  // Still the two requests of the first check: a waiting update is reported without asking the
  // server again.
  EXPECT_EQ(server_->requests().size(), 2u);
  EXPECT_EQ(updater_records(), logged);
  EXPECT_EQ(host_.sink.events().size(), 1u);
}

TEST_F(UpdateFlow, InteractiveCheckDownloadsAndSaysSo) {
  // A prerelease counts as newer here because the patch number 3 is above 2, and that is compared
  // before the prerelease part.
  publish("0.1.3-beta.1", testing::make_bundle_package("new"));
  check_for_updates(host_, true);
  EXPECT_EQ(host_.messages(),
            std::vector<std::string>{"Vellora 0.1.3-beta.1 is ready. Restart to update."});
  EXPECT_EQ(host_.sink.events(), std::vector{kChangedUpdate});
  EXPECT_EQ(update_ready(), "0.1.3-beta.1");
}

TEST_F(UpdateFlow, FollowsRedirectsThatStayOnHttps) {
  publish("0.2.0", testing::make_bundle_package("new"), "",
          server_->url("/to-https/vellora.tar.gz"));
  // The manifest and the package are both reached through a redirect, so each costs two requests
  // and the server sees four.
  host_.config.endpoint = server_->url("/to-https/latest.json");
  check_for_updates(host_, false);
  EXPECT_EQ(update_ready(), "0.2.0");
  EXPECT_EQ(server_->requests(),
            (std::vector<std::string>{"/to-https/latest.json", "/latest.json",
                                      "/to-https/vellora.tar.gz", "/vellora.tar.gz"}));
}

TEST_F(UpdateFlow, ChecksAtTheSameTimeMeetOnlyInTheSlot) {
  publish("0.2.0", testing::make_bundle_package("new"));
  // Both threads use the fixture's host by reference, so they must be joined before anything is
  // read from it or the test ends.
  std::thread background([&] { check_for_updates(host_, false); });
  std::thread interactive([&] { check_for_updates(host_, true); });
  background.join();
  interactive.join();

  EXPECT_EQ(update_ready(), "0.2.0");
  // Exactly one message whichever check finishes first, since the background one stays silent.
  EXPECT_EQ(host_.messages(),
            std::vector<std::string>{"Vellora 0.2.0 is ready. Restart to update."});
  // Each check that downloaded logged it and sent one notice; a check that
  // came second may have found the update waiting instead.
  size_t downloads = updater_records().size();
  EXPECT_GE(downloads, 1u);
  EXPECT_LE(downloads, 2u);
  // With parentheses this builds a vector of that many copies, so the number of events must equal
  // the number of downloads.
  EXPECT_EQ(host_.sink.events(), std::vector(downloads, kChangedUpdate));
}

TEST_F(UpdateFlow, MenuTaskRunsAnInteractiveCheck) {
  publish("0.1.2", testing::make_bundle_package("new"));
  // The task takes a shared host, so this test makes its own instead of passing the fixture's
  // member.
  auto host = std::make_shared<testing::FakeHost>();
  // Copies the settings that lead to the fixture's server, or the check would not find the
  // published manifest.
  host->config = host_.config;
  poll_menu_update_check(host);
  EXPECT_EQ(host->messages(), std::vector<std::string>{"Vellora is up to date."});
}

// A check or a download that fails: one warning, the dialog only when
// interactive, nothing kept.
struct FailureCase {
  std::string name;
  // Called just before the check to publish a manifest or change the host's settings. It reaches
  // into the fixture, so the members used there must be public.
  std::function<void(UpdateFlow&, testing::FakeHost&)> arrange;
  std::string logged;  // prefix of the warning
  // True when the failure comes after the manifest was accepted. It selects which of the two
  // dialog sentences is expected.
  bool download = false;
  // Needed where the prefix must stop early: the address in the message holds a port that varies
  // between runs, and the actual reason comes after it.
  std::string contains = "";  // further text the warning holds
};

// GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
  *out << c.name;
}

// UpdateFlow is already a test fixture, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class UpdateFailure : public UpdateFlow, public ::testing::WithParamInterface<FailureCase> {};

std::vector<uint8_t> good_package() {
  return testing::make_bundle_package("new");
}

// The table is built at program start, but the arrange functions run only inside a test, when the
// server and the keys exist. Each spoils one thing and leaves the rest usable, so that the check
// gets as far as the step meant to fail.
const FailureCase kFailures[] = {
    {"Unreachable",
     [](UpdateFlow&, testing::FakeHost& host) {
       host.config.endpoint =
           "https://127.0.0.1:" + std::to_string(testing::unused_port()) + "/latest.json";
     },
     "update check: couldn't fetch https://127.0.0.1:", false, "Couldn't connect to server"},
    {"UntrustedCertificate",
     [](UpdateFlow& flow, testing::FakeHost& host) {
       flow.publish("0.2.0", good_package());
       host.config.ca_file.clear();  // the system's store does not know the test certificate
     },
     "update check: couldn't fetch", false, "certificate"},
    {"PlainHttpEndpoint",
     [](UpdateFlow&, testing::FakeHost& host) {
       host.config.endpoint = "http://127.0.0.1:1/latest.json";
     },
     "update check: the update endpoint http://127.0.0.1:1/latest.json is not an HTTPS address"},
    {"BadConfiguredKey",
     [](UpdateFlow&, testing::FakeHost& host) { host.config.public_key = "bm90IGEga2V5"; },
     "update check: the public key is not a minisign public-key file"},
    {"ManifestMissing", [](UpdateFlow&, testing::FakeHost&) {},
     "update check: couldn't fetch https://127.0.0.1:", false, "status 404"},
    {"ManifestNotJson",
     [](UpdateFlow& flow, testing::FakeHost&) { flow.write_manifest("<html>not found</html>"); },
     "update check: the release manifest is invalid: "},
    {"ManifestBadVersion",
     [](UpdateFlow& flow, testing::FakeHost&) { flow.publish("0.2", good_package()); },
     "update check: the release manifest's version \"0.2\" is not a semantic version"},
    {"ManifestTooLarge",
     [](UpdateFlow& flow, testing::FakeHost& host) {
       flow.publish("0.2.0", good_package());
       host.config.manifest_max_bytes = 100;
     },
     "update check: couldn't fetch https://127.0.0.1:", false, "larger than 100 bytes"},
    {"ManifestSlow",
     [](UpdateFlow& flow, testing::FakeHost& host) {
       auto& f = flow;
       f.publish("0.2.0", good_package());
       host.config.endpoint = f.server_->url("/slow/latest.json");
     },
     "update check: couldn't fetch https://127.0.0.1:", false, "too slow"},
    {"ManifestStalls",
     [](UpdateFlow& flow, testing::FakeHost& host) {
       auto& f = flow;
       f.publish("0.2.0", good_package());
       host.config.endpoint = f.server_->url("/stall/latest.json");
     },
     "update check: couldn't fetch https://127.0.0.1:", false, "too slow"},
    {"ManifestRedirectedToPlainHttp",
     [](UpdateFlow& flow, testing::FakeHost& host) {
       auto& f = flow;
       f.publish("0.2.0", good_package());
       host.config.endpoint = f.server_->url("/to-http/latest.json");
     },
     "update check: couldn't fetch https://127.0.0.1:", false, "Protocol \"http\" not supported"},
    {"NoPackageForThisPlatform",
     [](UpdateFlow& flow, testing::FakeHost&) {
       // The version is newer, so the check goes on to look for this platform's entry and fails
       // there, not at the comparison.
       flow.write_manifest(
           R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"https://x/y","signature":"c2ln"}}})");
     },
     "update check: the release manifest has no package for linux-x86_64"},
    {"PlainHttpPackage",
     [](UpdateFlow& flow, testing::FakeHost&) {
       // The address is refused as soon as the manifest is read. Nothing has been downloaded, so
       // this counts as a failed check.
       flow.publish("0.2.0", good_package(), "", "http://127.0.0.1:1/vellora.tar.gz");
     },
     "update check: the package address of the release manifest is not an HTTPS address"},
    {"SignatureOfOtherBytes",
     [](UpdateFlow& flow, testing::FakeHost&) {
       auto& f = flow;
       // The right key signs a different package, which leaves the content as the only mismatch.
       std::string signature =
           testing::sign(f.key_, testing::make_bundle_package("other"), f.dir_.path());
       f.publish("0.2.0", good_package(), signature);
     },
     "update download: the package's signature does not verify", true},
    {"SignedByAnotherKey",
     [](UpdateFlow& flow, testing::FakeHost&) {
       auto& f = flow;
       auto package = good_package();
       // Here the signature does fit the package that is served, and only the key is wrong.
       f.publish("0.2.0", package, testing::sign(f.other_key_, package, f.dir_.path()));
     },
     "update download: the package was signed with another key than the configured one", true},
    {"OlderPackageUnderANewerVersion",
     [](UpdateFlow& flow, testing::FakeHost&) {
       auto& f = flow;
       auto package = good_package();
       // Key, signature and content all match, but the signed comment says 0.2.0 where the
       // manifest says 0.3.0. Without this comparison an older signed package could be installed
       // under a newer number.
       f.publish("0.3.0", package, testing::sign(f.key_, package, f.dir_.path(), "0.2.0"));
     },
     "update download: the package is signed as version 0.2.0, not 0.3.0", true},
    {"SignatureNamesNoVersion",
     [](UpdateFlow& flow, testing::FakeHost&) {
       auto& f = flow;
       auto package = good_package();
       // The comment given here has a timestamp and a file field but no version field, so there is
       // nothing to compare with the manifest and the update is refused.
       f.publish("0.2.0", package,
                 testing::sign(f.key_, package, f.dir_.path(), "", "timestamp:1\tfile:x"));
     },
     "update download: the package's signature names no version", true},
    {"SignatureGarbage",
     [](UpdateFlow& flow, testing::FakeHost&) {
       flow.publish("0.2.0", good_package(), "c2lnbmF0dXJl");
     },
     "update download: the signature is not a minisign signature file", true},
    {"PackageTooLarge",
     [](UpdateFlow& flow, testing::FakeHost& host) {
       flow.publish("0.2.0", good_package());
       // Lowers the limit below the size of the package; the manifest has a limit of its own and
       // still passes.
       host.config.package_max_bytes = 64;
     },
     "update download: couldn't fetch https://127.0.0.1:", true, "larger than 64 bytes"},
    {"PackageSlow",
     [](UpdateFlow& flow, testing::FakeHost&) {
       auto& f = flow;
       f.publish("0.2.0", good_package(), "", f.server_->url("/slow/vellora.tar.gz"));
     },
     "update download: couldn't fetch https://127.0.0.1:", true, "too slow"},
    {"PackageRedirectedToPlainHttp",
     [](UpdateFlow& flow, testing::FakeHost&) {
       auto& f = flow;
       f.publish("0.2.0", good_package(), "", f.server_->url("/to-http/vellora.tar.gz"));
     },
     "update download: couldn't fetch https://127.0.0.1:", true, "Protocol \"http\" not supported"},
    {"PackageMissing",
     [](UpdateFlow& flow, testing::FakeHost&) {
       auto& f = flow;
       f.publish("0.2.0", good_package(), "", f.server_->url("/missing.tar.gz"));
     },
     "update download: couldn't fetch https://127.0.0.1:", true, "status 404"},
};

// Shared by both kinds of check, so that each case must produce the same warning either way and
// differ only in the dialog.
void expect_failure(UpdateFailure& test, bool interactive) {
  const FailureCase& c = test.GetParam();
  // Must come before the check, which reads the host's settings and the published files.
  c.arrange(test, test.host_);
  check_for_updates(test.host_, interactive);

  auto records = test.updater_records();
  // An ASSERT because the lines below read records[0]; it also holds the check to a single
  // warning.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, spdlog::level::warn);
  EXPECT_TRUE(records[0].text.starts_with(c.logged)) << records[0].text;
  EXPECT_NE(records[0].text.find(c.contains), std::string::npos) << records[0].text;
  std::vector<std::string> dialogs;
  if (interactive) {
    dialogs.push_back(c.download ? "Couldn't download the update. Try again later."
                                 : "Couldn't check for updates. Try again later.");
  }
  // For a background check the list stays empty, so any message at all fails the test.
  EXPECT_EQ(test.host_.messages(), dialogs);
  EXPECT_TRUE(test.host_.sink.events().empty());
  // A failed check must keep nothing, or a later restart could install a package that was refused.
  EXPECT_EQ(update_ready(), std::nullopt);
}

TEST_P(UpdateFailure, Background) {
  expect_failure(*this, false);
}
TEST_P(UpdateFailure, Interactive) {
  expect_failure(*this, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& param_info) {
                           // The name becomes the end of the test's name, as in
                           // Cases/UpdateFailure.Background/Unreachable, so it must be unique and
                           // made of letters and digits.
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace vellora::updater
