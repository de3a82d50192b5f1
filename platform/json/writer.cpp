#include "platform/json/writer.h"

#include <charconv>
#include <cmath>

namespace vellora::json {
namespace {

// Turns the shortest round-trip text of std::to_chars into JSON's usual
// form: "25" -> "25.0", "1e+20" -> "1e20", "1e-07" -> "1e-7".
std::string tidy_float_text(std::string_view raw) {
  const size_t e = raw.find('e');
  if (e == std::string_view::npos) {
    std::string out(raw);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
  }
  std::string out(raw.substr(0, e));
  out += 'e';
  std::string_view exponent = raw.substr(e + 1);
  if (!exponent.empty() && exponent[0] == '+') exponent.remove_prefix(1);
  bool negative = false;
  if (!exponent.empty() && exponent[0] == '-') {
    negative = true;
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  if (negative) out += '-';
  out += exponent;
  return out;
}

template <typename F>
std::string format_float(F value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;  // 64 bytes always hold the shortest form
  return tidy_float_text(std::string_view(buf, end - buf));
}

void append_number(std::string& out, const Number& n) {
  switch (n.kind()) {
    case Number::Kind::Unsigned: out += std::to_string(n.unsigned_value()); break;
    case Number::Kind::Signed: out += std::to_string(n.signed_value()); break;
    case Number::Kind::Double: out += format_f64(n.to_double()); break;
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
  out.reserve(text.size() + 2);
  append_string(out, text);
  return out;
}

std::string format_f32(float value) {
  return format_float(value);
}
std::string format_f64(double value) {
  return format_float(value);
}

}  // namespace vellora::json
