// The workspace a chat or report request describes: the user's projects and recent tasks, read leniently.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tarnwell::assistant {

struct ContextProject {
  std::string id;
  std::string name;
  std::string color;
  std::string status;
};

struct ContextTask {
  std::string id;
  std::string title;
  std::string status;
  std::string priority;
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;
  std::optional<std::int64_t> due_ms;
  std::optional<std::int64_t> completed_ms;
  std::optional<std::int64_t> updated_ms;
};

struct WorkspaceContext {
  std::vector<ContextProject> projects;
  std::vector<ContextTask> tasks;
};

// At most this many of each are read, whatever the client sends.
inline constexpr std::size_t kMaxContextTasks = 120;
inline constexpr std::size_t kMaxContextProjects = 500;

// `context` and `hints` may be anything; what is not a usable record is skipped. Hints join the
// projects when the context does not already name them.
WorkspaceContext read_context(const nlohmann::json& context, const nlohmann::json& hints, int offset_minutes);

// Projects whose name (or its stem without a trailing "项目") occurs in the text, longest names first.
std::vector<const ContextProject*> projects_named_in(std::string_view text, const WorkspaceContext& context);

}  // namespace tarnwell::assistant
