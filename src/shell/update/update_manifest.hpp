// The self-update manifest the update endpoint answers, and the endpoint address itself.
//
// Manifest: {"version": "0.2.0", "notes": "...", "pub_date": "2025-01-01T00:00:00Z",
//            "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of .minisig>"}}}
// Platform keys are "<target>-<arch>", e.g. "linux-x86_64" or "linux-aarch64".
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarnwell::shell {

class UpdateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PlatformPackage {
  std::string url;
  std::string signature;  // Base64 of the .minisig file text
};

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::map<std::string, PlatformPackage> platforms;
  nlohmann::json raw;
};

// Throws UpdateError naming the first field that is missing or malformed.
UpdateManifest parse_manifest(const nlohmann::json& document);

std::string platform_key(std::string_view target, std::string_view arch);
// The processor architecture this program was built for ("x86_64", "aarch64", ...).
std::string_view build_arch();

// Fills {{target}}, {{arch}} and {{current_version}} into the endpoint template.
std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version);

// Throws UpdateError unless the address is https (or insecure transport is allowed and it is http).
void require_secure_url(std::string_view url, bool allow_insecure);

}  // namespace tarnwell::shell
