/*
 * Runs one update check from start to finish on the calling thread: look for a waiting update, ask
 * the service, download, store, announce. Each step that fails or finds nothing to do ends the
 * run, so the slot changes only after a successful download.
 */
#include "updater/update_check.h"

#include <fmt/format.h>

#include "base/excerpt.h"
#include "log/log.h"
#include "updater/pending_update.h"
#include "updater/updater.h"

namespace vellora::updater {
namespace {

std::string ready_text(const std::string& version) {
  return fmt::format("Vellora {} is ready. Restart to update.", version);
}

void check_failed(UpdateHost& host, bool interactive, const UpdateError& error) {
  log::logger(log::Target::Updater).warn("update check: {}", error.text());
  if (interactive) show_update_message(host, "Couldn't check for updates. Try again later.");
}

}  // namespace

void show_update_message(UpdateHost& host, std::string text) {
  host.show_message(std::move(text));
}

void check_for_updates(UpdateHost& host, bool interactive) {
  // A waiting update ends the check before any network use. The slot is not held meanwhile, so two
  // checks may both find it empty and download; the later store then replaces the earlier one.
  if (auto waiting = pending_update_version()) {
    if (interactive) show_update_message(host, ready_text(*waiting));
    return;
  }

  auto updater = Updater::create(host.updater_config());
  if (!updater) return check_failed(host, interactive, updater.error());
  auto found = updater->check();
  if (!found) return check_failed(host, interactive, found.error());
  // The outer result says whether the check worked, the inner optional whether it found an update.
  if (!*found) {
    if (interactive) show_update_message(host, "Vellora is up to date.");
    return;
  }

  UpdateRecord record = std::move(**found);
  auto bytes = updater->download(record);
  if (!bytes) {
    log::logger(log::Target::Updater).warn("update download: {}", bytes.error().text());
    if (interactive) show_update_message(host, "Couldn't download the update. Try again later.");
    return;
  }
  log::logger(log::Target::Updater).info("update {} downloaded", excerpt(record.version));
  // Copied because the record is moved into the slot before the last dialog needs the version.
  std::string version = record.version;
  store_pending_update(PendingUpdate{std::move(record), std::move(bytes).value()});
  // Sent after the store, so a listener asking for the waiting version can find it.
  host.events().emit_all("changed", "[\"update\"]");
  if (interactive) show_update_message(host, ready_text(version));
}

void poll_menu_update_check(std::shared_ptr<UpdateHost> host) {
  if (host) check_for_updates(*host, true);
}

}  // namespace vellora::updater
