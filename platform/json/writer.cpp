/*
 * Turns a value tree into JSON text by appending to one output string. to_compact and to_pretty
 * start the same recursive walk, which differs only in the line breaks, indentation and key
 * spacing it adds. Strings, keys included, go through append_string, and floats of both widths
 * through one layout routine that rearranges the digits of the standard library's scientific form.
 */
#include "platform/json/writer.h"

#include <charconv>
#include <cmath>

namespace vellora::json {
namespace {

// Lays out the shortest round-trip digits of a float the way JSON writers
// commonly do: plain decimals while the point stays within `max_int_digits`
// of the first digit and the number is not below 1e-6, exponent form
// otherwise ("25.0", "0.0001", "1e20", "1.5e-7").
template <typename F>
std::string format_float(F value, int max_int_digits) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // Scientific form gives the shortest digits and their exponent directly.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold the shortest form
  std::string_view raw(buf, static_cast<size_t>(end - buf));
  std::string out;
  if (raw.front() == '-') {
    out += '-';
    raw.remove_prefix(1);
  }
  const size_t e = raw.find('e');
  std::string digits;
  for (char c : raw.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = raw.substr(e + 1);
  // from_chars does not accept a leading plus, so "+20" would leave the exponent at 0; a minus is
  // parsed as it stands.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // Whole numbers: 2.5e+01 gives digits "25" and point 2, so "25.0"; 1e+02 gives one digit and
  // point 3, so two zeros are padded. Zero has digit "0" and point 1 and comes out as "0.0".
  if (length <= point && point <= max_int_digits) {
    out += digits;
    out.append(static_cast<size_t>(point - length), '0');
    out += ".0";
  } else if (0 < point && point <= max_int_digits) {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  } else if (-6 < point && point <= 0) {
    // 1e-04 has point -3, so three zeros precede its digit. 1e-6 has point -5 and still lands
    // here; 1.5e-7 has point -6 and takes the exponent form.
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

void append_number(std::string& out, const Number& n) {
  switch (n.kind()) {
    case Number::Kind::Unsigned: out += std::to_string(n.unsigned_value()); break;
    case Number::Kind::Signed: out += std::to_string(n.signed_value()); break;
    case Number::Kind::Double: out += format_f64(n.to_double()); break;
    // Narrowed first so that the shortest digits are sought at 32-bit width; 0.1f formatted as a
    // double would print 0.10000000149011612.
    case Number::Kind::Single: out += format_f32(static_cast<float>(n.to_double())); break;
  }
}

void append_indent(std::string& out, int depth) {
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

void write_value(std::string& out, const Value& value, bool pretty, int depth) {
  switch (value.type()) {
    case Type::Null: out += "null"; return;
    case Type::Bool: out += value.as_bool() ? "true" : "false"; return;
    case Type::Number: append_number(out, value.as_number()); return;
    case Type::String: append_string(out, value.as_string()); return;
    case Type::Sequence: {
      const Array& items = value.as_array();
      // Returning early keeps the brackets together; the pretty branch after the loop would put a
      // line break between them.
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        if (pretty) {
          out += '\n';
          append_indent(out, depth + 1);
        }
        write_value(out, items[i], pretty, depth + 1);
      }
      if (pretty) {
        out += '\n';
        // depth is the container's own level, so the closing bracket lines up with the line that
        // opened it.
        append_indent(out, depth);
      }
      out += ']';
      return;
    }
    case Type::Map: {
      const Object& members = value.as_object();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      for (size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        if (pretty) {
          out += '\n';
          append_indent(out, depth + 1);
        }
        append_string(out, members[i].key);
        out += pretty ? ": " : ":";
        write_value(out, members[i].value, pretty, depth + 1);
      }
      if (pretty) {
        out += '\n';
        append_indent(out, depth);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string to_compact(const Value& value) {
  std::string out;
  write_value(out, value, false, 0);
  return out;
}

std::string to_pretty(const Value& value) {
  std::string out;
  write_value(out, value, true, 0);
  return out;
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the c < 0x20 test, so
    // UTF-8 text would be escaped as control characters.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

std::string quote(std::string_view text) {
  std::string out;
  // Room for the text and its two quotes; escapes make the string grow past it.
  out.reserve(text.size() + 2);
  append_string(out, text);
  return out;
}

// The widest plain form: 13 digits before the point for 32-bit floats, 16
// for 64-bit ones.
std::string format_f32(float value) {
  return format_float(value, 13);
}
std::string format_f64(double value) {
  // 1e15 has 16 digits before the point and is written in full; 1e16 has 17 and becomes "1e16".
  return format_float(value, 16);
}

}  // namespace vellora::json
