#include "projects/projects.hpp"

#include "projects/project_scope.hpp"

#include <array>
#include <regex>
#include "core/body.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

const TextRule kNameRule{"项目名称", 2, 100};
const TextRule kProjectDescriptionRule{"项目描述", 0, 5000, false};
// The values the schema's CHECK constraints allow.
constexpr std::array<std::string_view, 2> kProjectStatuses{"active", "archived"};

constexpr std::string_view kSelectProject =
    "SELECT p.id, p.name, p.description, p.color, p.status, p.amount_cents,"
    " (SELECT COALESCE(SUM(amount_cents), 0) FROM payments WHERE project_id = p.id AND status = 'completed'),"
    " p.plan_start_date, p.plan_end_date, p.owner_id, m.role, p.created_at, p.updated_at"
    " FROM projects p JOIN project_members m ON m.project_id = p.id AND m.user_id = ?";

json projectJson(const Statement& row) {
  auto amount = row.optionalInteger(5);
  return {{"id", idText(row.integer(0))},
          {"name", row.text(1)},
          {"description", row.text(2)},
          {"color", row.text(3)},
          {"status", row.text(4)},
          {"amount", amount ? yuan(*amount) : json(nullptr)},
          {"received_amount", yuan(row.integer(6))},
          {"plan_start_date", nullable(row.optionalText(7))},
          {"plan_end_date", nullable(row.optionalText(8))},
          {"owner_id", idText(row.integer(9))},
          {"role", row.text(10)},
          {"created_at", row.text(11)},
          {"updated_at", row.text(12)}};
}

json loadProject(Connection& db, std::int64_t projectId, std::int64_t userId) {
  auto row = db.query(std::string(kSelectProject) + " WHERE p.id = ?", userId, projectId);
  if (!row.step()) notFound(kProjectNotFound);
  return projectJson(row);
}

// The color sent, checked; nothing when absent or empty, so the stored or default color stays.
std::optional<std::string> sentColor(const JsonBody& body) {
  static const std::regex pattern("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})$");
  auto color = body.text("color", {"项目颜色", 0, 7});
  if (!color || color->empty()) return std::nullopt;
  if (!std::regex_match(*color, pattern)) badRequest("项目颜色格式不正确，应为 #RRGGBB");
  return color;
}

void checkPlanOrder(const std::optional<std::string>& start, const std::optional<std::string>& end) {
  if (start && end && *end < *start) badRequest("计划结束日期不能早于开始日期");
}

Reply listProjects(RequestContext& ctx) {
  std::string sql(kSelectProject);
  auto status = ctx.query("status");
  if (status && !status->empty()) {
    if (!isOneOf(*status, kProjectStatuses)) badRequest("status 的取值无效");
    sql += " WHERE p.status = ?";
  }
  sql += " ORDER BY p.created_at DESC, p.id DESC";
  Statement statement = ctx.db.prepare(sql);
  statement.bind(1, ctx.userId());
  if (status && !status->empty()) statement.bind(2, *status);
  json list = json::array();
  while (statement.step()) list.push_back(projectJson(statement));
  return {list};
}

Reply createProject(RequestContext& ctx) {
  auto body =
      JsonBody::parse(ctx.req, {"name", "description", "color", "status", "amount", "planStartDate", "planEndDate"});
  std::string name = body.requiredText("name", kNameRule);
  std::string description = body.text("description", kProjectDescriptionRule).value_or("");
  std::string color = sentColor(body).value_or("#409EFF");
  std::string status = body.choice("status", "项目状态", kProjectStatuses).value_or("active");
  auto amount = body.cents("amount", "合同金额");
  auto start = body.calendarDay("planStartDate", "计划开始日期");
  auto end = body.calendarDay("planEndDate", "计划结束日期");
  checkPlanOrder(start.value, end.value);

  Transaction transaction(ctx.db);
  std::string now = isoNow();
  ctx.db.execute(
      "INSERT INTO projects (owner_id, name, description, color, status, amount_cents, plan_start_date,"
      " plan_end_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.userId(), name, description, color, status, amount.value, start.value, end.value, now, now);
  std::int64_t projectId = ctx.db.lastInsertId();
  ctx.db.execute("INSERT INTO project_members (project_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)",
                 projectId, ctx.userId(), now);
  transaction.commit();
  return {loadProject(ctx.db, projectId, ctx.userId()), "项目创建成功", 201};
}

Reply updateProject(RequestContext& ctx) {
  auto body =
      JsonBody::parse(ctx.req, {"name", "description", "color", "status", "amount", "planStartDate", "planEndDate"});
  std::int64_t projectId = projectIdFromPath(ctx);
  // The plan dates are checked against the stored ones; no other write may come in between.
  Transaction transaction(ctx.db);
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);

  PartialUpdate update;
  if (body.has("name")) update.set("name", body.requiredText("name", kNameRule));
  if (auto description = body.text("description", kProjectDescriptionRule)) update.set("description", *description);
  if (auto color = sentColor(body)) update.set("color", *color);
  if (auto status = body.choice("status", "项目状态", kProjectStatuses)) update.set("status", *status);
  if (auto amount = body.cents("amount", "合同金额"); amount.present)
    update.set("amount_cents", toDbValue(amount.value));
  auto start = body.calendarDay("planStartDate", "计划开始日期");
  auto end = body.calendarDay("planEndDate", "计划结束日期");
  {
    auto current = ctx.db.query("SELECT plan_start_date, plan_end_date FROM projects WHERE id = ?", projectId);
    current.step();
    checkPlanOrder(start.present ? start.value : current.optionalText(0),
                   end.present ? end.value : current.optionalText(1));
  }
  if (start.present) update.set("plan_start_date", toDbValue(start.value));
  if (end.present) update.set("plan_end_date", toDbValue(end.value));
  update.run(ctx.db, "projects", projectId);
  transaction.commit();
  return {loadProject(ctx.db, projectId, ctx.userId()), "项目更新成功"};
}

Reply deleteProject(RequestContext& ctx) {
  std::int64_t projectId = projectIdFromPath(ctx);
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);
  // Tasks, members and payments go with it (ON DELETE CASCADE).
  ctx.db.execute("DELETE FROM projects WHERE id = ?", projectId);
  return {nullptr, "项目已删除"};
}

}  // namespace

void registerProjectRoutes(Api& api) {
  api.get("/projects", listProjects);
  api.post("/projects", createProject);
  api.get(R"(/projects/([^/]+))", [](RequestContext& ctx) {
    std::int64_t projectId = projectIdFromPath(ctx);
    return Reply{loadProject(ctx.db, projectId, ctx.userId())};
  });
  api.put(R"(/projects/([^/]+))", updateProject);
  api.del(R"(/projects/([^/]+))", deleteProject);
  registerMemberRoutes(api);
  registerPaymentRoutes(api);
}

}  // namespace tarnwell
