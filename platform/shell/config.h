// The built-in configuration the desktop layer is started with: identity,
// window definitions, page policy, permission set, embedded assets and the
// updater's settings. Plain data; the application fills it once at start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell/assets.h"
#include "platform/shell/permissions.h"

namespace vellora::shell {

// Sizes in logical pixels of the window's content area.
struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct WindowConfig {
  std::string label;  // "main", "overlay": how every part of the application names it
  std::string page;   // asset path without the leading slash, e.g. "index.html"
  std::string title;
  LogicalSize size;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
  bool visible = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool center = false;
  bool maximized = false;
  bool fullscreen = false;
  bool focus = true;      // takes focus when created
  bool focusable = true;  // can take focus at all
};

// Content security policy as directives in order, each "name sources...".
// The framework completes "script-src" with its script hashes and a nonce.
struct SecurityPolicy {
  std::vector<std::string> directives;
};

struct UpdaterSettings {
  std::string endpoint;    // HTTPS URL of the release manifest
  std::string public_key;  // base64 text of a minisign public-key file
  std::string ca_file;     // PEM certificates to trust; empty: the system's
};

struct Identity {
  std::string product_name;  // "Vellora"
  std::string version;       // "0.1.2"
  std::string identifier;    // "app.vellora.desktop"
};

// 32 x 32 RGBA pixels, row by row (4096 bytes).
struct Icon {
  std::span<const uint8_t> rgba;
  int width = 0;
  int height = 0;
};

struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;  // created in this order
  SecurityPolicy security;
  PermissionSet permissions;
  AssetTable assets;
  UpdaterSettings updater;
  Icon default_icon;

  const WindowConfig* window(std::string_view label) const;
};

}  // namespace vellora::shell
