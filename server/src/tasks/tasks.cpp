/*
 * Serves the task endpoints: list, project board, create, read, update, delete and bulk reorder.
 * Reads build SQL from kSelectTasks, either by id in load_task or as TaskPart conditions joined by
 * task_query. task_text turns each row into JSON; lists stream it as text and single replies parse
 * it. Access goes through require_task and project roles: personal tasks belong to their creator
 * alone, project tasks to any member, and changes need at least the editor role. Writes that read
 * a row before changing it run inside one transaction.
 */
#include "tasks/tasks.hpp"

#include <array>
#include <vector>

#include "core/access.hpp"
#include "core/body.hpp"
#include "core/json_text.hpp"
#include "core/list_answer.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

// Columns in TaskColumn's order.
constexpr std::string_view kSelectTasks =
    "SELECT t.project_id, au.public_id AS assignee_public_id, au.nickname AS assignee_name, t.completed_at,"
    " t.created_at, cu.public_id AS creator_public_id, cu.nickname AS creator_name, t.description, t.due_date,"
    " t.id, t.priority, p.name AS project_name, t.sort_order, t.status, t.title, t.updated_at"
    " FROM tasks t"
    " LEFT JOIN projects p ON p.id = t.project_id"
    " JOIN users cu ON cu.id = t.creator_id"
    " LEFT JOIN users au ON au.id = t.assignee_id";
// Personal tasks belong to their creator; project tasks to the project's members.
constexpr std::string_view kPersonalTasks = "t.project_id IS NULL AND t.creator_id = ?";
// Any role counts here, viewers included. A personal task has a NULL project_id, which never
// matches IN, so this part and kPersonalTasks never return the same row and UNION ALL yields no
// duplicates.
constexpr std::string_view kMemberProjectTasks =
    "t.project_id IN (SELECT project_id FROM project_members WHERE user_id = ?)";
// The list's order; the tasks_personal and tasks_project indexes hold it, so a part read through
// either needs no sort, and parts joined with UNION ALL are merged rather than sorted again.
// (Its terms are output columns, as a compound's ORDER BY requires.)
constexpr std::string_view kTaskOrder = " ORDER BY t.sort_order, t.created_at DESC, t.id DESC";
// The board's columns in key order, each in the list's own order.
constexpr std::string_view kBoardOrder = " ORDER BY t.status, t.sort_order, t.created_at DESC, t.id DESC";

// The values the schema's CHECK constraints allow.
constexpr std::array<std::string_view, 3> kStatuses{"todo", "in_progress", "done"};
constexpr std::array<std::string_view, 4> kPriorities{"low", "medium", "high", "urgent"};

const TextRule kTitleRule{"任务标题", 1, 200};
const TextRule kDescriptionRule{"任务描述", 0, 10000, false};
const std::string kTaskNotFound = "待办不存在";

// kSelectTasks' columns by position: a list reads a thousand rows, each column found at once.
enum TaskColumn : int {
  kProjectId,
  kAssigneePublicId,
  kAssigneeName,
  kCompletedAt,
  kCreatedAt,
  kCreatorPublicId,
  kCreatorName,
  kDescription,
  kDueDate,
  kId,
  kPriority,
  kProjectName,
  kSortOrder,
  kStatus,
  kTitle,
  kUpdatedAt,
};

// A task's JSON object, keys in byte order as every other answer has them.
void task_text(const Statement& row, std::string& out) {
  // Read first because it decides two keys: project_id as a number or null, and source_type as
  // project or personal.
  auto project_id = row.optional_integer(kProjectId);
  JsonObjectText task(out);
  task.optional_text("assignee_id", row.optional_text_view(kAssigneePublicId));
  task.optional_text("assignee_name", row.optional_text_view(kAssigneeName));
  task.optional_text("completed_at", row.optional_text_view(kCompletedAt));
  task.text("created_at", row.text_view(kCreatedAt));
  task.text("creator_id", row.text_view(kCreatorPublicId));
  task.text("creator_name", row.text_view(kCreatorName));
  task.text("description", row.text_view(kDescription));
  task.optional_text("due_date", row.optional_text_view(kDueDate));
  task.integer_text("id", row.integer(kId));
  task.text("priority", row.text_view(kPriority));
  if (project_id) {
    task.integer_text("project_id", *project_id);
  } else {
    task.null("project_id");
  }
  task.optional_text("project_name", row.optional_text_view(kProjectName));
  task.integer("sort_order", row.integer(kSortOrder));
  task.text("source_type", project_id ? "project" : "personal");
  task.text("status", row.text_view(kStatus));
  task.text("title", row.text_view(kTitle));
  task.text("updated_at", row.text_view(kUpdatedAt));
  task.end();
}

