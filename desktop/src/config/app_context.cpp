/*
 * Assembles the fixed configuration the shell starts from. build_app_context gathers the
 * compile-time strings, the two window descriptions, the page policy, the permitted framework
 * commands, the embedded pages and an icon drawn by the compiler into one Context, returned by
 * value. In builds that define VELLORA_TEST_UPDATE_SERVER, two environment variables may then
 * replace the update endpoint and the CA file.
 */
#include "config/app_context.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace vellora::config {

// Made from the page build's output folder at build time.
shell::AssetTable page_assets();

namespace {

// These three macros come from the build and must expand to string literals; if one is undefined,
// compilation stops here.
constexpr std::string_view kVersion = VELLORA_VERSION;
constexpr std::string_view kUpdateEndpoint = VELLORA_UPDATE_ENDPOINT;
constexpr std::string_view kUpdatePublicKey = VELLORA_UPDATE_PUBLIC_KEY;

// The framework commands the pages may call; every other one is refused.
constexpr std::array<std::string_view, 101> kAllowedCommands = {
    // application
    "plugin:app|name",
    "plugin:app|version",
    "plugin:app|identifier",
    "plugin:app|framework_version",
    "plugin:app|bundle_type",
    "plugin:app|supports_multiple_windows",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    // events
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // images
    "plugin:image|new",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|rgba",
    "plugin:image|size",
    // menus
    "plugin:menu|new",
    "plugin:menu|create_default",
    "plugin:menu|insert",
    "plugin:menu|append",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|get",
    "plugin:menu|items",
    "plugin:menu|text",
    "plugin:menu|set_text",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_icon",
    "plugin:menu|is_checked",
    "plugin:menu|set_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|set_enabled",
    "plugin:menu|popup",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_help_menu",
    "plugin:menu|set_as_windows_menu",
    // paths
    "plugin:path|resolve_directory",
    "plugin:path|resolve",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|dirname",
    "plugin:path|basename",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|sidecar_path",
    // resources
    "plugin:resources|close",
    // tray icon
    "plugin:tray|new",
    "plugin:tray|get_by_id",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_native",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_template_icon",
    "plugin:tray|set_menu",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_show_menu_on_right_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|show_menu",
    // web views
    "plugin:webview|get_all_webviews",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:webview|toggle_devtools",
    // windows: read-only queries
    "plugin:window|get_all_windows",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|primary_monitor",
    "plugin:window|monitor_from_point",
    "plugin:window|cursor_position",
    "plugin:window|inner_position",
    "plugin:window|outer_position",
    "plugin:window|inner_size",
    "plugin:window|outer_size",
    "plugin:window|scale_factor",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|is_focused",
    "plugin:window|is_visible",
    "plugin:window|is_maximized",
    "plugin:window|is_minimized",
    "plugin:window|is_fullscreen",
    "plugin:window|is_resizable",
    "plugin:window|is_maximizable",
    "plugin:window|is_minimizable",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_always_on_top",
    "plugin:window|activity_name",
    "plugin:window|scene_identifier",
    // windows: the three actions
    "plugin:window|start_dragging",
    "plugin:window|start_resize_dragging",
    "plugin:window|toggle_maximize",
    // file dialog, log
    "plugin:dialog|open",
    "plugin:log|log",
};

// 32 x 32 RGBA: a clay tile with a rounded edge and a white reading line.
constexpr std::array<uint8_t, 32 * 32 * 4> make_icon() {
  std::array<uint8_t, 32 * 32 * 4> px{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // How far x lies outside the span 6 to 25, and 0 within it: x = 0 gives 6, x = 5 gives 1, x
      // = 31 gives 6. The next line does the same for y.
      int dx = x < 6 ? 6 - x : (x > 25 ? x - 25 : 0);
      int dy = y < 6 ? 6 - y : (y > 25 ? y - 25 : 0);
      // Only near a corner are both distances above 0, so this rounds the corners with radius 6
      // (36 is 6 squared). Pixel (2, 2) gives 16 + 16 = 32 and is inside; (1, 1) gives 25 + 25 =
      // 50 and is outside; (0, 16) gives 36 and is just inside.
      bool inside = dx * dx + dy * dy <= 36;
      // A bar 18 pixels wide and 4 high, centred: 7 columns stay free on each side and 14 rows
      // above and below.
      bool line = y >= 14 && y <= 17 && x >= 7 && x <= 24;
      // Rows follow one another with four bytes to a pixel: (1, 1) starts at 33 * 4 = 132, and
      // (31, 31) at 4092, so its alpha is the last byte, 4095.
      size_t i = static_cast<size_t>(y * 32 + x) * 4;
      px[i + 0] = line ? 0xff : 0xc2;
      px[i + 1] = line ? 0xff : 0x41;
      px[i + 2] = line ? 0xff : 0x0c;
      // Alpha is either full or zero, with no blended edge. Pixels outside the rounded corners
      // keep the tile colour but do not show.
      px[i + 3] = inside ? 0xff : 0x00;
    }
  }
  return px;
}

