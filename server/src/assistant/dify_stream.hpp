// Turns a Dify streaming chat answer into our chat events as it arrives.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "assistant/sse.hpp"

namespace tarnwell::assistant {

inline constexpr std::string_view kDifyProvider = "dify";

// The chat-messages address of a Dify service from the root address the user typed.
std::string dify_chat_url(std::string_view api_base_url);

// Chinese text for a Dify answer that failed before streaming (HTTP status and body as received).
std::string dify_http_error(long status, std::string_view body);

class DifyTranslator {
 public:
  // `secret` is removed from any text passed on, should Dify ever echo it.
  DifyTranslator(std::string conversation_id, std::string secret);

  // Our events for the next bytes of Dify's body; nothing more once "done" or "error" went out.
  std::vector<WireEvent> feed(std::string_view bytes);
  // Dify's body ended: a stream cut short becomes an "error".
  std::vector<WireEvent> finish();
  bool finished() const { return finished_; }

 private:
  std::vector<WireEvent> handle(const SseBlock& block);
  WireEvent delta() const;
  WireEvent done();
  WireEvent error(std::string message);

  SseFramer framer_;
  std::string conversation_id_;
  std::string secret_;
  std::string text_;
  bool finished_ = false;
};

}  // namespace tarnwell::assistant
