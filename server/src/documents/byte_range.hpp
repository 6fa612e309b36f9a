// Reading an HTTP Range header against a stored object's size (one range at a time).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwell::documents {

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t length = 0;
  std::uint64_t last() const { return first + length - 1; }
};

enum class RangeKind { whole, partial, unsatisfiable };

struct RangeRequest {
  RangeKind kind = RangeKind::whole;
  ByteRange range;  // the bytes to send; the whole object unless partial
};

// Headers that cannot be honoured exactly (other units, several ranges, bad syntax) fall back to
// the whole object, as HTTP allows; only a well-formed range past the end is unsatisfiable.
RangeRequest parse_range(std::string_view header, std::uint64_t size);

// The Content-Range value of a partial answer ("bytes 0-9/100") and of a 416 ("bytes */100").
std::string content_range(const ByteRange& range, std::uint64_t size);
std::string unsatisfied_content_range(std::uint64_t size);

}  // namespace tarnwell::documents
