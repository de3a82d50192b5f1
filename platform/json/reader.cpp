/*
 * Parses JSON text by recursive descent in a single forward pass. One cursor and the line and
 * column that go with it are shared by all the parsing methods; each method starts on the first
 * byte of its construct and leaves the cursor just after the last. Most errors are raised after
 * consuming the offending byte, so that the current position names it. At the end of the text they
 * name the last byte read. Strings are scanned in blocks for speed, and containers pass their
 * depth down so that nesting stays bounded.
 */
#include "platform/json/reader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/json/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellora::json {
namespace {

// The power of ten of a well-formed JSON number's first significant digit
// (0 for "1.5", -3 for "0.001", 3 for "10e2"), saturated far beyond the
// range of a double. Only called for a number that is not zero.
int64_t decimal_magnitude(std::string_view number) {
  constexpr int64_t kFar = int64_t{1} << 40;
  const size_t exponent_at = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponent_at);
  int64_t exponent = 0;
  if (exponent_at != std::string_view::npos) {
    std::string_view text = number.substr(exponent_at + 1);
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+') text.remove_prefix(1);
    // Saturates at every step: with the value capped at 2^40, multiplying by ten stays far inside
    // 64 bits however many digits the exponent has.
    for (char c : text) exponent = std::min(kFar, exponent * 10 + (c - '0'));
    if (negative) exponent = -exponent;
  }
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  // For "10e2" the first digit is at 0 and the point counts as 2, giving place 1 and, with the
  // exponent, 3. For "0.001" the digit is at 4 and the point at 1, giving -3.
  const int64_t place = first < point ? static_cast<int64_t>(point - first) - 1
                                      : -static_cast<int64_t>(first - point);
  return std::clamp(place, -kFar, kFar) + exponent;
}

