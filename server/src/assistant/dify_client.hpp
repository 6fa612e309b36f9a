// Relays a chat turn to the user's Dify application (streaming chat-messages API) as our chat events.
#pragma once
#include <functional>
#include <string>

#include "assistant/sse.hpp"

namespace tarnwell::assistant {

struct DifyCall {
  std::string api_base_url;  // root address as the user typed it; http or https only
  std::string api_key;
  std::string query;            // the user's last message
  std::string conversation_id;  // empty for a new conversation
  std::string user;             // the Dify user id: prefix and our user id
  long timeout_ms = 30000;      // to connect, and the longest silence while streaming
};

// Called with each event as Dify's answer arrives; returning false means the client went away
// and the relay stops at once.
using WireSink = std::function<bool(const WireEvent&)>;

// Ends after our "done" or "error" event went out, or as soon as the sink refuses an event.
// Failures reach the sink as one "error" event in Chinese; technical detail goes to stderr only.
void relay_dify_chat(const DifyCall& call, const WireSink& sink);

}  // namespace tarnwell::assistant