// The compiler runs make_icon, so no drawing happens at start-up, and an index outside the array
// would fail the build.
constexpr std::array<uint8_t, 32 * 32 * 4> kIcon = make_icon();

shell::WindowConfig main_window() {
  shell::WindowConfig w;
  w.label = std::string(kMainLabel);
  w.page = "index.html";
  w.title = std::string(kProductName);
  w.size = {1100, 720};
  w.min_size = shell::LogicalSize{760, 520};
  w.visible = true;
  w.decorations = true;
  w.transparent = false;
  w.always_on_top = false;
  w.visible_on_all_workspaces = false;
  w.skip_taskbar = false;
  w.resizable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.focus = true;
  w.focusable = true;
  return w;
}

// Unlike the main window, this one starts hidden and stays so until something shows it. It has no
// frame, floats above other windows on all workspaces and keeps out of the task bar, yet it can
// still take the focus.
shell::WindowConfig overlay_window() {
  shell::WindowConfig w;
  w.label = std::string(kOverlayLabel);
  w.page = "overlay.html";
  w.title = std::string(kProductName);
  w.size = {640, 220};
  w.min_size = shell::LogicalSize{320, 120};
  w.visible = false;
  w.decorations = false;
  w.transparent = true;
  w.always_on_top = true;
  w.visible_on_all_workspaces = true;
  w.skip_taskbar = true;
  w.resizable = true;
  w.maximizable = false;
  w.minimizable = false;
  w.closable = true;
  w.focus = true;
  w.focusable = true;
  return w;
}

}  // namespace

// This view and the two below refer to string literals, so they stay valid for the whole run.
std::string_view version() {
  return kVersion;
}
std::string_view update_endpoint() {
  return kUpdateEndpoint;
}
std::string_view update_public_key() {
  return kUpdatePublicKey;
}

shell::Context build_app_context() {
  shell::Context c;
  // Filled by position with three strings, so swapping two of them would still compile.
  c.identity = {std::string(kProductName), std::string(kVersion), std::string(kIdentifier)};
  c.windows = {main_window(), overlay_window()};
  // A directive named here replaces default-src for its kind of resource and does not add to it,
  // which is why 'self' is repeated. Inline styles and data: images are admitted; inline scripts
  // are not.
  c.security.directives = {
      "default-src 'self'",
      "script-src 'self'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' data:",
      "font-src 'self'",
      // The command channel is a WebKit message handler, not a network
      // request, so the pages need no connect source at all.
      "connect-src 'none'",
  };
  // Both windows share the one command list, so a command added to kAllowedCommands is open to the
  // overlay as well.
  c.permissions.windows = {std::string(kMainLabel), std::string(kOverlayLabel)};
  c.permissions.commands.assign(kAllowedCommands.begin(), kAllowedCommands.end());
  c.assets = page_assets();
  c.updater = {std::string(kUpdateEndpoint), std::string(kUpdatePublicKey), {}};
#ifdef VELLORA_TEST_UPDATE_SERVER
  // Test builds only: the loopback update server of the test run.
  if (const char* endpoint = std::getenv("VELLORA_TEST_UPDATE_ENDPOINT")) {
    // A variable that is set but empty still gives a non-null pointer, and so replaces the
    // endpoint with an empty string. The public key has no such override.
    c.updater.endpoint = endpoint;
  }
  if (const char* ca_file = std::getenv("VELLORA_TEST_UPDATE_CA_FILE")) {
    c.updater.ca_file = ca_file;
  }
#endif
  // The width and height must match the dimensions make_icon draws with.
  c.default_icon = {kIcon, 32, 32};
  return c;
}

}  // namespace vellora::config
