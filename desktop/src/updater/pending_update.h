// The one process-wide slot of a downloaded update waiting to be installed.
//
// Thread safety: every function may be called from any thread; the slot's
// mutex is held only for the copy, the swap or the take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updater/updater.h"

namespace vellora::updater {

struct PendingUpdate {
  UpdateRecord record;
  std::vector<uint8_t> bytes;  // the package, already verified against record.signature
};

// A copy of the waiting update's version, or none.
std::optional<std::string> pending_update_version();

// Puts `update` in the slot; an update waiting there is dropped.
void store_pending_update(PendingUpdate update);

// Takes the waiting update out; the slot is empty afterwards.
std::optional<PendingUpdate> take_pending_update();

}  // namespace vellora::updater
