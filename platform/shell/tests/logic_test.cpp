// The desktop layer's logic that needs no display.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/shell/assets.h"
#include "platform/shell/csp.h"
#include "platform/shell/invoke.h"
#include "platform/shell/menu.h"
#include "platform/shell/paths.h"
#include "platform/shell/permissions.h"
#include "platform/shell/state_store.h"
#include "platform/shell/task_runtime.h"

namespace vellora::shell::test {
// Exercises the display-free parts of the desktop layer: asset lookup, content security policy,
// command permissions, folder resolution, accelerator parsing, command answers, shared state and
// worker threads. Cases share no objects; one sets a process environment variable and unsets it
// again. The asset cases draw on the table this function returns, and the table-driven cases print
// the failing input so that one bad row can be told from the others. The thread cases hand results
// back through promises and futures, which also make the test thread wait for the workers.
AssetTable fixture_assets();
}

namespace vellora::shell {
namespace {

using test::fixture_assets;

TEST(ContentType, ByExtension) {
  struct Case {
    const char* path;
    const char* type;
  };
  // The rows pin three rules: the extension matches whatever its case (`.CSS`), the last extension
  // decides (`.tar.xz` is judged by `xz`, which is unknown), and a dot in a folder name does not
  // count, so `/dir.d/file` has no extension.
  for (const Case& c : std::initializer_list<Case>{
           {"/index.html", "text/html; charset=utf-8"},
           {"/assets/main-1a2b3c4d.js", "text/javascript; charset=utf-8"},
           {"/assets/styles-1a2b3c4d.CSS", "text/css; charset=utf-8"},
           {"/assets/inter-latin.woff2", "font/woff2"},
           {"/logo.svg", "image/svg+xml"},
           {"/icon.png", "image/png"},
           {"/data.json", "application/json"},
           {"/no-extension", "application/octet-stream"},
           {"/archive.tar.xz", "application/octet-stream"},
           {"/dir.d/file", "application/octet-stream"},
       }) {
    EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
  }
}

TEST(Assets, LookupDecompressesTheEmbeddedBytes) {
  AssetTable table = fixture_assets();
  ASSERT_EQ(table.entries.size(), 4u);
  auto css = load_asset(table, "/assets/styles-1a2b3c4d.css");
  // The result has two layers. The outer one fails when the stored stream cannot be decompressed,
  // the inner one is empty when the path is unknown, so both are asserted before the bytes are
  // read.
  ASSERT_TRUE(css);
  ASSERT_TRUE(css->has_value());
  EXPECT_EQ((*css)->bytes, "body { color: red; }\n");
  EXPECT_EQ((*css)->content_type, "text/css; charset=utf-8");

  // Incompressible bytes round-trip too.
  std::ifstream font(std::string(VELLORA_SHELL_FIXTURES) + "/assets/assets/font.woff2",
                     std::ios::binary);
  // The expected bytes come from the fixture on disk, not from the table, so an error made while
  // embedding the font would show here as well.
  std::string expected((std::istreambuf_iterator<char>(font)), {});
  auto woff = load_asset(table, "/assets/font.woff2");
  ASSERT_TRUE(woff && woff->has_value());
  EXPECT_EQ((*woff)->bytes, expected);
}

TEST(Assets, RootQueryAndFragmentMapToThePage) {
  AssetTable table = fixture_assets();
  // The root and the empty path both stand for the index page, and a query or fragment is cut off
  // before the lookup: `/index.html?x=1` finds `/index.html`.
  for (const char* path : {"/", "", "/index.html?x=1", "/index.html#top"}) {
    auto page = load_asset(table, path);
    ASSERT_TRUE(page && page->has_value()) << path;
    EXPECT_EQ((*page)->content_type, "text/html; charset=utf-8");
  }
}

TEST(Assets, UnknownPathsAreNotFound) {
  AssetTable table = fixture_assets();
  // Lookup is exact. A folder has no entry with or without its slash, `..` is not folded away, and
  // case counts here, although it does not for the extension.
  for (const char* path :
       {"/missing.html", "/assets", "/assets/", "/../index.html", "/INDEX.HTML"}) {
    auto missing = load_asset(table, path);
    // An unknown path is a successful lookup with nothing in it, which lets a caller tell "not
    // found" from a damaged asset.
    ASSERT_TRUE(missing) << path;
    EXPECT_FALSE(missing->has_value()) << path;
  }
}

TEST(Assets, DamagedStreamIsAnError) {
  const uint8_t junk[] = {1, 2, 3, 4, 5};
  // The last field is the size recorded for the decompressed bytes. The table is built over a span
  // of this one entry, so `bad` and `junk` have to stay in scope until the lookup is done.
  EmbeddedAsset bad{"/x.js", junk, 10};
  AssetTable table{std::span<const EmbeddedAsset>(&bad, 1)};
  auto loaded = load_asset(table, "/x.js");
  EXPECT_FALSE(loaded);
  // A stream that decompresses to more or fewer bytes than recorded.
  auto good = fixture_assets().find("/index.html");
  ASSERT_NE(good, nullptr);
  // The recorded size is an exact contract, not an upper limit: one byte less and one byte more
  // both fail. The last call, with the true size, shows that the stream itself was not the cause.
  EXPECT_FALSE(brotli_decompress(good->compressed, good->size - 1));
  EXPECT_FALSE(brotli_decompress(good->compressed, good->size + 1));
  EXPECT_TRUE(brotli_decompress(good->compressed, good->size));
}

TEST(Csp, ScriptSourcesCompleteScriptSrcOnly) {
  SecurityPolicy policy{{"default-src 'self'", "script-src 'self'",
                         "style-src 'self' 'unsafe-inline'", "connect-src 'none'"}};
  std::vector<std::string> sources = {"'sha256-abc='", "'nonce-xyz'"};
  // The extra sources go to the end of `script-src` in the order given. The directives keep their
  // order, and the other three come out unchanged.
  EXPECT_EQ(csp_header(policy, sources),
            "default-src 'self'; script-src 'self' 'sha256-abc=' 'nonce-xyz'; "
            "style-src 'self' 'unsafe-inline'; connect-src 'none'");
}

TEST(Csp, MissingScriptSrcStartsFromDefaultSrc) {
  SecurityPolicy policy{{"default-src 'self' data:"}};
  std::vector<std::string> sources = {"'nonce-n'"};
  // Browsers stop consulting `default-src` for scripts once a `script-src` exists. A new directive
  // holding just the nonce would therefore withdraw what the default allowed, so `'self' data:` is
  // copied in ahead of it.
  EXPECT_EQ(csp_header(policy, sources),
            "default-src 'self' data:; script-src 'self' data: 'nonce-n'");
}

TEST(Csp, NoncesAreFreshAndWellFormed) {
  std::string a = new_nonce_source();
  std::string b = new_nonce_source();
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("'nonce-"));
  EXPECT_EQ(a.back(), '\'');
  // The seven leading characters are the opening quote and `nonce-`. Sixteen bytes fill five
  // groups of three and part of a sixth, and six groups give 24 base64 characters with padding;
  // the closing quote makes 32 in total.
  EXPECT_EQ(a.size(), 7u + 24u + 1u);  // 16 bytes in base64
}

TEST(Permissions, FrameworkCommandsNeedTheSetApplicationCommandsDoNot) {
  // The first list holds window labels, the second holds commands. A framework command passes when
  // its window is in the first and its full name is in the second.
  PermissionSet set{{"main", "overlay"}, {"plugin:window|start_dragging", "plugin:event|listen"}};
  struct Case {
    const char* label;
    const char* command;
    bool allowed;
  };
  // Names are compared exactly, so a trailing space or a capital letter is enough for a refusal.
  // The label `other` is refused a listed framework command, yet may call an application command,
  // which needs no entry.
  for (const Case& c : std::initializer_list<Case>{
           {"main", "plugin:window|start_dragging", true},
           {"overlay", "plugin:event|listen", true},
           {"main", "plugin:window|set_size", false},
           {"main", "plugin:window|close", false},
           {"main", "plugin:window|start_dragging ", false},
           {"main", "plugin:Window|start_dragging", false},
           {"other", "plugin:window|start_dragging", false},
           {"main", "scripts", true},
           {"other", "overlay_open", true},
       }) {
    EXPECT_EQ(set.allows(c.label, c.command), c.allowed) << c.label << " " << c.command;
  }
  EXPECT_EQ(refusal_text("main", "plugin:window|close"),
            "Command plugin:window|close not allowed for window `main`: it is not in the window's "
            "permission set");
}

TEST(Paths, XdgFoldersAndDefaults) {
  // The fields are filled by position: data folder, configuration folder, home, executable. The
  // resource folder is derived from the last one, as the sibling of the folder holding the binary:
  // `/opt/vellora/bin/vellora` gives `/opt/vellora/resources`.
  PathEnvironment env{"/x/data", "/x/config", "/home/u", "/opt/vellora/bin/vellora"};
  PathResolver with_xdg("app.vellora.desktop", env);
  EXPECT_EQ(with_xdg.data_dir().value(), "/x/data/app.vellora.desktop");
  EXPECT_EQ(with_xdg.config_dir().value(), "/x/config/app.vellora.desktop");
  EXPECT_EQ(with_xdg.log_dir().value(), "/x/data/app.vellora.desktop/logs");
  EXPECT_EQ(with_xdg.resource_dir().value(), "/opt/vellora/resources");

  // Unset or relative variables fall back to the home folder.
  for (const char* unusable : {"", "relative/data"}) {
    // A relative value would make the folders depend on the working directory, so it counts as
    // unset. Both variables get the unusable value at once, and the log folder follows the data
    // folder into the home directory.
    PathEnvironment fallback{unusable, unusable, "/home/u", "/opt/vellora/bin/vellora"};
    PathResolver resolver("app.vellora.desktop", fallback);
    EXPECT_EQ(resolver.data_dir().value(), "/home/u/.local/share/app.vellora.desktop");
    EXPECT_EQ(resolver.config_dir().value(), "/home/u/.config/app.vellora.desktop");
    EXPECT_EQ(resolver.log_dir().value(), "/home/u/.local/share/app.vellora.desktop/logs");
  }
}

TEST(Paths, UnresolvableFoldersAreErrors) {
  // With no variables, home or executable there is nothing to build on, and each getter reports an
  // error instead of returning a partial path.
  PathResolver nothing("app.vellora.desktop", PathEnvironment{});
  EXPECT_FALSE(nothing.data_dir());
  EXPECT_FALSE(nothing.config_dir());
  EXPECT_FALSE(nothing.log_dir());
  EXPECT_FALSE(nothing.resource_dir());
  EXPECT_FALSE(nothing.executable());
  // XDG alone is enough for the data and configuration folders.
  PathResolver xdg_only("id", PathEnvironment{"/d", "/c", "", ""});
  EXPECT_EQ(xdg_only.data_dir().value(), "/d/id");
  EXPECT_EQ(xdg_only.config_dir().value(), "/c/id");
}

TEST(Paths, CurrentEnvironmentReadsTheProcess) {
  // The final 1 replaces a value inherited from whoever runs the tests. The variable is unset at
  // the end so that later cases in this process do not pick it up.
  setenv("XDG_DATA_HOME", "/tmp/vellora-data", 1);
  PathEnvironment env = current_path_environment();
  EXPECT_EQ(env.xdg_data_home, "/tmp/vellora-data");
  EXPECT_TRUE(env.executable.is_absolute());
  // This is the name of the test binary itself, so renaming the build target means changing this
  // line too.
  EXPECT_EQ(env.executable.filename(), "shell_logic_tests");
  unsetenv("XDG_DATA_HOME");
}

TEST(Accelerators, ParsedIntoKeyAndModifiers) {
  struct Case {
    const char* text;
    unsigned key;
    unsigned modifiers;
  };
  // `cmd` and `CmdOrCtrl` both become Control, and case is ignored. A letter gives its lower-case
  // key even with Shift, so `Ctrl+Shift+N` is `n` plus two modifier bits. In `ctrl++` the first
  // plus separates and the second is the key.
  for (const Case& c : std::initializer_list<Case>{
           {"cmd+q", GDK_KEY_q, GDK_CONTROL_MASK},
           {"CmdOrCtrl+Q", GDK_KEY_q, GDK_CONTROL_MASK},
           {"Ctrl+Shift+N", GDK_KEY_n, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
           {"alt+F4", GDK_KEY_F4, GDK_MOD1_MASK},
           {"Super+Escape", GDK_KEY_Escape, GDK_SUPER_MASK},
           {"ctrl++", GDK_KEY_plus, GDK_CONTROL_MASK},
       }) {
    auto parsed = parse_accelerator(c.text);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().text();
    EXPECT_EQ(parsed->key, c.key) << c.text;
    EXPECT_EQ(parsed->modifiers, c.modifiers) << c.text;
  }
  // In order: no text, a modifier without a key, an unknown modifier, and an unknown key name.
  for (const char* bad : {"", "cmd+", "hyper+q", "ctrl+nosuchkey"}) {
    EXPECT_FALSE(parse_accelerator(bad)) << bad;
  }
}

TEST(Responder, AnswersExactlyOnce) {
  std::vector<std::pair<bool, std::string>> answers;
  {
    Responder r("scripts", [&](bool ok, std::string json) { answers.emplace_back(ok, json); });
    r.resolve("[]");
    // The first answer wins. This late rejection must add nothing to `answers`, which the count of
    // three below would reveal.
    r.reject("late");
    EXPECT_TRUE(r.answered());
  }
  {
    Responder r("script", [&](bool ok, std::string json) { answers.emplace_back(ok, json); });
    // A rejection takes plain text and delivers it as a JSON string, hence the escaped quotes
    // expected below; `resolve` passes its JSON through as given.
    r.reject("That script no longer exists.");
  }
  {
    // Dropped without an answer: the page still hears back.
    Responder r("voice_prepare",
                [&](bool ok, std::string json) { answers.emplace_back(ok, json); });
    // Moving hands over the duty to answer. `moved` sends the fallback when the scope ends, and
    // the emptied `r` must stay silent, or the page would get two answers.
    Responder moved = std::move(r);
  }
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], std::make_pair(true, std::string("[]")));
  EXPECT_EQ(answers[1], std::make_pair(false, std::string("\"That script no longer exists.\"")));
  EXPECT_EQ(
      answers[2],
      std::make_pair(false, std::string("\"command voice_prepare ended without an answer\"")));
}

