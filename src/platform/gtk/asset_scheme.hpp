// The custom scheme that serves the embedded interface to the web views.
#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "shell/assets.hpp"

namespace tarnwell::platform::gtk {

inline constexpr char kScheme[] = "tarnwell";
inline constexpr char kOrigin[] = "tarnwell://localhost";

// Registers the scheme on the context as secure and CORS-enabled; lives as long as the context.
class AssetScheme {
 public:
  AssetScheme(WebKitWebContext* context, std::span<const shell::EmbeddedAsset> assets);
  AssetScheme(const AssetScheme&) = delete;
  AssetScheme& operator=(const AssetScheme&) = delete;

 private:
  static void handle(WebKitURISchemeRequest* request, gpointer self);

  shell::AssetStore store_;
};

}  // namespace tarnwell::platform::gtk
