#include "app/app_events.h"

#include "app/menu_model.h"
#include "app/overlay.h"
#include "app/update_host.h"
#include "pacer/pacer_map.h"
#include "state/app_state.h"
#include "updater/update_check.h"
#include "updater/update_settings.h"

namespace vellora::app {

void on_menu_event(AppHandle& app, std::string_view item_id) {
  if (item_id == kMenuQuit) {
    app.exit(0);
  } else if (item_id == kMenuAutoUpdates) {
    updater::toggle_auto_check(*make_update_host(app));
  } else if (item_id == kMenuCheckUpdates) {
    app.spawn([host = make_update_host(app)] { updater::poll_menu_update_check(host); });
  }
}

void on_window_event(AppHandle& app, std::string_view label, AppWindowEvent& event) {
  switch (event.kind) {
    case AppWindowEvent::Kind::CloseRequested:
      if (label == kOverlayWindow) {
        event.prevent_close();
        close_overlay(app);
        return;
      }
      app.exit(0);
      return;
    case AppWindowEvent::Kind::Destroyed:
      // Another program can destroy a window without asking it to close.
      if (label == kOverlayWindow) {
        // The overlay's page went with it and can no longer end following:
        // end it here, so the microphone is not left open.
        close_overlay(app);
        if (AppState* state = app.state()) pacer_stop(state->pacers, label);
        return;
      }
      // The hidden overlay must not keep the application running.
      app.exit(0);
      return;
    case AppWindowEvent::Kind::Other: return;
  }
}

}  // namespace vellora::app
