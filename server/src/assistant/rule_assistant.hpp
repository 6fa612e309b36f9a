// The built-in assistant ("mock" provider): answers in Chinese from rules over the user's words and workspace.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "assistant/workspace_context.hpp"
#include "assistant/zoned_time.hpp"

namespace tarnwell::assistant {

inline constexpr std::string_view kRuleProvider = "mock";

// The chat result of one turn (reply text included), shaped as the interface reads it.
nlohmann::json answer_chat(std::string_view text, const WorkspaceContext& context, const ZonedNow& now,
                           const std::string& conversation_id);

// The text of the last user message of a chat request's `messages`; empty when there is none.
std::string last_user_text(const nlohmann::json& messages);

// Growing prefixes of the reply, cut at character boundaries, the last one the whole reply: the
// texts of the "delta" events that stream it.
std::vector<std::string> delta_texts(std::string_view reply, std::size_t max_pieces);

}  // namespace tarnwell::assistant
