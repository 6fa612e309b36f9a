// Progress of the user's projects, counted from the tasks of the workspace.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "assistant/workspace_context.hpp"
#include "assistant/zoned_time.hpp"

namespace tarnwell::assistant {

struct ProjectSummary {
  std::string id;
  std::string name;
  std::string status;  // 进行中, 已完成, 有风险, 未开始, 已归档
  std::string summary;
  int todo_count = 0;
  int in_progress_count = 0;
  int done_count = 0;
  int overdue_count = 0;
};

// "项目进度", "官网改版进展如何".
bool asks_for_progress(std::string_view text);

// The projects named in the text, or all of them when none is named.
std::vector<ProjectSummary> summarize_projects(std::string_view text, const WorkspaceContext& context,
                                               const ZonedNow& now);

nlohmann::json project_summaries_json(const std::vector<ProjectSummary>& summaries);

}  // namespace tarnwell::assistant
