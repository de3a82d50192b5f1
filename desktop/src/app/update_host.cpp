#include "app/update_host.h"

#include <string_view>

namespace vellora::app {
namespace {

// Update dialogs carry the product name as their title.
constexpr std::string_view kDialogTitle = "Vellora";

template <typename T>
std::optional<T> value_or_none(FrameworkResult<T> result) {
  if (!result) return std::nullopt;
  return std::move(result).value();
}

class AppUpdateHost : public updater::UpdateHost {
 public:
  explicit AppUpdateHost(std::shared_ptr<AppHandle> app)
      : app_(std::move(app)),
        data_dir_(value_or_none(app_->data_dir())),
        executable_(value_or_none(app_->executable_path())),
        config_(app_->updater_config()) {}

  std::optional<std::filesystem::path> data_dir() override { return data_dir_; }
  void show_message(std::string text) override { app_->show_message_dialog(kDialogTitle, text); }
  EventSink& events() override { return *app_; }
  updater::UpdaterConfig updater_config() override { return config_; }
  std::optional<std::filesystem::path> executable_path() override { return executable_; }

  // The handle runs the executable found at start-up again, which is where
  // the install put the new version.
  Result<void, std::string> restart(const std::filesystem::path&) override {
    app_->restart();
    return fail(std::string("the application could not be restarted"));
  }

 private:
  std::shared_ptr<AppHandle> app_;
  std::optional<std::filesystem::path> data_dir_;
  std::optional<std::filesystem::path> executable_;
  updater::UpdaterConfig config_;
};

}  // namespace

std::shared_ptr<updater::UpdateHost> make_update_host(AppHandle& app) {
  return std::make_shared<AppUpdateHost>(app.clone());
}

}  // namespace vellora::app
