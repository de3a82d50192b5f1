/*
 * Builds the application context and compares it with the values the application relies on:
 * identity, windows, content security policy, permitted commands, embedded pages, update settings
 * and icon. Each test builds its own context, so none depends on another. The page tests go
 * further than a comparison and follow the references from a document to its scripts, style sheet
 * and fonts within the asset table.
 */
#include "config/app_context.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/shell/assets.h"
#include "platform/shell/csp.h"

namespace vellora::config {
namespace {

TEST(AppContext, Identity) {
  auto c = build_app_context();
  EXPECT_EQ(c.identity.product_name, "Vellora");
  EXPECT_EQ(c.identity.version, "0.1.2");
  EXPECT_EQ(c.identity.identifier, "app.vellora.desktop");
}

TEST(AppContext, TwoWindowsInOrder) {
  auto c = build_app_context();
  // Stops the test when the count is wrong, because the references below index the list directly.
  ASSERT_EQ(c.windows.size(), 2u);
  const auto& main = c.windows[0];
  const auto& overlay = c.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(overlay.label, "overlay");
  // The lookup answers a pointer into the context's own list, not a copy, so it is valid only as
  // long as the context is. An unknown label gives null.
  EXPECT_EQ(c.window("overlay"), &c.windows[1]);
  EXPECT_EQ(c.window("other"), nullptr);

  EXPECT_EQ(main.page, "index.html");
  EXPECT_EQ(main.title, "Vellora");
  EXPECT_EQ(main.size, (shell::LogicalSize{1100, 720}));
  EXPECT_EQ(main.min_size, (shell::LogicalSize{760, 520}));
  EXPECT_FALSE(main.max_size);
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.decorations);
  EXPECT_FALSE(main.transparent);
  EXPECT_FALSE(main.always_on_top);
  EXPECT_FALSE(main.visible_on_all_workspaces);
  EXPECT_FALSE(main.skip_taskbar);
  EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);

  EXPECT_EQ(overlay.page, "overlay.html");
  EXPECT_EQ(overlay.title, "Vellora");
  // Logical pixels: on a screen with a scale of 2 the window covers 1280 x 440 physical ones.
  EXPECT_EQ(overlay.size, (shell::LogicalSize{640, 220}));
  EXPECT_EQ(overlay.min_size, (shell::LogicalSize{320, 120}));
  EXPECT_FALSE(overlay.max_size);
  // The overlay starts hidden and appears only when it is opened, whereas the main window is
  // visible from the start.
  EXPECT_FALSE(overlay.visible);
  EXPECT_FALSE(overlay.decorations);
  EXPECT_TRUE(overlay.transparent);
  EXPECT_TRUE(overlay.always_on_top);
  EXPECT_FALSE(overlay.always_on_bottom);
  EXPECT_TRUE(overlay.visible_on_all_workspaces);
  EXPECT_TRUE(overlay.skip_taskbar);
  EXPECT_TRUE(overlay.resizable);
  EXPECT_FALSE(overlay.maximizable);
  EXPECT_FALSE(overlay.minimizable);
  EXPECT_TRUE(overlay.closable);
  // Settings that both windows share. The label is printed on failure because the loop would
  // otherwise not tell which window differs.
  for (const auto* w : {&main, &overlay}) {
    EXPECT_FALSE(w->center || w->maximized || w->fullscreen) << w->label;
    EXPECT_TRUE(w->focus && w->focusable) << w->label;
  }
}

TEST(AppContext, ContentSecurityPolicy) {
  auto c = build_app_context();
  // A source passed in must end up in script-src, after 'self', and in no other directive.
  std::vector<std::string> sources = {"'sha256-x'"};
  EXPECT_EQ(shell::csp_header(c.security, sources),
            "default-src 'self'; script-src 'self' 'sha256-x'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self'; connect-src 'none'");
}

