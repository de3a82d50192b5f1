// Menu choices and window events: what the user does outside the pages.
//
// Thread safety: main thread only; the framework delivers these events one at
// a time from its event loop.
#pragma once

#include <string_view>

#include "app/app_handle.h"

namespace vellora::app {

// A window event as the handler sees it.
struct AppWindowEvent {
  enum class Kind {
    CloseRequested,
    Destroyed,  // the window is gone, whether or not it was asked to close
    Other,
  };
  Kind kind = Kind::Other;
  bool close_prevented = false;  // set by the handler: keep the window open

  void prevent_close() { close_prevented = true; }
};

// "quit" exits with 0; "auto-updates" toggles the automatic update checks;
// "check-updates" starts an interactive update check as a task. Any other id
// (the standard items among them) is ignored.
void on_menu_event(AppHandle& app, std::string_view item_id);

// A close request on the overlay hides it (close_overlay) and keeps it; a
// close request on any other window lets it close and exits with 0, and so
// does any other window's end by other means. Other events are ignored.
void on_window_event(AppHandle& app, std::string_view label, AppWindowEvent& event);

}  // namespace vellora::app
