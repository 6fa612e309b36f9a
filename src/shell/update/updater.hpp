// The self-update service: asks the configured endpoint for a newer version for this
// target, downloads the package with progress and accepts it only with a valid signature.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "shell/update/http_client.hpp"
#include "shell/update/update_manifest.hpp"

namespace tarnwell::shell {

struct UpdaterSettings {
  std::string endpoint;    // with {{target}}, {{arch}}, {{current_version}}
  std::string public_key;  // Base64 of the minisign .pub file text; empty: updates refused
  bool allow_insecure_transport = false;
  std::string current_version;
  std::string target = "linux";
  std::string arch{build_arch()};
  // A check is small: an endpoint that accepts and then stays silent must not hold the page's
  // button for minutes. A download may be long on a slow line; it ends only when it stalls.
  TransferLimits check_limits{.connect = std::chrono::seconds(10),
                              .low_speed_time = std::chrono::seconds(15),
                              .total = std::chrono::seconds(30)};
  TransferLimits download_limits{.connect = std::chrono::seconds(10), .low_speed_time = std::chrono::seconds(30)};
};

// An update the endpoint offers: newer than the running version, with a package for this target.
struct AvailableUpdate {
  std::string current_version;
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  nlohmann::json raw_json;
  PlatformPackage package;
};

class Updater {
 public:
  Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http);

  // Nothing when the endpoint answers 204 or its version is not newer. Throws UpdateError
  // for an insecure endpoint, an unusable answer, or no package for this target.
  std::optional<AvailableUpdate> check() const;

  // The package bytes, only when their signature matches the configured key; throws otherwise.
  std::vector<std::uint8_t> download(const AvailableUpdate& update, const DownloadObserver& observer) const;

 private:
  void require_public_key() const;

  UpdaterSettings settings_;
  std::shared_ptr<HttpClient> http_;
};

}  // namespace tarnwell::shell
