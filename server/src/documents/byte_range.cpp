/*
 * Parses a single "bytes=" range into a start and a length clamped to the object size, and falls
 * back to the whole object for anything it cannot read exactly.
 */
#include "documents/byte_range.hpp"

#include <charconv>
#include <limits>
#include <optional>

namespace tarnwell::documents {

namespace {

constexpr std::string_view kUnit = "bytes=";
constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Digits only; a number too large for 64 bits reads as the largest value (past any end).
std::optional<std::uint64_t> number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A value such as "99999999999999999999" reads as the maximum, so as a first position it is past
  // any end and unsatisfiable.
  if (error == std::errc::result_out_of_range) return kHuge;
  return value;
}

RangeRequest whole(std::uint64_t size) { return {RangeKind::whole, {0, size}}; }
RangeRequest unsatisfiable() { return {RangeKind::unsatisfiable, {}}; }
RangeRequest partial(std::uint64_t first, std::uint64_t last) {
  // Turns an inclusive last position into a length: first 10 and last 19 give length 10.
  return {RangeKind::partial, {first, last - first + 1}};
}

}  // namespace

RangeRequest parse_range(std::string_view header, std::uint64_t size) {
  header = trim(header);
  if (!header.starts_with(kUnit)) return whole(size);
  std::string_view range_text = trim(header.substr(kUnit.size()));
  if (range_text.find(',') != std::string_view::npos) return whole(size);
  std::size_t dash = range_text.find('-');
  if (dash == std::string_view::npos) return whole(size);
  std::string_view first_text = trim(range_text.substr(0, dash));
  std::string_view last_text = trim(range_text.substr(dash + 1));

  if (first_text.empty()) {  // suffix: the final n bytes
    auto suffix = number(last_text);
    if (!suffix) return whole(size);
    if (*suffix == 0 || size == 0) return unsatisfiable();
    // With size 1000, "bytes=-300" gives 700-999. "bytes=-5000" gives 0-999 as a partial answer,
    // and "bytes=-0" is unsatisfiable.
    return partial(*suffix >= size ? 0 : size - *suffix, size - 1);
  }
  auto first = number(first_text);
  if (!first) return whole(size);
  std::uint64_t last = kHuge;
  if (!last_text.empty()) {
    auto parsed = number(last_text);
    // A reversed range such as "bytes=50-10" is treated as bad syntax, so the whole object is
    // sent.
    if (!parsed || *parsed < *first) return whole(size);
    last = *parsed;
  }
  if (*first >= size) return unsatisfiable();
  // "bytes=100-" on 1000 bytes leaves last at the maximum, which clamps to 999. For an empty
  // object every first position is past the end.
  return partial(*first, std::min(last, size - 1));
}

std::string content_range(const ByteRange& range, std::uint64_t size) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last()) + "/" + std::to_string(size);
}

std::string unsatisfied_content_range(std::uint64_t size) { return "bytes */" + std::to_string(size); }

}  // namespace tarnwell::documents
