/*
 * Splits a multipart/form-data body, fed in pieces of any size, into parts, handing each part's
 * data to the sink with its running offset. A small state machine moves through preamble, data,
 * after_boundary and headers until done or failed. `held_` is the only buffer: it keeps the tail
 * of a piece that may begin a delimiter, the two bytes after one, or a part's headers so far. Part
 * data found whole inside a piece goes to the sink as a view into that piece, so memory stays near
 * the header limit whatever the part size.
 */
#include "core/multipart.hpp"

#include <string.h>

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace tarnwell {

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";
// boundary_of turns away longer boundaries, which also keeps `held_` small while scanning.
constexpr std::size_t kMaxBoundary = 70;

// Only spaces and tabs are stripped; line breaks never reach here because header lines are already
// split on CRLF.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The "; key=value" parameters after a header value's first item, quoted values unquoted.
std::vector<std::pair<std::string, std::string>> parameters_of(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> out;
  // Segments without '=' are skipped. For `form-data; name="f"; filename="a b.txt"` this gives
  // ("name","f") and ("filename","a b.txt"); keys are lowercased, values kept as written.
  std::size_t at = value.find(';');
  while (at != std::string_view::npos && at < value.size()) {
    std::size_t start = at + 1;
    std::size_t equals = value.find('=', start);
    std::size_t next = value.find(';', start);
    if (equals == std::string_view::npos || (next != std::string_view::npos && next < equals)) {
      at = next;
      continue;
    }
    std::string key = lowercase(trimmed(value.substr(start, equals - start)));
    std::size_t i = equals + 1;
    while (i < value.size() && value[i] == ' ') ++i;
    std::string text;
    if (i < value.size() && value[i] == '"') {
      // Inside quotes a backslash takes the next byte literally, so `"a\"b"` yields a"b; an
      // unclosed quote runs to the end of the value.
      for (++i; i < value.size() && value[i] != '"'; ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        text += value[i];
      }
      next = value.find(';', i);
    } else {
      next = value.find(';', i);
      text = trimmed(value.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i));
    }
    out.emplace_back(std::move(key), std::move(text));
    at = next;
  }
  return out;
}

// The part's name, file name and media type from its header lines; false without a name.
bool parse_part_head(std::string_view headers, PartHead& part) {
  part = PartHead{};
  bool named = false;
  while (!headers.empty()) {
    std::size_t end = headers.find("\r\n");
    std::string_view line = headers.substr(0, end);
    headers.remove_prefix(end == std::string_view::npos ? headers.size() : end + 2);
    std::size_t colon = line.find(':');
    // A header line without a colon makes the whole part malformed, not just that line.
    if (colon == std::string_view::npos) return false;
    std::string name = lowercase(trimmed(line.substr(0, colon)));
    std::string_view value = trimmed(line.substr(colon + 1));
    if (name == "content-type") {
      part.media_type = value;
    } else if (name == "content-disposition") {
      for (auto& [key, text] : parameters_of(value)) {
        if (key == "name") {
          part.name = std::move(text);
          named = true;
        } else if (key == "filename") {
          part.file_name = std::move(text);
        }
      }
    }
  }
  return named;
}

}  // namespace

std::optional<std::string> MultipartParser::boundary_of(std::string_view content_type) {
  if (lowercase(trimmed(content_type.substr(0, content_type.find(';')))) != "multipart/form-data") return std::nullopt;
  for (auto& [key, value] : parameters_of(content_type)) {
    // The first boundary parameter that is non-empty and at most 70 bytes wins; one that is too
    // long is skipped, not fatal.
    if (key == "boundary" && !value.empty() && value.size() <= kMaxBoundary) return std::move(value);
  }
  return std::nullopt;
}

// `held_` starts as "\r\n" so the body's first "--boundary", which has no line break before it,
// matches the same delimiter as the rest; bytes before it are preamble, which emit drops.
MultipartParser::MultipartParser(std::string_view boundary, Sink sink)
    : delimiter_("\r\n--" + std::string(boundary)), sink_(std::move(sink)), held_("\r\n") {}

bool MultipartParser::feed(std::string_view data) {
  while (step(data)) {
  }
  return state_ != State::failed;
}

// One move of the parse; false when it needs more bytes or has ended.
bool MultipartParser::step(std::string_view& in) {
  switch (state_) {
    case State::preamble:
    case State::data: return held_.empty() ? scan_data(in) : scan_held(in);
    case State::after_boundary: return read_after_boundary(in);
    case State::headers: return read_headers(in);
    case State::done:
    case State::failed: break;
  }
  return false;
}

