/*
 * Keeps one pacer per window label and carries out the five pacer commands on it. Start puts a
 * fresh pacer in place and stop removes it; report, tick and reset go through with_pacer, which
 * skips its lambda when the label has no pacer. A command that arrives after stop therefore does
 * nothing.
 */
#include "pacer/pacer_map.h"

#include <cmath>

namespace vellora {

void PacerMap::start(std::string_view label, const Pacer& pacer) {
  std::lock_guard lock(mutex_);
  auto replacement = std::make_unique<LockedPacer>(pacer);
  auto it = pacers_.find(label);
  if (it == pacers_.end()) {
    pacers_.emplace(std::string(label), std::move(replacement));
  } else {
    // Nobody can be inside the old pacer now, since with_pacer keeps the map's mutex until its
    // body has returned.
    it->second = std::move(replacement);  // the old pacer goes here, under the lock
  }
}

bool PacerMap::stop(std::string_view label) {
  std::lock_guard lock(mutex_);
  auto it = pacers_.find(label);
  if (it == pacers_.end()) return false;
  pacers_.erase(it);
  return true;
}

bool PacerMap::contains(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return pacers_.find(label) != pacers_.end();
}

void pacer_start(PacerMap& pacers, std::string_view label, float line_height, float position,
                 float reading_speed) {
  pacers.start(label, Pacer(line_height, position, reading_speed));
}

void pacer_reader_at(PacerMap& pacers, std::string_view label, float at, double now_ms) {
  pacers.with_pacer(label, [&](Pacer& pacer) { pacer.reader_at(at, now_ms); });
}

std::optional<float> pacer_tick(PacerMap& pacers, std::string_view label, double now_ms) {
  std::optional<float> position;
  pacers.with_pacer(label, [&](Pacer& pacer) { position = pacer.tick(now_ms); });
  // JSON has no number for NaN or infinity, so such a position is reported as none, although the
  // pacer itself has already advanced to it.
  if (position && !std::isfinite(*position)) return std::nullopt;
  return position;
}

void pacer_reset(PacerMap& pacers, std::string_view label, float position) {
  pacers.with_pacer(label, [&](Pacer& pacer) { pacer.reset(position); });
}

void pacer_stop(PacerMap& pacers, std::string_view label) {
  pacers.stop(label);
}

}  // namespace vellora
