#include "tasks/tasks.hpp"

#include <array>
#include <vector>

#include "core/access.hpp"
#include "core/body.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

constexpr std::string_view kSelectTasks =
    "SELECT t.id, t.title, t.description, t.status, t.priority, t.due_date, t.completed_at, t.created_at,"
    " t.updated_at, t.project_id, p.name, t.creator_id, cu.nickname, t.assignee_id, au.nickname, t.sort_order"
    " FROM tasks t"
    " LEFT JOIN projects p ON p.id = t.project_id"
    " JOIN users cu ON cu.id = t.creator_id"
    " LEFT JOIN users au ON au.id = t.assignee_id";
// Personal tasks belong to their creator; project tasks to the project's members.
constexpr std::string_view kVisibleToUser =
    "((t.project_id IS NULL AND t.creator_id = ?) OR"
    " t.project_id IN (SELECT project_id FROM project_members WHERE user_id = ?))";
constexpr std::string_view kTaskOrder = " ORDER BY t.sort_order, t.created_at DESC, t.id DESC";

// The values the schema's CHECK constraints allow.
constexpr std::array<std::string_view, 3> kStatuses{"todo", "in_progress", "done"};
constexpr std::array<std::string_view, 4> kPriorities{"low", "medium", "high", "urgent"};

const TextRule kTitleRule{"任务标题", 1, 200};
const TextRule kDescriptionRule{"任务描述", 0, 10000, false};
const std::string kTaskNotFound = "待办不存在";

json optionalId(const std::optional<std::int64_t>& id) { return id ? json(idText(*id)) : json(nullptr); }

json taskJson(const Statement& row) {
  auto projectId = row.optionalInteger(9);
  return {{"id", idText(row.integer(0))},
          {"title", row.text(1)},
          {"description", row.text(2)},
          {"status", row.text(3)},
          {"priority", row.text(4)},
          {"due_date", nullable(row.optionalText(5))},
          {"completed_at", nullable(row.optionalText(6))},
          {"created_at", row.text(7)},
          {"updated_at", row.text(8)},
          {"project_id", optionalId(projectId)},
          {"project_name", nullable(row.optionalText(10))},
          {"source_type", projectId ? "project" : "personal"},
          {"creator_id", idText(row.integer(11))},
          {"creator_name", row.text(12)},
          {"assignee_id", optionalId(row.optionalInteger(13))},
          {"assignee_name", nullable(row.optionalText(14))},
          {"sort_order", row.integer(15)}};
}

json queryTasks(Connection& db, const std::string& where, const std::vector<DbValue>& params) {
  Statement statement = db.prepare(std::string(kSelectTasks) + " WHERE " + where + std::string(kTaskOrder));
  for (std::size_t i = 0; i < params.size(); ++i) statement.bind(static_cast<int>(i + 1), params[i]);
  json list = json::array();
  while (statement.step()) list.push_back(taskJson(statement));
  return list;
}

json loadTask(Connection& db, std::int64_t taskId) {
  auto row = db.query(std::string(kSelectTasks) + " WHERE t.id = ?", taskId);
  if (!row.step()) notFound(kTaskNotFound);
  return taskJson(row);
}

struct TaskAccess {
  std::int64_t id;
  std::optional<std::int64_t> projectId;
  std::string status;
};

// A task the caller may see, else 404; with `forChange`, viewers of its project get 403.
TaskAccess requireTask(Connection& db, const std::string& idTextValue, std::int64_t userId, bool forChange) {
  std::int64_t taskId = parseId(idTextValue, kTaskNotFound);
  TaskAccess access{taskId, std::nullopt, {}};
  std::int64_t creatorId = 0;
  {
    auto row = db.query("SELECT project_id, creator_id, status FROM tasks WHERE id = ?", taskId);
    if (!row.step()) notFound(kTaskNotFound);
    access.projectId = row.optionalInteger(0);
    creatorId = row.integer(1);
    access.status = row.text(2);
  }
  if (!access.projectId) {
    if (creatorId != userId) notFound(kTaskNotFound);
    return access;
  }
  auto role = memberRole(db, *access.projectId, userId);
  if (!role) notFound(kTaskNotFound);
  if (forChange && *role < Role::editor) forbidden("没有修改该待办的权限");
  return access;
}