// Nothing is held back: the whole piece is searched at once and its data passed on uncopied.
bool MultipartParser::scan_data(std::string_view& in) {
  if (in.empty()) return false;
  if (const void* found = ::memmem(in.data(), in.size(), delimiter_.data(), delimiter_.size())) {
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - in.data());
    if (!emit(in.substr(0, at)) || !end_part()) return fail();
    in.remove_prefix(at + delimiter_.size());
    return true;
  }
  // The piece may end with the start of a delimiter.
  std::size_t keep = std::min(in.size(), delimiter_.size() - 1);
  if (!emit(in.substr(0, in.size() - keep))) return fail();
  held_.assign(in.substr(in.size() - keep));
  in = {};
  return false;
}

// Some bytes are held back: a delimiter may start in them and end in the new piece.
bool MultipartParser::scan_held(std::string_view& in) {
  std::size_t old = held_.size();
  std::size_t take = std::min(in.size(), delimiter_.size() - 1);
  held_.append(in.substr(0, take));
  std::size_t at = held_.find(delimiter_);
  if (at != std::string::npos) {
    if (!emit(std::string_view(held_).substr(0, at)) || !end_part()) return fail();
    std::size_t after = at + delimiter_.size();
    // The delimiter ended inside the new bytes: skip what it used of `in`. Otherwise it lay wholly
    // in the old held bytes, and what follows it stays held for the next state.
    if (after >= old) {
      in.remove_prefix(after - old);
      held_.clear();
    } else {
      held_.resize(old);  // what came from `in` stays there
      held_.erase(0, after);
    }
    return true;
  }
  if (take == delimiter_.size() - 1) {
    // Any delimiter starting in the held bytes would have been found: they are data.
    if (!emit(std::string_view(held_).substr(0, old))) return fail();
    held_.clear();
    return true;
  }
  in = {};
  // `in` was too short to settle anything, so it is all held now; only bytes that cannot start a
  // delimiter are released.
  if (held_.size() >= delimiter_.size()) {
    std::size_t data = held_.size() - (delimiter_.size() - 1);
    if (!emit(std::string_view(held_).substr(0, data))) return fail();
    held_.erase(0, data);
  }
  return false;
}

// After a delimiter: "--" closes the body, a line break starts the next part.
bool MultipartParser::read_after_boundary(std::string_view& in) {
  // Bytes held after a delimiter count first, so the two bytes may be split across pieces.
  while (held_.size() < 2 && !in.empty()) {
    held_ += in.front();
    in.remove_prefix(1);
  }
  if (held_.size() < 2) return false;
  // Bytes after the closing boundary are left unread; feed still answers true.
  if (held_.starts_with("--")) {
    state_ = State::done;
    held_.clear();
    return false;
  }
  if (!held_.starts_with("\r\n")) return fail();
  held_.erase(0, 2);
  state_ = State::headers;
  return true;
}

bool MultipartParser::read_headers(std::string_view& in) {
  std::size_t old = held_.size();
  // Caps `held_` at the header limit plus the blank line, so a terminator that arrives just at the
  // limit is still found.
  std::size_t room = kMaxHeaderBytes + kHeaderEnd.size() - std::min(old, kMaxHeaderBytes + kHeaderEnd.size());
  std::size_t take = std::min(in.size(), room);
  held_.append(in.substr(0, take));
  std::size_t end = held_.find(kHeaderEnd);
  if (end == std::string::npos) {
    if (held_.size() > kMaxHeaderBytes) return fail();
    in.remove_prefix(take);
    return false;
  }
  if (!parse_part_head(std::string_view(held_).substr(0, end), part_)) return fail();
  std::size_t after = end + kHeaderEnd.size();
  // Bytes past the blank line that came from `in` stay there; held ones become the start of the
  // part's data.
  if (after >= old) {
    in.remove_prefix(after - old);
    held_.clear();
  } else {
    held_.resize(old);
    held_.erase(0, after);
  }
  state_ = State::data;
  part_offset_ = 0;
  part_emitted_ = false;
  return true;
}

bool MultipartParser::emit(std::string_view data) {
  // Preamble bytes are dropped, and empty pieces never reach the sink, so offsets only grow with
  // real data.
  if (state_ == State::preamble || data.empty()) return true;
  part_emitted_ = true;
  bool keep_going = sink_(part_, data, part_offset_);
  part_offset_ += data.size();
  return keep_going;
}

bool MultipartParser::end_part() {
  // A part with no data gets its single empty call here; the first delimiter, seen in the
  // preamble, calls nothing.
  bool keep_going = state_ != State::data || part_emitted_ || sink_(part_, {}, 0);
  state_ = State::after_boundary;
  return keep_going;
}

bool MultipartParser::fail() {
  state_ = State::failed;
  return false;
}

}  // namespace tarnwell
