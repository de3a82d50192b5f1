#include "config/app_context.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <set>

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
  ASSERT_EQ(c.windows.size(), 2u);
  const auto& main = c.windows[0];
  const auto& overlay = c.windows[1];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(overlay.label, "overlay");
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
  EXPECT_EQ(overlay.size, (shell::LogicalSize{640, 220}));
  EXPECT_EQ(overlay.min_size, (shell::LogicalSize{320, 120}));
  EXPECT_FALSE(overlay.max_size);
  EXPECT_FALSE(overlay.visible);
  EXPECT_FALSE(overlay.decorations);
  EXPECT_TRUE(overlay.transparent);
  EXPECT_TRUE(overlay.always_on_top);
  EXPECT_FALSE(overlay.always_on_bottom);
  EXPECT_TRUE(overlay.visible_on_all_workspaces);
  EXPECT_TRUE(overlay.content_protected);
  EXPECT_TRUE(overlay.skip_taskbar);
  EXPECT_TRUE(overlay.resizable);
  EXPECT_FALSE(overlay.maximizable);
  EXPECT_FALSE(overlay.minimizable);
  EXPECT_TRUE(overlay.closable);
  for (const auto* w : {&main, &overlay}) {
    EXPECT_FALSE(w->center || w->maximized || w->fullscreen) << w->label;
    EXPECT_TRUE(w->focus && w->focusable) << w->label;
    EXPECT_FALSE(w->accept_first_mouse) << w->label;
  }
}

TEST(AppContext, ContentSecurityPolicy) {
  auto c = build_app_context();
  std::vector<std::string> sources = {"'sha256-x'"};
  EXPECT_EQ(shell::csp_header(c.security, sources),
            "default-src 'self'; script-src 'self' 'sha256-x'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; font-src 'self'; connect-src 'none'");
}

TEST(AppContext, PermissionSetCoversBothWindows) {
  auto c = build_app_context();
  const auto& p = c.permissions;
  EXPECT_EQ(p.commands.size(), 101u);
  EXPECT_EQ(std::set<std::string>(p.commands.begin(), p.commands.end()).size(), 101u);
  for (const char* label : {"main", "overlay"}) {
    for (const char* allowed :
         {"plugin:event|listen", "plugin:event|unlisten", "plugin:dialog|open",
          "plugin:window|start_dragging", "plugin:window|start_resize_dragging",
          "plugin:window|toggle_maximize", "plugin:log|log", "scripts", "overlay_open"}) {
      EXPECT_TRUE(p.allows(label, allowed)) << label << " " << allowed;
    }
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

TEST(AppContext, EmbeddedPages) {
  auto c = build_app_context();
  for (const char* page : {"/index.html", "/overlay.html"}) {
    auto served = shell::load_asset(c.assets, page);
    ASSERT_TRUE(served && served->has_value()) << page;
    EXPECT_EQ((*served)->content_type, "text/html; charset=utf-8");
    EXPECT_NE((*served)->bytes.find("<title>Vellora</title>"), std::string::npos) << page;
  }
  auto missing = shell::load_asset(c.assets, "/nope.js");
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
  guchar* decoded = g_base64_decode(c.updater.public_key.c_str(), &length);
  std::string file(reinterpret_cast<const char*>(decoded), length);
  g_free(decoded);
  EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key ")) << file;
  auto newline = file.find('\n');
  ASSERT_NE(newline, std::string::npos);
  std::string key_line = file.substr(newline + 1);
  if (!key_line.empty() && key_line.back() == '\n') key_line.pop_back();
  EXPECT_EQ(key_line.size(), 56u);  // base64 of "Ed", the key id and the 32-byte key
  EXPECT_TRUE(key_line.starts_with("RW"));
}

TEST(AppContext, DefaultIcon) {
  auto c = build_app_context();
  EXPECT_EQ(c.default_icon.width, 32);
  EXPECT_EQ(c.default_icon.height, 32);
  EXPECT_EQ(c.default_icon.rgba.size(), 4096u);
}

}  // namespace
}  // namespace vellora::config
