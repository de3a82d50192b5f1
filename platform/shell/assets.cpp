/*
 * Turns a path requested by a page into the bytes and content type to serve. load_asset reduces
 * the path to a table key, finds the entry by binary search, unpacks its brotli stream and derives
 * the type from the key's extension. Nothing is cached, so each load decompresses again. A path
 * that is not in the table is a success holding nothing, while a stream that does not unpack to
 * its recorded size is an error.
 */
#include "platform/shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vellora::shell {

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  // The binary search relies on entries being in the byte order of string_view's less-than; out of
  // order, present paths can be missed. The result points into the table's own storage.
  auto found =
      std::lower_bound(entries.begin(), entries.end(), path,
                       [](const EmbeddedAsset& a, std::string_view p) { return a.path < p; });
  if (found == entries.end() || found->path != path) return nullptr;
  return &*found;
}

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
  }};
  // Drop the directories first, so that a dot in one is not taken for an extension: "/v1.2/readme"
  // has none.
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string extension = lower(name.substr(dot + 1));
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return std::string(type);
  }
  return "application/octet-stream";
}

Result<std::string, Error> brotli_decompress(std::span<const uint8_t> compressed, size_t size) {
  // One extra byte of room tells a stream longer than recorded from an exact one.
  std::string probe(size + 1, '\0');
  // Goes in as the room available and comes back as the bytes written.
  size_t probe_size = probe.size();
  auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &probe_size,
                                        reinterpret_cast<uint8_t*>(probe.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || probe_size != size) {
    return fail(Error{"embedded asset is damaged: it does not decompress to its recorded size"});
  }
  probe.resize(size);
  return probe;
}

Result<std::optional<ServedAsset>, Error> load_asset(const AssetTable& table,
                                                     std::string_view path) {
  auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  // The query is already cut, so "/?x=1" arrives here as "/" and becomes "/index.html"; "app.js"
  // gains its slash below.
  std::string key = path.empty() || path == "/" ? std::string("/index.html") : std::string(path);
  if (key.front() != '/') key.insert(key.begin(), '/');
  const EmbeddedAsset* asset = table.find(key);
  if (asset == nullptr) return std::optional<ServedAsset>{};
  auto bytes = TRY(brotli_decompress(asset->compressed, asset->size));
  return std::optional<ServedAsset>{ServedAsset{std::move(bytes), content_type_for(key)}};
}

}  // namespace vellora::shell
