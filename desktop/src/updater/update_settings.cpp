/*
 * Reads and flips one boolean kept as a small JSON record in the host's data folder. Reading goes
 * from path to file text to parser, and a step that yields nothing makes the answer true. Nothing
 * is cached, so a changed file is seen at the next call. Flipping uses the same read to learn the
 * current value, then rewrites the file in place with its negation.
 */
#include "updater/update_settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "base/app_error.h"
#include "log/log.h"
#include "platform/files/whole_file.h"
#include "platform/json/json.h"

namespace vellora::updater {
namespace {

constexpr std::array<std::string_view, 1> kSettingsFields = {"auto_check"};

// Creates or truncates the file (mode 0666 before the umask) and writes
// `text` in one go, without a temporary file.
Result<void, std::error_code> write_straight(const std::filesystem::path& path,
                                             std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::error_code(errno, std::generic_category());
  size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from `written` until the whole text
  // is out.
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saves errno before close, which may overwrite it.
      std::error_code ec(errno, std::generic_category());
      ::close(fd);
      return ec;
    }
    written += static_cast<size_t>(n);
  }
  // close can report a write error that surfaced late, so its failure counts as a failed save.
  if (::close(fd) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

}  // namespace

std::optional<std::filesystem::path> update_settings_path(UpdateHost& host) {
  auto folder = host.data_dir();
  if (!folder) return std::nullopt;
  return *folder / "updates.json";
}

std::optional<bool> parse_auto_check(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  // Stays empty when the record lacks the field, which keeps an absent setting apart from a stored
  // false.
  std::optional<bool> auto_check;
  const json::RecordShape shape{"Settings", kSettingsFields, false};
  auto read = json::read_record(*parsed, shape,
                                [&](size_t, const json::Value& value) -> Result<void, json::Error> {
                                  auto flag = TRY(json::read_bool(value));
                                  auto_check = flag;
                                  return {};
                                });
  if (!read) return std::nullopt;
  return auto_check;
}

bool auto_check_enabled(UpdateHost& host) {
  auto path = update_settings_path(host);
  if (!path) return true;
  auto text = files::read_whole_file(*path);
  if (!text || !text->has_value()) return true;
  return parse_auto_check(**text).value_or(true);
}

void toggle_auto_check(UpdateHost& host) {
  auto& logger = log::logger(log::Target::Updater);
  // A missing or damaged file reads as on, so toggling from that state stores false.
  bool current = auto_check_enabled(host);
  if (auto path = update_settings_path(host)) {
    json::Object record;
    record.push_back(json::Member{"auto_check", json::Value(!current)});
    auto written = write_straight(*path, json::to_compact(json::Value(std::move(record))));
    if (!written) {
      logger.warn("couldn't save the update setting: {}", AppError::io_reason(written.error()));
    }
  }
  logger.info("automatic update checks {}", current ? "off" : "on");
}

}  // namespace vellora::updater