TEST(StateStore, OneValuePerType) {
  StateStore store;
  EXPECT_EQ(store.get<int>(), nullptr);
  EXPECT_TRUE(store.manage(std::make_shared<int>(4)));
  // The type is the key, so a second `int` is refused and the stored 4 stays in place.
  EXPECT_FALSE(store.manage(std::make_shared<int>(5)));
  EXPECT_TRUE(store.manage(std::make_shared<std::string>("x")));
  EXPECT_EQ(*store.get<int>(), 4);
  EXPECT_EQ(*store.get<std::string>(), "x");
  store.clear();
  EXPECT_EQ(store.get<int>(), nullptr);
}

TEST(TaskRuntime, TasksAndBlockingWorkRunAndThrowsStayContained) {
  TaskRuntime runtime;
  std::promise<int> from_task;
  // A spawned task has no future that could carry its exception. The runtime has to stop it, since
  // an exception leaving a thread's function ends the process.
  runtime.spawn([] { throw std::runtime_error("contained"); });
  runtime.spawn([&] {
    // A task waiting on blocking work does not hold up the blocking pool.
    auto loaded = runtime.spawn_blocking([] { return 21; });
    from_task.set_value(loaded.get() * 2);
  });
  // Waiting here also keeps `from_task` in scope until the task, which captured it by reference,
  // has set it to 21 * 2 = 42.
  EXPECT_EQ(from_task.get_future().get(), 42);
  auto failing =
      runtime.spawn_blocking([]() -> int { throw std::runtime_error("reaches the future"); });
  // Blocking work does have a future, so its exception is stored there and thrown again by `get`.
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(ThreadPool, JobsPostedTogetherDoNotQueueBehindOneIdleThread) {
  ThreadPool pool(4);
  // Leave one thread idle.
  std::promise<void> first;
  pool.post([&] { first.set_value(); });
  first.get_future().wait();
  // The promise is set from inside the job, before its thread has gone back to waiting. The pause
  // gives it time to become idle, which is the situation under test.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  // Two jobs in a row, the first waiting for the second: the idle thread
  // takes one of them, and the other needs a thread of its own.
  std::promise<void> second;
  std::promise<bool> second_ran_meanwhile;
  auto second_done = second.get_future().share();
  pool.post([&, second_done] {
    // The limit turns jobs stuck behind each other into a `false` answer instead of a test that
    // hangs.
    second_ran_meanwhile.set_value(second_done.wait_for(std::chrono::seconds(5)) ==
                                   std::future_status::ready);
  });
  pool.post([&] { second.set_value(); });
  EXPECT_TRUE(second_ran_meanwhile.get_future().get());
}

}  // namespace
}  // namespace vellora::shell
