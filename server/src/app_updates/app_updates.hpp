// Desktop release checks and the self-updater manifest.
#pragma once
#include <compare>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"

namespace tarnwell {

// A semantic version (major.minor.patch with an optional pre-release part), ordered by
// semantic-versioning precedence.
struct Version {
  long major = 0, minor = 0, patch = 0;
  std::string pre_release;

  static std::optional<Version> parse(std::string_view text);
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// The desktop release record lives in the data directory as JSON:
// { "version", "notes", "pub_date", "platforms": { "<target>-<arch>": { "url", "signature" } } }.
void register_app_update_routes(Api& api);

}  // namespace tarnwell
