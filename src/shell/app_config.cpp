/*
 * Builds the application's fixed configuration from build-time constants and embedded data, and
 * returns it only after validate accepts it. validate requires the first window to be labelled
 * "main", the embedded table to hold /index.html, and the update endpoint to be https unless
 * insecure transport is switched on.
 */
#include "shell/app_config.hpp"

#include "shell/build_config.hpp"
#include "shell/icon.hpp"

namespace tarnwell::shell {

Identity application_identity() {
  return {
      .product_name = "Tarnwell",
      .version = build::kVersion,
      .identifier = "com.corvane.app",
      .package_name = "tarnwell-desktop",
      .package_description = "项目Tarnwell - 桌面端",
  };
}

WindowOptions main_window_options() {
  WindowOptions options;
  options.label = kMainWindowLabel;
  options.url = "index.html";
  options.title = "项目Tarnwell";
  options.size = LogicalSize{1200, 800};
  options.min_size = LogicalSize{800, 600};
  return options;
}

void validate(const AppConfig& config) {
  if (config.windows.empty() || config.windows.front().label != kMainWindowLabel) {
    throw ConfigError("the first window must be \"main\"");
  }
  const AssetStore store(config.assets);
  if (!store.find("/index.html")) throw ConfigError("the embedded interface has no /index.html");
  if (!config.update.dangerous_insecure_transport_protocol && !config.update.endpoint.starts_with("https://")) {
    throw ConfigError("the update endpoint must be an https address");
  }
}

AppConfig build_app_config() {
  AppConfig config{
      .identity = application_identity(),
      .windows = {main_window_options()},
      .update = {.endpoint = build::kUpdateEndpoint, .public_key = build::kUpdatePublicKey},
      .service_origin = build::kServiceOrigin,
      .assets = embedded_assets(),
      .icon_png = embedded_icon_png(),
      .default_icon_rgba = embedded_default_icon_rgba(),
  };
  validate(config);
  return config;
}

}  // namespace tarnwell::shell
