/*
 * Runs the start-up steps in an order where each builds on earlier ones: the data folder gives the
 * paths, the paths and the resource folder give the AppState, and the update host tells the menu
 * whether automatic checks are on before the update thread takes it over. A checked step that
 * fails returns a SetupError at once, so the later steps do not run.
 */
#include "app/setup.h"

#include <filesystem>
#include <system_error>

#include "app/app_events.h"
#include "app/menu_model.h"
#include "app/overlay_placement.h"
#include "app/update_host.h"
#include "base/app_error.h"
#include "state/app_paths.h"
#include "state/app_state.h"
#include "updater/update_schedule.h"
#include "updater/update_settings.h"

namespace vellora::app {

Result<void, SetupError> setup_app(AppHandle& app) {
  auto data_dir = app.data_dir();
  if (!data_dir) return SetupError{data_dir.error().message};

  const std::filesystem::path recordings = *data_dir / "recordings";
  std::error_code error;
  // Given an error_code, this reports failure through it and does not throw; a folder left by an
  // earlier start is no error.
  std::filesystem::create_directories(recordings, error);
  if (error) return SetupError{fmt_app_error(AppError::io(error))};

  auto paths = init_app_paths(*data_dir, recordings);
  if (!paths) return SetupError{fmt_app_error(paths.error())};

  auto resources = app.resource_dir();
  if (!resources) return SetupError{resources.error().message};
  const std::filesystem::path model_dir = *resources / "models" / "eng1";

  app.manage_state(std::make_shared<AppState>(model_dir, std::move(*paths)));

  place_overlay_by_default(app);

  std::shared_ptr<updater::UpdateHost> update_host = make_update_host(app);
  const bool auto_updates = updater::auto_check_enabled(*update_host);
  if (auto installed = app.set_app_menu(build_app_menu(auto_updates)); !installed) {
    return SetupError{installed.error().message};
  }
  app.on_menu_event(
      [](AppHandle& handle, std::string_view item_id) { on_menu_event(handle, item_id); });

  updater::start_update_thread(std::move(update_host));
  return {};
}

}  // namespace vellora::app
