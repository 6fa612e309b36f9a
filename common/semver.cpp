/*
 * Parses semantic version strings and orders them by precedence. Parsing drops one leading 'v',
 * checks and then drops build metadata after the first '+', splits pre-release identifiers after
 * the first '-', and requires exactly three numeric core parts with no leading zeros. Comparison
 * looks at the numeric core first, then ranks a release above any of its pre-releases, then
 * compares identifiers pair by pair.
 */
#include "common/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace tarnwell::common {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool has_leading_zero(std::string_view s) { return s.size() > 1 && s.front() == '0'; }

std::optional<std::uint64_t> numeric_part(std::string_view s) {
  if (!all_digits(s) || has_leading_zero(s)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars reports out of range for any value above the largest std::uint64_t, and the part is
  // then rejected.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Always yields at least one part and keeps empty ones, so "1..2" or a trailing dot fails the
// later checks.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = s.find(separator); at != std::string_view::npos; at = s.find(separator, start)) {
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(s.substr(start));
  return parts;
}

bool valid_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Numeric identifiers compare by length first, then digit by digit, which matches numeric order
// because parsing rejects leading zeros: "9" < "10". A numeric identifier sorts below any
// alphanumeric one, and two alphanumeric ones compare bytewise.
std::strong_ordering compare_identifiers(const std::string& a, const std::string& b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (const auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0)
    return c;
  if (prerelease.empty() && other.prerelease.empty()) return std::strong_ordering::equal;
  if (prerelease.empty()) return std::strong_ordering::greater;
  if (other.prerelease.empty()) return std::strong_ordering::less;
  const std::size_t common = std::min(prerelease.size(), other.prerelease.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto c = compare_identifiers(prerelease[i], other.prerelease[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer one wins: 1.0.0-alpha < 1.0.0-alpha.1.
  return prerelease.size() <=> other.prerelease.size();
}

std::optional<SemVer> parse_semver(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  // Build metadata must be made of valid identifiers but is then discarded, so it never affects
  // the comparison.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    for (const auto part : split(text.substr(plus + 1), '.')) {
      if (!valid_identifier(part)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  SemVer version;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    for (const auto part : split(text.substr(dash + 1), '.')) {
      // Numeric identifiers compare by value, so any length is fine; "01" is not a number.
      if (!valid_identifier(part) || (all_digits(part) && has_leading_zero(part))) return std::nullopt;
      version.prerelease.emplace_back(part);
    }
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = numeric_part(core[0]);
  const auto minor = numeric_part(core[1]);
  const auto patch = numeric_part(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

}  // namespace tarnwell::common
