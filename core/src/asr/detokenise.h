// Token ids to text.
//
// Thread safety: pure function; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vellora {

// Appends the text of each id below the vocabulary's length (ids beyond it add
// nothing), with every U+2581 (the word-start mark) as a space, then splits at
// Unicode white space and joins the words with single spaces.
std::string detokenise(std::span<const std::uint64_t> tokens,
                       const std::vector<std::string>& vocabulary);

}  // namespace vellora
