/*
 * Carries a command's answer to the page through a slot on the heap: resolve, reject and
 * reject_json all end in Slot::answer, which lets the first one through and drops later ones.
 */
#include "platform/shell/invoke.h"

#include <atomic>

#include "base/excerpt.h"
#include "platform/json/writer.h"

namespace vellora::shell {

struct Responder::Slot {
  std::string command;
  Deliver deliver;
  std::atomic<bool> answered{false};

  void answer(bool ok, std::string json) {
    // The exchange picks one winner when two threads answer at once; the other sees true and
    // leaves.
    if (answered.exchange(true)) return;
    if (deliver) deliver(ok, std::move(json));
  }
};

Responder::Responder(std::string command, Deliver deliver) : slot_(std::make_shared<Slot>()) {
  slot_->command = std::move(command);
  slot_->deliver = std::move(deliver);
}

Responder::~Responder() {
  if (slot_ && !slot_->answered.load()) {
    slot_->answer(false,
                  json::quote("command " + excerpt(slot_->command) + " ended without an answer"));
  }
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The old call's slot goes to a temporary, whose destructor answers it with an error if it is
    // still open.
    Responder dropped(std::move(*this));
    slot_ = std::move(other.slot_);
  }
  return *this;
}

void Responder::resolve(std::string result_json) {
  if (slot_) slot_->answer(true, std::move(result_json));
}

void Responder::reject(std::string_view message) {
  if (slot_) slot_->answer(false, json::quote(message));
}

void Responder::reject_json(std::string error_json) {
  if (slot_) slot_->answer(false, std::move(error_json));
}

bool Responder::answered() const {
  // An empty or moved-from Responder has nobody to answer, so it counts as answered.
  return !slot_ || slot_->answered.load();
}

}  // namespace vellora::shell
