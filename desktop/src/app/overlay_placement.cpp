/*
 * Gives the overlay a starting position when no stored one exists. The window-state file is
 * consulted first, then the primary monitor and the window's width feed the position formula.
 */
#include "app/overlay_placement.h"

#include <string>

#include "platform/files/whole_file.h"
#include "platform/json/utf8.h"

namespace vellora::app {
namespace {

constexpr std::string_view kOverlay = "overlay";

// The file's text, or nullopt when it cannot be read as UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto text = files::read_whole_file(path);
  // Both layers are tested: the read may fail, or succeed without a value.
  if (!text || !text->has_value() || !json::is_valid_utf8(**text)) return std::nullopt;
  return std::move(*text);
}

}  // namespace

LogicalPosition default_overlay_position(const MonitorInfo& monitor, double outer_width) {
  const double scale = monitor.scale_factor;
  // Physical values are divided by the scale first. With x 1920, width 2560, scale 2 and outer
  // width 800: 960 + (1280 - 400) * 0.5 = 1400.
  const double x = static_cast<double>(monitor.x) / scale +
                   (static_cast<double>(monitor.width) / scale - outer_width / scale) * 0.5;
  const double y = static_cast<double>(monitor.y) / scale + OVERLAY_TOP_MARGIN;
  return {x, y};
}

bool window_state_names_overlay(std::string_view window_state_text) {
  return window_state_text.find("\"overlay\"") != std::string_view::npos;
}

void place_overlay_by_default(AppHandle& app) {
  if (!app.has_window(kOverlay)) return;

  if (auto config = app.config_dir()) {
    if (auto text = read_utf8_file(*config / ".window-state.json")) {
      if (window_state_names_overlay(*text)) return;
    }
  }

  auto monitor = app.primary_monitor(kOverlay);
  if (!monitor || !monitor->has_value()) return;

  // If the size query fails, width 0 puts the window's left edge on the monitor's centre line.
  double outer_width = 0.0;
  if (auto size = app.window_outer_size(kOverlay)) outer_width = size->width;

  (void)app.set_window_position(kOverlay, default_overlay_position(**monitor, outer_width));
}

}  // namespace vellora::app
