/*
 * Serves the embedded interface: a request path is percent-decoded, mapped to an entry of the
 * build-time table, Brotli-decompressed and given a media type. AssetStore indexes the table by
 * key once. respond runs those steps in order and turns each failure into a plain-text
 * AssetResponse. Paths that name no asset fall back to /index.html, so the interface's own routes
 * still load the page.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <array>

namespace tarnwell::shell {

namespace {

constexpr std::string_view kIndexKey = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with_bytes(std::string_view body, std::string_view prefix, std::size_t offset = 0) {
  return body.size() >= offset + prefix.size() && body.substr(offset, prefix.size()) == prefix;
}

std::string sniff_content_type(std::string_view body) {
  using namespace std::string_view_literals;
  if (starts_with_bytes(body, "RIFF") && starts_with_bytes(body, "WEBP", 8)) return "image/webp";
  if (starts_with_bytes(body, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(body, "\xff\xd8\xff"sv)) return "image/jpeg";
  if (starts_with_bytes(body, "GIF87a") || starts_with_bytes(body, "GIF89a")) return "image/gif";
  if (starts_with_bytes(body, "wOF2")) return "font/woff2";
  if (starts_with_bytes(body, "wOFF")) return "font/woff";
  return "application/octet-stream";
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two characters after the percent sign, so a trailing "%" or "%4" fails
    // instead of being copied literally.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Hex digits of either case combine as high*16+low, so "%2F" becomes '/', and the byte is
    // appended as it is.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t original_size) {
  std::string out(original_size, '\0');
  std::size_t decoded_size = original_size;
  // A stream that decodes to more than the recorded size fails with "needs more output".
  const auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded_size,
                                              reinterpret_cast<std::uint8_t*>(out.data()));
  // The status and the exact size must both match, so a stream that decodes to fewer bytes than
  // recorded also fails.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != original_size) return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view key, std::string_view body) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kByExtension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
  }};
  // The extension wins over the content; only keys without one of these four endings are sniffed
  // from their first bytes.
  for (const auto& [extension, type] : kByExtension) {
    if (key.ends_with(extension)) return std::string(type);
  }
  return sniff_content_type(body);
}

AssetStore::AssetStore(std::span<const EmbeddedAsset> table) {
  for (const auto& asset : table) by_key_.emplace(asset.key, &asset);
}

const EmbeddedAsset* AssetStore::find(std::string_view key) const {
  const auto it = by_key_.find(key);
  return it == by_key_.end() ? nullptr : it->second;
}

const EmbeddedAsset* AssetStore::resolve(const std::string& path) const {
  const std::string key = path.starts_with('/') ? path : "/" + path;
  // Tries the exact key, then a page without extension, then a directory: "docs" looks for /docs,
  // /docs.html and /docs/index.html in that order.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html"}) {
    if (const auto* asset = find(candidate)) return asset;
  }
  // Every unmatched path falls back here, so a null result means the table lacks /index.html.
  return find(kIndexKey);
}

AssetResponse AssetStore::respond(std::string_view request_path) const {
  auto failure = [](int status, std::string reason) {
    return AssetResponse{status, {}, "text/plain; charset=utf-8", std::move(reason)};
  };
  // Only one trailing slash is dropped, so "docs/" resolves like "docs"; "/" becomes empty and
  // then index.html.
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  auto path = percent_decode(request_path);
  if (!path) return failure(400, "malformed percent-encoding in request path");
  if (path->empty()) *path = "index.html";

  const EmbeddedAsset* asset = resolve(*path);
  if (!asset) return failure(500, "no embedded index document");
  auto body = brotli_decompress(asset->compressed, asset->original_size);
  if (!body) return failure(500, "corrupt embedded asset " + std::string(asset->key));
  std::string type = content_type_for(asset->key, *body);
  return AssetResponse{200, std::string(asset->key), std::move(type), std::move(*body)};
}

}  // namespace tarnwell::shell
