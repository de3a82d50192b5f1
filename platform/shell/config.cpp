/*
 * Finds a window's configuration by label; the first match wins, null if none.
 */
#include "platform/shell/config.h"

namespace vellora::shell {

const WindowConfig* Context::window(std::string_view label) const {
  for (const auto& w : windows) {
    if (w.label == label) return &w;
  }
  return nullptr;
}

}  // namespace vellora::shell