// Bounds the recursion between parse_value, array and object, and with it the use of the call
// stack.
constexpr int kMaxDepth = 128;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<Value, Error> document() {
    skip_blanks();
    auto value = parse_value(0);
    if (!value) return value;
    skip_blanks();
    if (i_ < text_.size()) {
      // Consumes the first extra byte so that the error points at it, not at the end of the value.
      advance();
      return error("trailing characters");
    }
    return value;
  }

 private:
  bool at_end() const { return i_ >= text_.size(); }
  char peek() const { return text_[i_]; }

  // Consumes one byte; the position then names it.
  char advance() {
    const char c = text_[i_++];
    // Column 0 means that nothing of the new line has been read; its first byte then becomes
    // column 1.
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    return c;
  }

  Position here() const { return {line_, column_}; }
  Error error(std::string message) const { return {std::move(message), here()}; }

  void skip_blanks() {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      advance();
    }
  }

  // Chooses by the first byte alone. `depth` is the number of containers already open around this
  // value, 0 for the outermost one.
  Result<Value, Error> parse_value(int depth) {
    if (at_end()) return error("EOF while parsing a value");
    const char c = peek();
    switch (c) {
      case 'n': return literal("null", Value(nullptr));
      case 't': return literal("true", Value(true));
      case 'f': return literal("false", Value(false));
      case '"': {
        advance();
        // Taken after the quote is consumed, so the span starts on the opening quote and ends on
        // the closing one.
        const Position start = here();
        auto s = TRY(string_body());
        Value v(std::move(s));
        v.set_span(start, here());
        return v;
      }
      case '[': return array(depth);
      case '{': return object(depth);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        advance();
        return error("expected value");
    }
  }

  // The caller has seen only the first letter, so comparing starts at the second. `nul` ends in
  // the EOF error, `nulx` in "expected ident" at column 4.
  Result<Value, Error> literal(std::string_view word, Value value) {
    advance();
    const Position start = here();
    for (size_t k = 1; k < word.size(); ++k) {
      if (at_end()) return error("EOF while parsing a value");
      if (advance() != word[k]) return error("expected ident");
    }
    value.set_span(start, here());
    return value;
  }

  Result<Value, Error> number() {
    const size_t begin = i_;
    // The first character is not consumed yet, hence the added one. It is a digit or a minus sign,
    // so the number starts on the current line.
    Position start{line_, column_ + 1};
    bool is_float = false;
    if (peek() == '-') advance();
    if (at_end()) return error("EOF while parsing a value");
    if (peek() == '0') {
      advance();
      // A leading zero must stand alone: `0` and `0.5` pass, `01` fails at its second digit.
      if (!at_end() && peek() >= '0' && peek() <= '9') {
        advance();
        return error("invalid number");
      }
    } else if (peek() >= '1' && peek() <= '9') {
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    } else {
      advance();
      return error("invalid number");
    }
    if (!at_end() && peek() == '.') {
      is_float = true;
      advance();
      if (at_end()) return error("EOF while parsing a value");
      if (peek() < '0' || peek() > '9') {
        advance();
        return error("invalid number");
      }
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      is_float = true;
      advance();
      if (!at_end() && (peek() == '+' || peek() == '-')) advance();
      if (at_end()) return error("EOF while parsing a value");
      if (peek() < '0' || peek() > '9') {
        advance();
        return error("invalid number");
      }
      while (!at_end() && peek() >= '0' && peek() <= '9') advance();
    }
    const std::string_view digits = text_.substr(begin, i_ - begin);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    Value value;
    // Without fraction or exponent the number is kept exactly where 64 bits allow.
    // 18446744073709551615 still fits the unsigned branch; one more falls through to the float
    // branch below and may lose digits.
    if (!is_float) {
      if (digits[0] == '-') {
        int64_t v;
        if (std::from_chars(first, last, v).ec == std::errc())
          value = Value(Number::from_signed(v));
        else
          is_float = true;  // beyond 64 bits: kept as a float
      } else {
        uint64_t v;
        if (std::from_chars(first, last, v).ec == std::errc())
          value = Value(Number::from_unsigned(v));
        else
          is_float = true;
      }
    }
    if (is_float) {
      double d = 0;
      const auto [ptr, ec] = std::from_chars(first, last, d);
      (void)ptr;
      if (ec == std::errc::result_out_of_range) {
        // Too small reads as zero; too large is refused.
        if (decimal_magnitude(digits) >= 0) return error("number out of range");
        d = digits[0] == '-' ? -0.0 : 0.0;
      } else if (ec != std::errc() || !std::isfinite(d)) {
        return error("number out of range");
      }
      value = Value(Number::from_double(d));
    }
    value.set_span(start, here());
    return value;
  }

  Result<uint32_t, Error> hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_end()) return error("EOF while parsing a string");
      const char c = advance();
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        v |= static_cast<uint32_t>(c - 'A' + 10);
      else
        return error("invalid escape");
    }
    return v;
  }

  // Writes one code point in one to four bytes: 0x20AC becomes E2 82 AC. Surrogates must be joined
  // before the call, since this method does not check for them.
  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Whether any of the eight bytes at `p` is a quote, a backslash or a
  // control character. Each test works on seven bits per byte, so no sum
  // carries into the next byte.
  static bool ends_plain_run(const char* p) {
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    // The XOR turns a matching byte into zero. Adding 0x7F to the low seven bits sets the high bit
    // unless they are all zero, and OR with `d` covers bytes of 0x80 and above. After the
    // inversion only matching bytes keep their high bit.
    const auto equal = [&](uint64_t v) {
      const uint64_t d = x ^ (kOnes * v);
      return ~(((d & kLow) + kLow) | d) & kHigh;
    };
    // Adding 0x60 to the low seven bits reaches 0x80 from 0x20 on: a space gives 0x80, 0x1F gives
    // 0x7F. OR with `x` keeps bytes of a multi-byte character from counting as control characters.
    const uint64_t below_space = ~(((x & kLow) + kOnes * (0x80 - 0x20)) | x) & kHigh;
    return (equal('"') | equal('\\') | below_space) != 0;
  }

#if defined(__SSE2__)
  // How many of the sixteen bytes at `p` come before the first quote,
  // backslash or control character (16 when there is none).
  static int plain_bytes_of_16(const char* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    // The minimum with 0x1F equals the byte only when the byte is at most 0x1F. The comparison is
    // unsigned, so bytes from 0x80 up stay plain.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);
    const auto ends = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quote, backslash), control)));
    // Bit k of the mask stands for byte k, so the number of trailing zeros is the number of plain
    // bytes before the first end.
    return ends == 0 ? 16 : std::countr_zero(ends);
  }