// Project tasks may only be assigned to the project's members, personal ones only to their owner.
std::optional<std::int64_t> checkedAssignee(Connection& db, const Patch<std::string>& assignee,
                                            const std::optional<std::int64_t>& projectId, std::int64_t userId) {
  if (!assignee.value) return std::nullopt;
  std::int64_t assigneeId = 0;
  try {
    assigneeId = parseId(*assignee.value, "");
  } catch (const ApiError&) {
    badRequest("处理人不存在");
  }
  bool allowed = projectId ? memberRole(db, *projectId, assigneeId).has_value() : assigneeId == userId;
  if (!allowed) badRequest(projectId ? "处理人不是项目成员" : "日常待办只能由本人处理");
  return assigneeId;
}

Reply listTasks(RequestContext& ctx) {
  std::vector<DbValue> params;
  std::string where;
  if (auto projectIdText = ctx.query("projectId"); projectIdText && !projectIdText->empty()) {
    std::int64_t projectId = parseId(*projectIdText, "项目不存在");
    requireProjectRole(ctx.db, projectId, ctx.userId(), Role::viewer, "");
    where = "t.project_id = ?";
    params.push_back(projectId);
  } else {
    std::string scope = ctx.query("scope").value_or("all");
    where = std::string(kVisibleToUser);
    params = {ctx.userId(), ctx.userId()};
    if (scope == "personal") {
      where += " AND t.project_id IS NULL";
    } else if (scope == "project") {
      where += " AND t.project_id IS NOT NULL";
    } else if (scope != "all" && !scope.empty()) {
      badRequest("scope 的取值无效");
    }
  }
  if (auto status = ctx.query("status"); status && !status->empty()) {
    if (!isOneOf(*status, kStatuses)) badRequest("status 的取值无效");
    where += " AND t.status = ?";
    params.push_back(*status);
  }
  return {queryTasks(ctx.db, where, params)};
}

Reply boardData(RequestContext& ctx) {
  auto projectIdText = ctx.query("projectId");
  if (!projectIdText || projectIdText->empty()) badRequest("projectId 不能为空");
  std::int64_t projectId = parseId(*projectIdText, "项目不存在");
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::viewer, "");
  json board = {{"todo", json::array()}, {"in_progress", json::array()}, {"done", json::array()}};
  for (auto& task : queryTasks(ctx.db, "t.project_id = ?", {projectId})) {
    board[task["status"].get<std::string>()].push_back(std::move(task));
  }
  return {board};
}

