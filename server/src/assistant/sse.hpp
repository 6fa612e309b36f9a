// Server-sent events: writing our chat events, and framing a byte stream back into blocks.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnwell::assistant {

struct WireEvent {
  std::string name;  // "delta", "done" or "error"
  nlohmann::json data;
};

// "event: <name>\ndata: <json on one line>\n\n".
std::string format_sse(const WireEvent& event);

struct SseBlock {
  std::string event;  // empty when the block names none
  std::string data;   // data lines joined with "\n"
};

// Splits a stream into blocks at blank lines, wherever the chunks are cut; CR characters are dropped.
class SseFramer {
 public:
  std::vector<SseBlock> feed(std::string_view chunk);
  // The last block, when the stream ended without its blank line.
  std::optional<SseBlock> finish();

 private:
  std::string buffer_;
};

}  // namespace tarnwell::assistant
