// One chat turn: read the request and the user's setting (all database work), then stream the answer.
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "assistant/dify_client.hpp"
#include "assistant/workspace_context.hpp"
#include "assistant/zoned_time.hpp"
#include "core/http.hpp"

namespace tarnwell::assistant {

struct ChatTurn {
  std::string text;  // the user's last message
  WorkspaceContext context;
  std::string conversation_id;
  ZonedNow now;
  std::optional<DifyCall> dify;  // set when the user's Dify setting is complete and in use
};

// Refuses a request without a user message (400); needs the request's connection only here.
ChatTurn plan_chat_turn(RequestContext& ctx, const crypto::SecretBox& secrets, const ZonedNow& now);

// Streams the answer as "delta" events and a "done" (or one "error"); holds no database connection.
// The built-in assistant pauses `delta_pause` between deltas so its reply arrives as a stream.
void run_chat_turn(const ChatTurn& turn, const WireSink& sink, std::chrono::milliseconds delta_pause);

}  // namespace tarnwell::assistant