// Single-task replies reuse the list's writer and parse its text, so both paths share one object
// layout.
json task_json(const Statement& row) {
  std::string text;
  task_text(row, text);
  return json::parse(text);
}

// Tasks matching one condition, with its parameters.
struct TaskPart {
  std::string where;
  std::vector<DbValue> params;
};

// The parts' tasks in one list in `order`.
Statement task_query(Connection& db, const std::vector<TaskPart>& parts, std::string_view order = kTaskOrder) {
  // Every caller passes at least one part. Parameters bind from index 1 in part order, matching
  // the placeholders as the WHERE texts were appended. For example, with scope all and status
  // done, the user id and "done" fill places 1 and 2 for the personal part and places 3 and 4 for
  // the project part.
  std::string sql;
  for (const TaskPart& part : parts) {
    if (!sql.empty()) sql += " UNION ALL ";
    sql.append(kSelectTasks).append(" WHERE ").append(part.where);
  }
  sql += order;
  Statement statement = db.prepare(sql);
  int index = 1;
  for (const TaskPart& part : parts)
    for (const DbValue& param : part.params) statement.bind(index++, param);
  return statement;
}

json load_task(Connection& db, std::int64_t task_id) {
  // A missing row answers 404. Every caller has already checked access or just inserted the row,
  // so no user filter is applied here.
  auto row = db.query(std::string(kSelectTasks) + " WHERE t.id = ?", task_id);
  if (!row.step()) not_found(kTaskNotFound);
  return task_json(row);
}

struct TaskAccess {
  std::int64_t id;
  std::optional<std::int64_t> project_id;
  std::string status;
};

// A task the caller may see, else 404; with `for_change`, viewers of its project get 403.
TaskAccess require_task(Connection& db, const std::string& id_text_value, std::int64_t user_id, bool for_change) {
  std::int64_t task_id = parse_id(id_text_value, kTaskNotFound);
  TaskAccess access{task_id, std::nullopt, {}};
  std::int64_t creator_id = 0;
  {
    auto row = db.query("SELECT project_id, creator_id, status FROM tasks WHERE id = ?", task_id);
    if (!row.step()) not_found(kTaskNotFound);
    access.project_id = row.optional_integer("project_id");
    creator_id = row.integer("creator_id");
    access.status = row.text("status");
  }
  // Someone else's personal task gets the same 404 as a missing id.
  if (!access.project_id) {
    if (creator_id != user_id) not_found(kTaskNotFound);
    return access;
  }
  auto role = member_role(db, *access.project_id, user_id);
  if (!role) not_found(kTaskNotFound);
  // Relies on Role ordering: a viewer ranks below editor, so a viewer can read a task but not
  // change it. With for_change false, any member passes.
  if (for_change && *role < Role::editor) forbidden("没有修改该待办的权限");
  return access;
}

// Project tasks may only be assigned to the project's members, personal ones only to their owner.
std::optional<std::int64_t> checked_assignee(Connection& db, const Patch<std::string>& assignee,
                                             const std::optional<std::int64_t>& project_id, std::int64_t user_id) {
  // An absent or null assigneeId gives no assignee, so in update_task a present null clears the
  // field.
  if (!assignee.value) return std::nullopt;
  auto key = user_key(db, *assignee.value);
  if (!key) bad_request("处理人不存在");
  std::int64_t assignee_id = *key;
  // For example, a personal task can only be assigned to the caller, so another existing user's id
  // still answers 400.
  bool allowed = project_id ? member_role(db, *project_id, assignee_id).has_value() : assignee_id == user_id;
  if (!allowed) bad_request(project_id ? "处理人不是项目成员" : "日常待办只能由本人处理");
  return assignee_id;
}

