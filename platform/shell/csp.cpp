/*
 * Builds the policy header text and the per-use nonce source that can be added to it. csp_header
 * works on a copy of the directives, so the configured policy stays as it was, and appends the
 * extra sources to script-src.
 */
#include "platform/shell/csp.h"

#include <glib.h>
#include <sys/random.h>

#include <array>

namespace vellora::shell {

namespace {

std::string_view directive_name(std::string_view directive) {
  return directive.substr(0, directive.find(' '));
}

}  // namespace

std::string csp_header(const SecurityPolicy& policy, std::span<const std::string> script_sources) {
  std::vector<std::string> directives = policy.directives;
  bool has_script_src = false;
  for (const auto& d : directives)
    has_script_src = has_script_src || directive_name(d) == "script-src";
  if (!has_script_src) {
    // Without its own script-src the page would fall back to default-src;
    // start from those sources so that adding ours narrows nothing.
    std::string script_src = "script-src";
    for (const auto& d : directives) {
      // "default-src" is 11 characters long, so the rest keeps its leading space: "default-src
      // 'self'" yields "script-src 'self'".
      if (directive_name(d) == "default-src" && d.size() > 11) script_src += d.substr(11);
    }
    directives.push_back(script_src);
  }
  std::string header;
  for (const auto& d : directives) {
    if (!header.empty()) header += "; ";
    header += d;
    if (directive_name(d) == "script-src") {
      for (const auto& source : script_sources) {
        header += ' ';
        header += source;
      }
    }
  }
  return header;
}

std::string new_nonce_source() {
  std::array<guchar, 16> bytes{};
  size_t filled = 0;
  // getrandom may return fewer bytes than asked for, or -1 when interrupted, so repeat until all
  // 16 are filled.
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<size_t>(got);
  }
  gchar* encoded = g_base64_encode(bytes.data(), bytes.size());
  std::string source = "'nonce-";
  source += encoded;
  source += "'";
  g_free(encoded);
  return source;
}

}  // namespace vellora::shell
