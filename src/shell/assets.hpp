// The interface's files, built into the executable, and the lookup that answers the
// web view's requests for the embedded origin.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnwell::shell {

// One built file: its absolute key ("/index.html") and its Brotli-compressed contents.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const unsigned char> compressed;
  std::size_t original_size = 0;
};

// The table generated at build time from the interface's dist directory.
std::span<const EmbeddedAsset> embedded_assets();

// An answer of the embedded origin: 200 with the asset, 400 for a malformed path, 500 when
// the table cannot serve even the index document; failures carry their reason as text.
struct AssetResponse {
  int status = 200;
  std::string key;  // the entry that was served; empty on failure
  std::string content_type;
  std::string body;
};

// Decodes %XX escapes; nullopt for a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// Decompresses one stream; nullopt when it is corrupt or not exactly original_size bytes.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed, std::size_t original_size);

// Media type by extension for the interface's own kinds, otherwise by the first bytes.
std::string content_type_for(std::string_view key, std::string_view body);

class AssetStore {
 public:
  explicit AssetStore(std::span<const EmbeddedAsset> table);

  const EmbeddedAsset* find(std::string_view key) const;

  // Answers a request path: the asset itself, or the index document for every path that
  // is not an asset (the interface's routes).
  AssetResponse respond(std::string_view request_path) const;

 private:
  const EmbeddedAsset* resolve(const std::string& path) const;

  std::unordered_map<std::string_view, const EmbeddedAsset*> by_key_;
};

}  // namespace tarnwell::shell