RawReply list_tasks(RequestContext& ctx) {
  std::vector<TaskPart> parts;
  // A projectId narrows the list to that project for any member, and scope is then ignored.
  // Otherwise scope picks the parts: "all" or an empty value gives both, "personal" gives only the
  // first, "project" only the second.
  if (auto project_id_text = ctx.query("projectId"); project_id_text && !project_id_text->empty()) {
    std::int64_t project_id = parse_id(*project_id_text, "项目不存在");
    require_project_role(ctx.db(), project_id, ctx.user_id(), Role::viewer, "");
    parts.push_back({"t.project_id = ?", {project_id}});
  } else {
    std::string scope = ctx.query("scope").value_or("all");
    if (scope != "all" && scope != "personal" && scope != "project" && !scope.empty()) {
      bad_request("scope 的取值无效");
    }
    if (scope != "project") parts.push_back({std::string(kPersonalTasks), {ctx.user_id()}});
    if (scope != "personal") parts.push_back({std::string(kMemberProjectTasks), {ctx.user_id()}});
  }
  // The status filter is appended to every part, so both halves of the UNION ALL are filtered
  // alike.
  if (auto status = ctx.query("status"); status && !status->empty()) {
    if (!is_one_of(*status, kStatuses)) bad_request("status 的取值无效");
    for (TaskPart& part : parts) {
      part.where += " AND t.status = ?";
      part.params.push_back(*status);
    }
  }
  return list_answer(ctx, task_query(ctx.db(), parts), task_text);
}

RawReply board_data(RequestContext& ctx) {
  auto project_id_text = ctx.query("projectId");
  if (!project_id_text || project_id_text->empty()) bad_request("projectId 不能为空");
  std::int64_t project_id = parse_id(*project_id_text, "项目不存在");
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::viewer, "");
  return grouped_list_answer(ctx, task_query(ctx.db(), {{"t.project_id = ?", {project_id}}}, kBoardOrder), task_text,
                             {"status", {kStatuses[2], kStatuses[1], kStatuses[0]}});
}

Reply create_task(RequestContext& ctx) {
  auto body = ctx.json_body(
      {"title", "description", "projectId", "priority", "dueDate", "completedAt", "status", "assigneeId"});
  // Body fields are validated before the transaction opens, so a bad body answers 400 without
  // taking the write lock.
  std::string title = body.required_text("title", kTitleRule);
  std::string description = body.text("description", kDescriptionRule).value_or("");
  std::string priority = body.choice("priority", "优先级", kPriorities).value_or("medium");
  std::string status = body.choice("status", "状态", kStatuses).value_or("todo");
  auto due_date = body.instant("dueDate", "截止时间");
  auto completed_at = body.instant("completedAt", "完成时间");

  // The project and the assignee's membership are checked under the write lock, so a project
  // deleted meanwhile answers 404 instead of failing the insert.
  Transaction transaction(ctx.db());
  std::optional<std::int64_t> project_id;
  // Only an editor or above may create a task inside a project; without a projectId the task is
  // personal.
  if (auto project_id_text = body.identifier("projectId", "所属项目"); project_id_text.value) {
    project_id = parse_id(*project_id_text.value, "项目不存在");
    require_project_role(ctx.db(), *project_id, ctx.user_id(), Role::editor, "没有在该项目中创建待办的权限");
  }
  auto assignee_id = checked_assignee(ctx.db(), body.identifier("assigneeId", "处理人"), project_id, ctx.user_id());
  std::optional<std::string> completed;
  // completed_at is stored only for a task created as done, taken from completedAt when given,
  // else now. For other statuses completedAt is ignored.
  if (status == "done") completed = completed_at.value ? completed_at.value : std::optional(iso_now());

  std::string now = iso_now();
  ctx.db().execute(
      "INSERT INTO tasks (creator_id, project_id, assignee_id, title, description, status, priority, due_date,"
      " completed_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.user_id(), project_id, assignee_id, title, description, status, priority, due_date.value, completed, now,
      now);
  // Read before commit, inside the same transaction, so it is this insert's id.
  std::int64_t task_id = ctx.db().last_insert_id();
  transaction.commit();
  // Loaded after commit, so the reply shows the row as stored, including any column the insert did
  // not set.
  return {load_task(ctx.db(), task_id), "待办创建成功", 201};
}

