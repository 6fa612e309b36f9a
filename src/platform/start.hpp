// Starting the platform layer this program is built with; names no toolkit type, so the
// entry stays platform-neutral and another layer only supplies these two functions.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "shell/assets.hpp"
#include "shell/platform.hpp"

namespace tarnwell::platform {

struct PlatformOptions {
  std::span<const shell::EmbeddedAsset> assets;
  std::string application_name;  // reported to automation clients
  std::string application_version;
  std::string data_directory_name;  // below the user's data and cache directories
  bool automation = false;          // let WebKitWebDriver drive the main window
};

// Starts the toolkit on the calling (main) thread and removes its own options from
// argc/argv; false when it cannot run (no display).
bool init_toolkit(int& argc, char**& argv);

// This program's folder below the user's data directory: its web storage, and the lock that
// keeps one running host per folder.
std::filesystem::path data_directory(const std::string& name);

// The platform layer; init_toolkit must have succeeded on this thread.
std::unique_ptr<shell::Platform> make_platform(PlatformOptions options);

}  // namespace tarnwell::platform
