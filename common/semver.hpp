// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their precedence, shared by
// the desktop host and the companion service so both judge "newer" alike.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::common {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; build metadata is dropped

  // Precedence as semver.org defines it: a pre-release sorts before its release.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

// Parses a version, allowing one leading "v"; nullopt when it is not a semantic version.
// Numbers have no size limit short of std::uint64_t overflow.
std::optional<SemVer> parse_semver(std::string_view text);

}  // namespace tarnwell::common