Reply update_task(RequestContext& ctx) {
  auto body = ctx.json_body({"title", "description", "status", "priority", "dueDate", "completedAt", "assigneeId"});
  // completed_at is derived from the status read here; no other write may come in between.
  Transaction transaction(ctx.db());
  TaskAccess task = require_task(ctx.db(), ctx.param("id"), ctx.user_id(), true);

  PartialUpdate update;
  if (body.has("title")) update.set("title", body.required_text("title", kTitleRule));
  if (auto description = body.text("description", kDescriptionRule)) update.set("description", *description);
  if (auto priority = body.choice("priority", "优先级", kPriorities)) update.set("priority", *priority);
  if (auto due_date = body.instant("dueDate", "截止时间"); due_date.present)
    update.set("due_date", to_db_value(due_date.value));
  auto completed_at = body.instant("completedAt", "完成时间");
  std::string status = body.choice("status", "状态", kStatuses).value_or(task.status);
  if (status != task.status) update.set("status", status);
  // completed_at follows the status: set on entering "done", cleared on leaving it.
  if (status == "done" && (task.status != "done" || completed_at.value)) {
    update.set("completed_at", completed_at.value.value_or(iso_now()));
  } else if (status != "done" && task.status == "done") {
    update.set("completed_at", nullptr);
  }
  if (auto assignee = body.identifier("assigneeId", "处理人"); assignee.present) {
    update.set("assignee_id", to_db_value(checked_assignee(ctx.db(), assignee, task.project_id, ctx.user_id())));
  }
  update.run(ctx.db(), "tasks", task.id);
  transaction.commit();
  return {load_task(ctx.db(), task.id), "待办更新成功"};
}

Reply delete_task(RequestContext& ctx) {
  // Deleting needs the same rights as changing: the creator for a personal task, an editor or
  // above for a project task.
  TaskAccess task = require_task(ctx.db(), ctx.param("id"), ctx.user_id(), true);
  ctx.db().execute("DELETE FROM tasks WHERE id = ?", task.id);
  return {nullptr, "待办已删除"};
}

// Each element is a task id, or an object with `id` and an optional `sortOrder`; without one
// the position in the list is the order. All or nothing.
Reply reorder_tasks(RequestContext& ctx) {
  constexpr std::size_t kMaxReorder = 2000;
  auto body = ctx.json_body({"tasks"});
  const json& list = *body.array("tasks", "tasks");
  // Checked before the transaction opens, so an oversized list touches no row.
  if (list.size() > kMaxReorder) bad_request("tasks 一次最多 2000 项");
  Transaction transaction(ctx.db());
  std::int64_t position = 0;
  for (const json& item : list) {
    const json* id = &item;
    // The position counts every element, whether or not it has a sortOrder. For [5, {id: 7,
    // sortOrder: 10}, 9], task 5 gets 0, task 7 gets 10 and task 9 gets 2.
    std::int64_t order = position++;
    if (item.is_object()) {
      reject_unknown_keys(item, {"id", "sortOrder"});
      if (!item.contains("id")) bad_request("tasks 的元素缺少 id");
      id = &item["id"];
      if (auto sort_order = item.find("sortOrder"); sort_order != item.end()) {
        if (!sort_order->is_number_integer()) bad_request("sortOrder 的类型不正确");
        order = sort_order->get<std::int64_t>();
      }
    }
    std::string id_value;
    if (id->is_string()) {
      id_value = id->get<std::string>();
    } else if (id->is_number_unsigned()) {
      id_value = std::to_string(id->get<std::uint64_t>());
    } else {
      bad_request("tasks 的元素类型不正确");
    }
    // Each task is checked for change rights in turn; the first refusal throws out of the loop
    // before commit.
    TaskAccess task = require_task(ctx.db(), id_value, ctx.user_id(), true);
    ctx.db().execute("UPDATE tasks SET sort_order = ? WHERE id = ?", order, task.id);
  }
  transaction.commit();
  return {nullptr, "排序已更新"};
}

}  // namespace

void register_task_routes(Api& api) {
  api.raw_get("/tasks", list_tasks, Access::signed_in);
  api.post("/tasks", create_task);
  api.raw_get("/tasks/board", board_data, Access::signed_in);
  api.post("/tasks/reorder", reorder_tasks);
  api.get("/tasks/:id", [](RequestContext& ctx) {
    // Reading passes for_change false, so a project viewer may fetch a task but not change it.
    TaskAccess task = require_task(ctx.db(), ctx.param("id"), ctx.user_id(), false);
    return Reply{load_task(ctx.db(), task.id)};
  });
  api.put("/tasks/:id", update_task);
  api.del("/tasks/:id", delete_task);
}

}  // namespace tarnwell
