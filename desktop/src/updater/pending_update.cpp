/*
 * Keeps at most one update behind a mutex and moves it in and out whole, so when two threads take
 * at once, one gets the update and the other gets none.
 */
#include "updater/pending_update.h"

#include <mutex>

namespace vellora::updater {
namespace {

struct Slot {
  std::mutex mutex;
  std::optional<PendingUpdate> update;
};

Slot& slot() {
  // Built on first use; the language makes that initialisation thread-safe.
  static Slot instance;
  return instance;
}

}  // namespace

std::optional<std::string> pending_update_version() {
  std::lock_guard lock(slot().mutex);
  if (!slot().update) return std::nullopt;
  return slot().update->record.version;
}

void store_pending_update(PendingUpdate update) {
  std::optional<PendingUpdate> dropped;
  {
    std::lock_guard lock(slot().mutex);
    dropped = std::exchange(slot().update, std::move(update));
  }
  // The replaced bytes are freed outside the lock.
}

std::optional<PendingUpdate> take_pending_update() {
  std::lock_guard lock(slot().mutex);
  return std::exchange(slot().update, std::nullopt);
}

}  // namespace vellora::updater
