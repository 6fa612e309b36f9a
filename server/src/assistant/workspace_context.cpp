/*
 * Turns the loosely shaped JSON a client sends into a WorkspaceContext, and finds which of its
 * projects a piece of text names. read_context takes projects from the context first, then from
 * the hints, both through add_projects, which caps the list and skips ids already seen. Tasks come
 * only from the context and are capped separately. Every field is read through text_member, so a
 * missing, empty or oddly typed value falls back to a default or stays empty rather than failing
 * the request.
 */
#include "assistant/workspace_context.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "assistant/text_scan.hpp"
#include "assistant/zoned_time.hpp"

namespace tarnwell::assistant {

namespace {

using nlohmann::json;

// Identifiers are texts on the wire, but a number is accepted as its decimal form.
std::optional<std::string> text_member(const json& record, const char* key) {
  auto found = record.find(key);
  if (found == record.end()) return std::nullopt;
  if (found->is_string() && !found->get_ref<const std::string&>().empty()) return found->get<std::string>();
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  return std::nullopt;
}

// A bare day such as "2026-12-14" is read as local midnight in the user's offset; text that does
// not parse leaves the field empty.
std::optional<std::int64_t> instant_member(const json& record, const char* key, int offset_minutes) {
  auto text = text_member(record, key);
  return text ? parse_instant(*text, offset_minutes) : std::nullopt;
}

std::optional<ContextProject> read_project(const json& record) {
  if (!record.is_object()) return std::nullopt;
  auto id = text_member(record, "id");
  auto name = text_member(record, "name");
  if (!id || !name) return std::nullopt;
  return ContextProject{*id, *name, text_member(record, "color").value_or(""),
                        text_member(record, "status").value_or("active")};
}

std::optional<ContextTask> read_task(const json& record, int offset_minutes) {
  if (!record.is_object()) return std::nullopt;
  auto id = text_member(record, "id");
  auto title = text_member(record, "title");
  if (!id || !title) return std::nullopt;
  return ContextTask{.id = *id,
                     .title = *title,
                     .status = text_member(record, "status").value_or("todo"),
                     .priority = text_member(record, "priority").value_or("medium"),
                     .project_id = text_member(record, "project_id"),
                     .project_name = text_member(record, "project_name"),
                     .due_ms = instant_member(record, "due_date", offset_minutes),
                     .completed_ms = instant_member(record, "completed_at", offset_minutes),
                     .updated_ms = instant_member(record, "updated_at", offset_minutes)};
}

void add_projects(const json& list, WorkspaceContext& context) {
  if (!list.is_array()) return;
  for (const auto& record : list) {
    // The cap also counts hint projects, so hints only fill whatever room the context's own
    // projects leave.
    if (context.projects.size() >= kMaxContextProjects) return;
    auto project = read_project(record);
    if (!project) continue;
    // The first record with a given id wins, so a hint never replaces a project the context
    // already gave.
    bool known = std::ranges::any_of(context.projects, [&](const auto& p) { return p.id == project->id; });
    if (!known) context.projects.push_back(std::move(*project));
  }
}

std::string_view name_stem(std::string_view name) {
  // Only names longer than three characters lose the suffix: "官网项目" becomes "官网", while a
  // three-character name such as "新项目" keeps its whole text.
  if (name.ends_with("项目") && utf8_char_count(name) > 3) name.remove_suffix(std::string_view("项目").size());
  return trim_spaces(name);
}

}  // namespace

WorkspaceContext read_context(const nlohmann::json& context, const nlohmann::json& hints, int offset_minutes) {
  WorkspaceContext result;
  if (context.is_object()) {
    add_projects(context.value("projects", json::array()), result);
    const json tasks = context.value("tasks", json::array());
    if (tasks.is_array()) {
      for (const auto& record : tasks) {
        // Tasks are only capped here; repeated ids are not checked.
        if (result.tasks.size() >= kMaxContextTasks) break;
        if (auto task = read_task(record, offset_minutes)) result.tasks.push_back(std::move(*task));
      }
    }
  }
  add_projects(hints, result);
  return result;
}

std::vector<const ContextProject*> projects_named_in(std::string_view text, const WorkspaceContext& context) {
  std::vector<const ContextProject*> named;
  for (const auto& project : context.projects) {
    std::string_view stem = name_stem(project.name);
    // A stem shorter than two characters never matches, whatever the text.
    if (utf8_char_count(stem) >= 2 && contains(text, stem)) named.push_back(&project);
  }
  // The longest full names come first, and ties keep context order. The pointers point into
  // context.projects and stay valid only while it is neither changed nor destroyed.
  std::ranges::stable_sort(named, [](auto* a, auto* b) { return a->name.size() > b->name.size(); });
  return named;
}

}  // namespace tarnwell::assistant
