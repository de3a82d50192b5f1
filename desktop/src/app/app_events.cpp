#include "app/app_events.h"

#include "app/menu_model.h"
#include "app/overlay.h"

namespace vellora::app {

void on_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id == kMenuQuit) {
    app.exit(0);
  } else if (item_id == kMenuAutoUpdates) {
    // The automatic-update toggle goes here with the updater.
  } else if (item_id == kMenuCheckUpdates) {
    // The interactive update check (a task on app.spawn) goes here with the updater.
  }
}

void on_window_event(AppHandle& app, std::string_view label, AppWindowEvent& event) {
  if (event.kind != AppWindowEvent::Kind::CloseRequested) return;
  if (label == kOverlayWindow) {
    event.prevent_close();
    close_overlay(app);
    return;
  }
  app.exit(0);
}

}  // namespace vellora::app
