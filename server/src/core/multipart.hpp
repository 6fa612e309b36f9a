// Splits a multipart/form-data body into its parts as the bytes arrive, in one pass.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

struct PartHead {
  std::string name;
  std::optional<std::string> file_name;  // set for file parts
  std::string media_type;
};

// Part data goes to the sink straight from the pieces fed in, without copying; only a boundary
// split across two pieces is held back. The boundary is found with memmem over each whole piece.
class MultipartParser {
 public:
  // One piece of a part's data at `offset` within the part; every part gets at least one call (an
  // empty part one with no data). Answers false to stop the parse.
  using Sink = std::function<bool(const PartHead& part, std::string_view data, std::uint64_t offset)>;

  // The boundary of a "multipart/form-data; boundary=…" content type; nothing for any other type.
  static std::optional<std::string> boundary_of(std::string_view content_type);

  MultipartParser(std::string_view boundary, Sink sink);

  // Takes the next bytes of the body; false once the body is malformed or the sink said stop.
  bool feed(std::string_view data);
  // The closing boundary has been seen.
  bool complete() const { return state_ == State::done; }

 private:
  enum class State { preamble, data, after_boundary, headers, done, failed };

  bool step(std::string_view& in);
  bool scan_data(std::string_view& in);
  bool scan_held(std::string_view& in);
  bool read_after_boundary(std::string_view& in);
  bool read_headers(std::string_view& in);
  bool emit(std::string_view data);
  bool end_part();
  bool fail();

  static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
  std::string delimiter_;  // CRLF "--" boundary
  Sink sink_;
  State state_ = State::preamble;
  std::string held_;  // bytes not yet known to be data, or a part's headers so far
  PartHead part_;
  std::uint64_t part_offset_ = 0;
  bool part_emitted_ = false;
};

}  // namespace tarnwell
