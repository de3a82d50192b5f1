/*
 * Checks script ids and makes new ones. new_script_id fills 16 random bytes and has uuid_v4_text
 * format them. The check is looser than the UUID form: it ignores length and dash positions, so
 * "a-1" passes.
 */
#include "state/script_id.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "base/excerpt.h"

namespace vellora {
namespace {

bool is_id_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
}

}  // namespace

Result<void> check_script_id(std::string_view id) {
  bool valid = !id.empty();
  for (char c : id) valid = valid && is_id_char(c);
  if (!valid) return AppError::invalid("bad script id: " + excerpt(id));
  return {};
}

std::string uuid_v4_text(const unsigned char (&input)[16]) {
  unsigned char bytes[16];
  for (int i = 0; i < 16; ++i) bytes[i] = input[i];
  // The high four bits become the version, 4: 0xAB turns into 0x4B.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become binary 10, the variant: 0xFF turns into 0xBF.
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

Result<std::string> new_script_id() {
  unsigned char bytes[16];
  size_t filled = 0;
  // getrandom may be interrupted or return fewer bytes than asked, so the loop runs until all 16
  // are filled.
  while (filled < sizeof bytes) {
    const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return AppError::io(std::error_code(errno, std::system_category()));
    }
    filled += static_cast<size_t>(got);
  }
  return uuid_v4_text(bytes);
}

}  // namespace vellora