#endif

  // Where the string whose escape starts at `from` ends: the first quote
  // after an even number of backslashes, or npos.
  size_t closing_quote(size_t from) const {
    for (size_t quote = text_.find('"', from); quote != std::string_view::npos;
         quote = text_.find('"', quote + 1)) {
      // Counts back no further than `from`. In `\\"` two backslashes form a pair and the quote
      // closes the string; in `\"` the single one escapes the quote and the search goes on.
      size_t backslashes = 0;
      while (quote - backslashes > from && text_[quote - backslashes - 1] == '\\') ++backslashes;
      if (backslashes % 2 == 0) return quote;
    }
    return std::string_view::npos;
  }

  // Reads after the opening quote, up to and including the closing one.
  Result<std::string, Error> string_body() {
    std::string out;
    bool reserved = false;
    size_t run_start = i_;
    // Plain bytes are copied in whole runs. `run_start` marks the first byte not yet copied, so it
    // must be set again after every escape, or the escape's own text would be copied too.
    const auto flush = [&] { out.append(text_.substr(run_start, i_ - run_start)); };
    while (true) {
      if (at_end()) return error("EOF while parsing a string");
      const char c = peek();
      if (c == '"') {
        flush();
        advance();
        break;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        advance();
        return error("control character (\\u0000-\\u001F) found while parsing a string");
      }
      if (c != '\\') {
        // A run of plain bytes holds no line feed: move over it in one step,
        // eight bytes at a time while none of them ends the run.
        size_t end = i_ + 1;
#if defined(__SSE2__)
        while (end + 16 <= text_.size()) {
          const int plain = plain_bytes_of_16(text_.data() + end);
          end += static_cast<size_t>(plain);
          if (plain < 16) break;
        }
#endif
        while (end + 8 <= text_.size() && !ends_plain_run(text_.data() + end)) end += 8;
        while (end < text_.size()) {
          const auto b = static_cast<unsigned char>(text_[end]);
          if (b == '"' || b == '\\' || b < 0x20) break;
          ++end;
        }
        // Columns count bytes, not characters: an é written in UTF-8 takes two.
        column_ += static_cast<uint32_t>(end - i_);
        i_ = end;
        continue;
      }
      if (!reserved) {
        reserved = true;
        if (const size_t close = closing_quote(i_); close != std::string_view::npos)
          out.reserve(close - run_start);
      }
      flush();
      advance();
      if (at_end()) return error("EOF while parsing a string");
      const char e = advance();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = TRY(hex4());
          uint32_t cp = unit;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return error("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(i_, 2) != "\\u") return error("unexpected end of hex escape");
            advance();
            advance();
            auto low = TRY(hex4());
            if (low < 0xDC00 || low > 0xDFFF) return error("lone leading surrogate in hex escape");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default: return error("invalid escape");
      }
      run_start = i_;
    }
    // Checked once on the decoded text. Escapes add only well-formed sequences, so a failure comes
    // from raw bytes of the input; the error points at the closing quote.
    if (!is_valid_utf8(out)) return error("invalid unicode code point");
    return out;
  }

  Result<Value, Error> array(int depth) {
    advance();
    const Position start = here();
    // The outermost container arrives with depth 0, so the 128th nested one still passes and the
    // 129th is refused at its opening bracket.
    if (depth + 1 > kMaxDepth) return error("recursion limit exceeded");
    Array items;
    skip_blanks();
    if (at_end()) return error("EOF while parsing a list");
    if (peek() == ']') {
      advance();
    } else {
      while (true) {
        auto item = parse_value(depth + 1);
        if (!item) return item;
        items.push_back(std::move(item).value());
        skip_blanks();
        if (at_end()) return error("EOF while parsing a list");
        const char c = advance();
        if (c == ']') break;
        if (c != ',') return error("expected `,` or `]`");
        skip_blanks();
        // Looked for here because parse_value would report the bracket as "expected value". When
        // the text ends after the comma, parse_value gives the EOF error.
        if (!at_end() && peek() == ']') {
          advance();
          return error("trailing comma");
        }
      }
    }
    Value v(std::move(items));
    v.set_span(start, here());
    return v;
  }

  Result<Value, Error> object(int depth) {
    advance();
    const Position start = here();
    if (depth + 1 > kMaxDepth) return error("recursion limit exceeded");
    Object members;
    skip_blanks();
    if (at_end()) return error("EOF while parsing an object");
    if (peek() == '}') {
      advance();
    } else {
      while (true) {
        // Matters from the second member on, when the text ends after a comma; peek must not be
        // called at the end.
        if (at_end()) return error("EOF while parsing an object");
        if (peek() != '"') {
          advance();
          return error("key must be a string");
        }
        advance();
        auto key = TRY(string_body());
        // Kept with the member, because a reader that finds a duplicate field reports it at the
        // key and not at the value.
        const Position key_end = here();
        skip_blanks();
        if (at_end()) return error("EOF while parsing an object");
        if (advance() != ':') return error("expected `:`");
        skip_blanks();
        auto value = parse_value(depth + 1);
        if (!value) return value;
        // Members keep the order of the text, and a repeated key is stored again, not refused;
        // read_record does the refusing.
        members.push_back({std::move(key), std::move(value).value(), key_end});
        skip_blanks();
        if (at_end()) return error("EOF while parsing an object");
        const char c = advance();
        if (c == '}') break;
        if (c != ',') return error("expected `,` or `}`");
        skip_blanks();
        if (!at_end() && peek() == '}') {
          advance();
          return error("trailing comma");
        }
      }
    }
    Value v(std::move(members));
    v.set_span(start, here());
    return v;
  }

  // A view, not a copy: the text must outlive the parser. The strings of the finished tree are
  // copies of their own.
  std::string_view text_;
  size_t i_ = 0;
  uint32_t line_ = 1;
  uint32_t column_ = 0;
};

}  // namespace

Result<Value, Error> parse(std::string_view text) {
  return Parser(text).document();
}

}  // namespace vellora::json
