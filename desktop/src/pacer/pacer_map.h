// The pacers of the application, one per window label, and the bodies of the
// five pacer commands over them.
//
// The map has one mutex and each pacer its own; the lock order is always the
// map, then the pacer. pacer_reader_at, pacer_tick and pacer_reset hold both
// while they call the window's pacer; pacer_start and pacer_stop take only the
// map's, and the pacer they replace or remove is destroyed under it.
//
// Threads: any thread may call the command functions, at any time. The
// command surface reads the arguments (in the order they are listed) and
// turns each result into JSON: null for the void ones; for pacer_tick the
// number written as a 32-bit float (its shortest text), or null for none.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "pacer/pacer.h"

namespace vellora {

class PacerMap {
 public:
  PacerMap() = default;
  PacerMap(const PacerMap&) = delete;
  PacerMap& operator=(const PacerMap&) = delete;

  // Stores a new pacer under `label`, destroying any pacer already there.
  void start(std::string_view label, const Pacer& pacer);

  // Removes and destroys the pacer of `label`; false when there was none.
  bool stop(std::string_view label);

  // Runs `body` on the pacer of `label` with the map and then the pacer
  // locked; false when the window has no pacer.
  template <typename Body>
  bool with_pacer(std::string_view label, Body&& body) {
    std::lock_guard map_lock(mutex_);
    auto it = pacers_.find(label);
    if (it == pacers_.end()) return false;
    std::lock_guard pacer_lock(it->second->mutex);
    body(it->second->pacer);
    return true;
  }

  bool contains(std::string_view label) const;

 private:
  struct LockedPacer {
    explicit LockedPacer(const Pacer& initial) : pacer(initial) {}
    std::mutex mutex;
    Pacer pacer;
  };

  mutable std::mutex mutex_;
  std::map<std::string, std::unique_ptr<LockedPacer>, std::less<>> pacers_;
};

// The command bodies. `label` is the calling window's label; the arguments
// are already read and converted (numbers to the types shown).

// line_height and position in px, reading_speed in px/s. Result: null.
void pacer_start(PacerMap& pacers, std::string_view label, float line_height, float position,
                 float reading_speed);

// at in px, now_ms the page's clock. Nothing without a pacer. Result: null.
void pacer_reader_at(PacerMap& pacers, std::string_view label, float at, double now_ms);

// The new scroll position in px; none (JSON null) when the window has no
// pacer or the position is not finite.
std::optional<float> pacer_tick(PacerMap& pacers, std::string_view label, double now_ms);

// position in px. Nothing without a pacer. Result: null.
void pacer_reset(PacerMap& pacers, std::string_view label, float position);

// Removes the window's pacer, if any. Result: null.
void pacer_stop(PacerMap& pacers, std::string_view label);

}  // namespace vellora
