// Reads a new project out of the user's words: name, budget and planned dates.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "assistant/zoned_time.hpp"

namespace tarnwell::assistant {

struct ProjectDraft {
  std::string name;
  std::optional<double> amount;
  std::optional<Day> plan_start;
  std::optional<Day> plan_end;
  std::vector<std::string> missing_fields;
};

// "新建项目 …", "创建一个项目", "立项 …".
bool asks_for_project(std::string_view text);

ProjectDraft read_project_draft(std::string_view text, const ZonedNow& now);

nlohmann::json project_draft_json(const ProjectDraft& draft);

}  // namespace tarnwell::assistant
