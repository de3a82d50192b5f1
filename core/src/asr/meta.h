// The decoder's settings, as read from the model folder's "meta.json".
// Fields are in the file's field order.
#pragma once

#include <cstdint>
#include <vector>

namespace vellora {

struct Meta {
  std::uint64_t blank =
      0;  // token id of the blank symbol; the joint's first blank + 1 scores are tokens
  std::vector<std::uint64_t> durations;  // frame advance of each duration class, encoder frames
  std::uint64_t max_symbols = 0;  // tokens one frame may emit before a zero duration moves on
  std::uint64_t pred_layers = 0;  // first dimension of the prediction network's states
  std::uint64_t pred_hidden = 0;  // last dimension of the prediction network's states

  bool operator==(const Meta&) const = default;
};

}  // namespace vellora
