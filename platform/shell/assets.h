// Embedded page assets: a table of brotli-compressed files made at build time
// (see tools/embed_assets.cpp), looked up by path and decompressed on demand.
//
// Thread safety: the table is immutable; lookups may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell/shell_error.h"

namespace vellora::shell {

struct EmbeddedAsset {
  std::string_view path;                // "/index.html", "/assets/main-1a2b3c4d.js"
  std::span<const uint8_t> compressed;  // brotli stream
  size_t size = 0;                      // bytes once decompressed
};

struct AssetTable {
  std::span<const EmbeddedAsset> entries;  // sorted by path

  const EmbeddedAsset* find(std::string_view path) const;
};

struct ServedAsset {
  std::string bytes;
  std::string content_type;  // with "; charset=utf-8" for text types
};

// Content type by file extension (case-insensitive); unknown extensions are
// "application/octet-stream".
std::string content_type_for(std::string_view path);

// The asset at `path` ("/" means "/index.html"; a query or fragment is
// ignored), decompressed. Not in the table: nullopt. A stream that does not
// decompress to its recorded size is an error.
Result<std::optional<ServedAsset>, Error> load_asset(const AssetTable& table,
                                                     std::string_view path);

// Brotli helpers, also used by the build-time generator's tests.
Result<std::string, Error> brotli_decompress(std::span<const uint8_t> compressed, size_t size);

}  // namespace vellora::shell
