// Reads to-dos out of the user's words: one draft per task named, with due time, priority and project.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "assistant/workspace_context.hpp"
#include "assistant/zoned_time.hpp"

namespace tarnwell::assistant {

struct TaskDraft {
  std::string title;
  std::string priority = "medium";
  std::string scope = "personal";
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> due_ms;
  std::string confidence;
  std::vector<std::string> missing_fields;
};

// "low", "medium", "high" or "urgent" from words such as 不急, 重要, 紧急.
std::string priority_in(std::string_view text);

// True when the text asks for something to be done (a time named or a task verb).
bool mentions_tasks(std::string_view text, const ZonedNow& now);

std::vector<TaskDraft> read_task_drafts(std::string_view text, const WorkspaceContext& context, const ZonedNow& now);

// The drafts as the chat result lists them, numbered "draft-1", "draft-2", ...
nlohmann::json task_drafts_json(const std::vector<TaskDraft>& drafts);

}  // namespace tarnwell::assistant
