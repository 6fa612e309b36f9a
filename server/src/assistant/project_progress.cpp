/*
 * Counts each project's tasks from the workspace context and turns the counts into a Chinese
 * status word and a summary sentence. summarize_projects picks the projects named in the text, or
 * all context projects when none are named. For each one, summarize tallies the project's tasks,
 * and status_of and summary_text then read those tallies. project_summaries_json leaves
 * overdue_count out.
 */
#include "assistant/project_progress.hpp"

#include <nlohmann/json.hpp>

#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

// Checks run in order and the first match wins: archived, all tasks done (at least one task), any
// overdue, nothing started or done, and otherwise in progress. A project with no tasks and nothing
// overdue gives 未开始.
std::string status_of(const ContextProject& project, const ProjectSummary& summary) {
  int total = summary.todo_count + summary.in_progress_count + summary.done_count;
  if (project.status == "archived") return "已归档";
  if (total > 0 && summary.done_count == total) return "已完成";
  if (summary.overdue_count > 0) return "有风险";
  if (summary.in_progress_count == 0 && summary.done_count == 0) return "未开始";
  return "进行中";
}

std::string summary_text(const ProjectSummary& summary) {
  int total = summary.todo_count + summary.in_progress_count + summary.done_count;
  if (total == 0) return "暂无任务，可以先拆分并安排第一批工作。";
  // The percentage uses integer division and rounds down: 1 done out of 3 shows 33%.
  std::string text = "共 " + std::to_string(total) + " 个任务，已完成 " + std::to_string(summary.done_count) + " 个（" +
                     std::to_string(summary.done_count * 100 / total) + "%），进行中 " +
                     std::to_string(summary.in_progress_count) + " 个，待办 " + std::to_string(summary.todo_count) +
                     " 个。";
  if (summary.overdue_count > 0) text += "其中 " + std::to_string(summary.overdue_count) + " 个已逾期，需要尽快跟进。";
  return text;
}

ProjectSummary summarize(const ContextProject& project, const WorkspaceContext& context, const ZonedNow& now) {
  ProjectSummary summary;
  summary.id = project.id;
  summary.name = project.name;
  for (const auto& task : context.tasks) {
    if (task.project_id != project.id) continue;
    if (task.status == "done") {
      ++summary.done_count;
      continue;
    }
    ++(task.status == "in_progress" ? summary.in_progress_count : summary.todo_count);
    if (task.due_ms && *task.due_ms < now.utc_ms) ++summary.overdue_count;
  }
  summary.status = status_of(project, summary);
  summary.summary = summary_text(summary);
  return summary;
}

}  // namespace

bool asks_for_progress(std::string_view text) { return contains_any(text, {"进度", "进展", "项目情况", "项目状态"}); }

std::vector<ProjectSummary> summarize_projects(std::string_view text, const WorkspaceContext& context,
                                               const ZonedNow& now) {
  std::vector<ProjectSummary> summaries;
  auto named = projects_named_in(text, context);
  if (!named.empty()) {
    for (const auto* project : named) summaries.push_back(summarize(*project, context, now));
    return summaries;
  }
  for (const auto& project : context.projects) summaries.push_back(summarize(project, context, now));
  return summaries;
}

// overdue_count is not included in the JSON.
nlohmann::json project_summaries_json(const std::vector<ProjectSummary>& summaries) {
  auto list = nlohmann::json::array();
  for (const auto& s : summaries) {
    list.push_back({{"id", s.id},
                    {"name", s.name},
                    {"status", s.status},
                    {"summary", s.summary},
                    {"todo_count", s.todo_count},
                    {"in_progress_count", s.in_progress_count},
                    {"done_count", s.done_count}});
  }
  return list;
}

}  // namespace tarnwell::assistant
