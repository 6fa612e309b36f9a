// The application's fixed configuration: identity, the main window, icons, the update
// settings and the embedded interface. Built once at start-up, then read-only.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/platform.hpp"

namespace tarnwell::shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string package_description;
};

struct UpdateConfig {
  // https address with the placeholders {{target}}, {{arch}} and {{current_version}}.
  std::string endpoint;
  // Base64 of a minisign public key file (comment line and key line).
  std::string public_key;
  bool dangerous_insecure_transport_protocol = false;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowOptions> windows;  // created at start, in order; the first is "main"
  UpdateConfig update;
  std::string service_origin;
  std::span<const EmbeddedAsset> assets;
  std::span<const unsigned char> icon_png;
  std::span<const unsigned char> default_icon_rgba;
};

// Raised when the configuration cannot be built; start-up reports it and exits with 101.
class ConfigError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kMainWindowLabel[] = "main";

Identity application_identity();
WindowOptions main_window_options();

// Assembles and checks the configuration from the build-time values and embedded data.
AppConfig build_app_config();

// The checks build_app_config applies; throws ConfigError naming what is wrong.
void validate(const AppConfig& config);

}  // namespace tarnwell::shell