TEST(AppContext, PermissionSetCoversBothWindows) {
  auto c = build_app_context();
  const auto& p = c.permissions;
  EXPECT_EQ(p.commands.size(), 101u);
  // The set drops duplicates, so an equal size proves that all 101 names are different. The count
  // alone would miss a name listed twice in place of another.
  EXPECT_EQ(std::set<std::string>(p.commands.begin(), p.commands.end()).size(), 101u);
  for (const char* label : {"main", "overlay"}) {
    for (const char* allowed :
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:dialog|open",
          "plugin:window|start_dragging", "plugin:window|start_resize_dragging",
          "plugin:window|toggle_maximize", "plugin:log|log", "scripts", "overlay_open"}) {
      EXPECT_TRUE(p.allows(label, allowed)) << label << " " << allowed;
    }
    // The pages may drag, resize and toggle maximize, but not show, hide, close or place a window
    // directly. Such changes go through the application's own commands, like overlay_open.
    for (const char* refused :
         {"plugin:window|show", "plugin:window|hide", "plugin:window|close",
          "plugin:window|set_position", "plugin:window|set_size", "plugin:window|set_decorations",
          "plugin:webview|set_webview_size", "plugin:dialog|save", "plugin:dialog|message",
          "plugin:dialog|ask", "plugin:dialog|confirm", "plugin:opener|open_url",
          "plugin:updater|check", "plugin:window-state|save_window_state"}) {
      EXPECT_FALSE(p.allows(label, refused)) << label << " " << refused;
    }
  }
}

// The page build's output: two documents, the two entry modules, the shared
// module and style sheet, and one font file per family and subset, each name
// with an 8-digit hex content hash.
TEST(AppContext, EmbeddedPageAssetsAreTheNineteenFiles) {
  // The hash changes with the file's content, so names are matched by pattern. Only its form is
  // fixed: eight lower-case hex digits.
  const std::string hash = "-[0-9a-f]{8}";
  std::vector<std::string> expected = {
      "/index.html",
      "/overlay.html",
      "/assets/main" + hash + "\\.js",
      "/assets/overlay" + hash + "\\.js",
      "/assets/styles" + hash + "\\.js",
      "/assets/styles" + hash + "\\.css",
  };
  const char* subsets[] = {"latin", "latin-ext", "cyrillic",  "cyrillic-ext",
                           "greek", "greek-ext", "vietnamese"};
  for (const char* subset : subsets) {
    expected.push_back(std::string("/assets/inter-") + subset + "-wght-normal" + hash + "\\.woff2");
    // One family has no greek-ext file, which gives 6 fixed files + 7 + 6 fonts = 19.
    if (std::string(subset) != "greek-ext") {
      expected.push_back(std::string("/assets/source-serif-4-") + subset + "-wght-normal" + hash +
                         "\\.woff2");
    }
  }
  ASSERT_EQ(expected.size(), 19u);

  auto c = build_app_context();
  std::vector<std::string> paths;
  for (const auto& entry : c.assets.entries) paths.emplace_back(entry.path);
  EXPECT_EQ(paths.size(), 19u) << ::testing::PrintToString(paths);
  for (const auto& pattern : expected) {
    const std::regex re(pattern);
    // regex_match must cover the whole path, so the pattern for latin doesn't also count the
    // latin-ext file. With 19 paths and one match for each of 19 patterns, no unexpected file can
    // be in the table.
    const auto matches = std::count_if(
        paths.begin(), paths.end(), [&](const std::string& p) { return std::regex_match(p, re); });
    EXPECT_EQ(matches, 1) << pattern << " in " << ::testing::PrintToString(paths);
  }
}

// The result has two levels: the load itself can fail, or it can succeed without finding the path.
// Both give an empty string here, in which the searches of the caller find nothing, so the test
// fails without reading a missing value.
std::string served_text(const shell::AssetTable& assets, const std::string& path) {
  auto served = shell::load_asset(assets, path);
  if (!served || !served->has_value()) return {};
  return (*served)->bytes;
}

// Answers the first match in table order, or an empty string when there is none.
std::string path_like(const shell::AssetTable& assets, const std::string& pattern) {
  const std::regex re(pattern);
  for (const auto& entry : assets.entries) {
    if (std::regex_match(std::string(entry.path), re)) return std::string(entry.path);
  }
  return {};
}

