// Small UTF-8 walking helpers for the tracker's word handling. An ill-formed
// sequence reads as U+FFFD, one per maximal ill-formed subpart when walking
// forward.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellora::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The character starting at byte `i`; moves `i` past it. i < text.size().
char32_t decode_next(std::string_view text, std::size_t& i);

// The character ending at byte `i`; moves `i` to its start. i > 0.
char32_t decode_prev(std::string_view text, std::size_t& i);

void append(std::string& out, char32_t c);

}  // namespace vellora::utf8