Reply createTask(RequestContext& ctx) {
  auto body = JsonBody::parse(
      ctx.req, {"title", "description", "projectId", "priority", "dueDate", "completedAt", "status", "assigneeId"});
  std::string title = body.requiredText("title", kTitleRule);
  std::string description = body.text("description", kDescriptionRule).value_or("");
  std::string priority = body.choice("priority", "优先级", kPriorities).value_or("medium");
  std::string status = body.choice("status", "状态", kStatuses).value_or("todo");
  auto dueDate = body.instant("dueDate", "截止时间");
  auto completedAt = body.instant("completedAt", "完成时间");

  std::optional<std::int64_t> projectId;
  if (auto projectIdText = body.identifier("projectId", "所属项目"); projectIdText.value) {
    projectId = parseId(*projectIdText.value, "项目不存在");
    requireProjectRole(ctx.db, *projectId, ctx.userId(), Role::editor, "没有在该项目中创建待办的权限");
  }
  auto assigneeId = checkedAssignee(ctx.db, body.identifier("assigneeId", "处理人"), projectId, ctx.userId());
  std::optional<std::string> completed;
  if (status == "done") completed = completedAt.value ? completedAt.value : std::optional(isoNow());

  std::string now = isoNow();
  ctx.db.execute(
      "INSERT INTO tasks (creator_id, project_id, assignee_id, title, description, status, priority, due_date,"
      " completed_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.userId(), projectId, assigneeId, title, description, status, priority, dueDate.value, completed, now, now);
  return {loadTask(ctx.db, ctx.db.lastInsertId()), "待办创建成功", 201};
}

Reply updateTask(RequestContext& ctx) {
  auto body =
      JsonBody::parse(ctx.req, {"title", "description", "status", "priority", "dueDate", "completedAt", "assigneeId"});
  // completed_at is derived from the status read here; no other write may come in between.
  Transaction transaction(ctx.db);
  TaskAccess task = requireTask(ctx.db, ctx.param(1), ctx.userId(), true);

  PartialUpdate update;
  if (body.has("title")) update.set("title", body.requiredText("title", kTitleRule));
  if (auto description = body.text("description", kDescriptionRule)) update.set("description", *description);
  if (auto priority = body.choice("priority", "优先级", kPriorities)) update.set("priority", *priority);
  if (auto dueDate = body.instant("dueDate", "截止时间"); dueDate.present)
    update.set("due_date", toDbValue(dueDate.value));
  auto completedAt = body.instant("completedAt", "完成时间");
  std::string status = body.choice("status", "状态", kStatuses).value_or(task.status);
  if (status != task.status) update.set("status", status);
  // completed_at follows the status: set on entering "done", cleared on leaving it.
  if (status == "done" && (task.status != "done" || completedAt.value)) {
    update.set("completed_at", completedAt.value.value_or(isoNow()));
  } else if (status != "done" && task.status == "done") {
    update.set("completed_at", nullptr);
  }
  if (auto assignee = body.identifier("assigneeId", "处理人"); assignee.present) {
    update.set("assignee_id", toDbValue(checkedAssignee(ctx.db, assignee, task.projectId, ctx.userId())));
  }
  update.run(ctx.db, "tasks", task.id);
  transaction.commit();
  return {loadTask(ctx.db, task.id), "待办更新成功"};
}

Reply deleteTask(RequestContext& ctx) {
  TaskAccess task = requireTask(ctx.db, ctx.param(1), ctx.userId(), true);
  ctx.db.execute("DELETE FROM tasks WHERE id = ?", task.id);
  return {nullptr, "待办已删除"};
}

// Each element is a task id, or an object with `id` and an optional `sortOrder`; without one
// the position in the list is the order. All or nothing.
Reply reorderTasks(RequestContext& ctx) {
  constexpr std::size_t kMaxReorder = 2000;
  auto body = JsonBody::parse(ctx.req, {"tasks"});
  const json& list = *body.array("tasks", "tasks");
  if (list.size() > kMaxReorder) badRequest("tasks 一次最多 2000 项");
  Transaction transaction(ctx.db);
  std::int64_t position = 0;
  for (const json& item : list) {
    const json* id = &item;
    std::int64_t order = position++;
    if (item.is_object()) {
      rejectUnknownKeys(item, {"id", "sortOrder"});
      if (!item.contains("id")) badRequest("tasks 的元素缺少 id");
      id = &item["id"];
      if (auto sortOrder = item.find("sortOrder"); sortOrder != item.end()) {
        if (!sortOrder->is_number_integer()) badRequest("sortOrder 的类型不正确");
        order = sortOrder->get<std::int64_t>();
      }
    }
    std::string idValue;
    if (id->is_string()) {
      idValue = id->get<std::string>();
    } else if (id->is_number_unsigned()) {
      idValue = std::to_string(id->get<std::uint64_t>());
    } else {
      badRequest("tasks 的元素类型不正确");
    }
    TaskAccess task = requireTask(ctx.db, idValue, ctx.userId(), true);
    ctx.db.execute("UPDATE tasks SET sort_order = ? WHERE id = ?", order, task.id);
  }
  transaction.commit();
  return {nullptr, "排序已更新"};
}

}  // namespace

void registerTaskRoutes(Api& api) {
  api.get("/tasks", listTasks);
  api.post("/tasks", createTask);
  api.get("/tasks/board", boardData);
  api.post("/tasks/reorder", reorderTasks);
  api.get(R"(/tasks/([^/]+))", [](RequestContext& ctx) {
    TaskAccess task = requireTask(ctx.db, ctx.param(1), ctx.userId(), false);
    return Reply{loadTask(ctx.db, task.id)};
  });
  api.put(R"(/tasks/([^/]+))", updateTask);
  api.del(R"(/tasks/([^/]+))", deleteTask);
}

}  // namespace tarnwell