TEST(AppContext, PageDocumentsLoadTheirModulesAndTheSharedStyleSheet) {
  auto c = build_app_context();
  // Looser patterns are enough here, since the test above already fixes the form of the hash and
  // that each name occurs once.
  const std::string shared_js = path_like(c.assets, "/assets/styles-.*\\.js");
  const std::string css = path_like(c.assets, "/assets/styles-.*\\.css");
  struct Page {
    const char* path;
    const char* entry;
    const char* body;
  };
  for (const Page& page :
       {Page{"/index.html", "/assets/main-.*\\.js", "<body>"},
        Page{"/overlay.html", "/assets/overlay-.*\\.js", "<body class=\"overlay\">"}}) {
    auto served = shell::load_asset(c.assets, page.path);
    // Leaves the whole test when a page is missing, as the lines below read its content.
    ASSERT_TRUE(served && served->has_value()) << page.path;
    EXPECT_EQ((*served)->content_type, "text/html; charset=utf-8");
    const std::string& html = (*served)->bytes;
    EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos) << page.path;
    EXPECT_NE(html.find("<title>Vellora</title>"), std::string::npos) << page.path;
    EXPECT_NE(html.find("name=\"viewport\" content=\"width=device-width, initial-scale=1.0\""),
              std::string::npos)
        << page.path;
    EXPECT_NE(html.find(page.body), std::string::npos) << page.path;
    EXPECT_NE(html.find("<div id=\"root\"></div>"), std::string::npos) << page.path;
    const std::string entry = path_like(c.assets, page.entry);
    // The name comes from the asset table, hash included, so a page that refers to a script from
    // another build fails here.
    EXPECT_NE(html.find("<script type=\"module\" crossorigin src=\"" + entry + "\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("rel=\"modulepreload\" crossorigin href=\"" + shared_js + "\""),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("rel=\"stylesheet\" crossorigin href=\"" + css + "\""), std::string::npos)
        << html;
    // The policy allows no inline script: every script is a file.
    EXPECT_EQ(std::regex_search(html, std::regex("<script(?![^>]*\\ssrc=)[^>]*>")), false) << html;
  }

  // The style sheet declares every font file it is served with.
  const std::string sheet = served_text(c.assets, css);
  // Goes from the files to the style sheet: a font that is embedded but never referred to by its
  // full path fails.
  for (const auto& entry : c.assets.entries) {
    if (std::string_view(entry.path).ends_with(".woff2")) {
      EXPECT_NE(sheet.find(std::string(entry.path)), std::string::npos) << entry.path;
    }
  }
  auto missing = shell::load_asset(c.assets, "/nope.js");
  // An unknown path is a successful load without a value, not an error, so the two levels are
  // checked separately.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

TEST(AppContext, UpdateSettings) {
  auto c = build_app_context();
  EXPECT_EQ(c.updater.endpoint, update_endpoint());
  EXPECT_TRUE(c.updater.endpoint.starts_with("https://"));
  EXPECT_TRUE(c.updater.endpoint.ends_with("/latest.json"));
  ASSERT_EQ(c.updater.public_key.size(), 152u);
  EXPECT_EQ(c.updater.public_key, update_public_key());
  gsize length = 0;
  // GLib allocates the buffer, which g_free releases. It needn't end in a zero byte, so the string
  // is built from the reported length.
  guchar* decoded = g_base64_decode(c.updater.public_key.c_str(), &length);
  std::string file(reinterpret_cast<const char*>(decoded), length);
  g_free(decoded);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  std::string key_line = file.substr(newline + 1);
  // The newline after the key is optional, so at most one is removed before the length is
  // measured.
  if (!key_line.empty() && key_line.back() == '\n') key_line.pop_back();
  // With an 8-byte key id that makes 2 + 8 + 32 = 42 bytes, and base64 turns them into 42 / 3 * 4
  // = 56 characters without padding.
  EXPECT_EQ(key_line.size(), 56u);  // base64 of "Ed", the key id and the 32-byte key
  // The bytes of "Ed", 0x45 and 0x64, start with the bit groups 010001 and 010110, which base64
  // writes as R and W.
  EXPECT_TRUE(key_line.starts_with("RW"));
}

TEST(AppContext, DefaultIcon) {
  auto c = build_app_context();
  EXPECT_EQ(c.default_icon.width, 32);
  EXPECT_EQ(c.default_icon.height, 32);
  // 32 * 32 pixels of 4 bytes each. The check must stop the test on a mismatch, because pixel()
  // reads from the buffer without a bounds check.
  ASSERT_EQ(c.default_icon.rgba.size(), 4096u);
  // The logo: transparent beyond the rounded corner, the dark tile, the
  // yellow middle bar.
  auto pixel = [&](int x, int y) {
    // Rows follow each other from the top, with red, green, blue and alpha for each pixel. Pixel
    // (16, 4) starts at byte (4 * 32 + 16) * 4 = 576.
    const uint8_t* p = c.default_icon.rgba.data() + (y * 32 + x) * 4;
    return std::array<int, 4>{p[0], p[1], p[2], p[3]};
  };
  // Only the alpha is compared, since the colour of a fully transparent pixel can't be seen.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  EXPECT_EQ(pixel(16, 4), (std::array<int, 4>{0x10, 0x10, 0x14, 255}));
  EXPECT_EQ(pixel(16, 16), (std::array<int, 4>{0xFF, 0xC8, 0x3D, 255}));
}

}  // namespace
}  // namespace vellora::config
