/*
 * Writes outgoing chat events in SSE form and parses an incoming SSE stream. SseFramer keeps the
 * bytes not yet closed by a blank line in buffer_, so feed accepts chunks cut anywhere, even
 * inside a line; each complete block goes through parse_block, and finish hands over whatever
 * remains once the stream closes.
 */
#include "assistant/sse.hpp"

#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

std::string_view after_prefix(std::string_view line, std::string_view prefix) {
  line.remove_prefix(prefix.size());
  return line;
}

// A block without a data line is no block.
std::optional<SseBlock> parse_block(std::string_view text) {
  SseBlock block;
  bool has_data = false;
  // Running up to and including text.size() lets a last line without a trailing newline still be
  // read.
  for (std::size_t start = 0; start <= text.size();) {
    auto end = std::min(text.find('\n', start), text.size());
    auto line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("event:")) {
      block.event = std::string(trim_spaces(after_prefix(line, "event:")));
    } else if (line.starts_with("data:")) {
      auto data = after_prefix(line, "data:");
      while (!data.empty() && (data.front() == ' ' || data.front() == '\t')) data.remove_prefix(1);
      // Several data lines in one block are joined with "\n", the first without a leading newline.
      if (has_data) block.data += '\n';
      block.data += data;
      has_data = true;
    }
  }
  if (!has_data) return std::nullopt;
  return block;
}

}  // namespace

std::string format_sse(const WireEvent& event) {
  // dump(-1) keeps the JSON on one line, which a single data line needs, and the replace handler
  // substitutes invalid UTF-8 instead of throwing.
  return "event: " + event.name +
         "\ndata: " + event.data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

std::vector<SseBlock> SseFramer::feed(std::string_view chunk) {
  for (char c : chunk) {
    // Dropping CR lets CRLF streams split on "\n\n" just like LF ones.
    if (c != '\r') buffer_ += c;
  }
  std::vector<SseBlock> blocks;
  std::size_t start = 0;
  for (auto end = buffer_.find("\n\n"); end != std::string::npos; end = buffer_.find("\n\n", start)) {
    if (auto block = parse_block(std::string_view(buffer_).substr(start, end - start))) blocks.push_back(*block);
    start = end + 2;
  }
  // Only the unfinished tail after the last blank line stays for the next feed.
  buffer_.erase(0, start);
  return blocks;
}

std::optional<SseBlock> SseFramer::finish() {
  std::string rest = std::move(buffer_);
  buffer_.clear();
  if (trim_spaces(rest).empty()) return std::nullopt;
  return parse_block(rest);
}

}  // namespace tarnwell::assistant
