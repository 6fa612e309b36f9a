/*
 * Serves projects, their members and their payments, deciding every access from the caller's row
 * in project_members. requireProjectRole answers 404 to non-members and 403 to members below the
 * needed role. Reads need a viewer, while changes to a project, its members or its payments need
 * an admin. Project answers join the caller's membership, so a project is visible only to its
 * members, and they include the sum of completed payments as received_amount. Money is stored in
 * cents and sent as yuan, and writes that must agree with each other run in a transaction.
 */
#include "projects.hpp"

#include <array>
#include <regex>

#include "body.hpp"
#include "timefmt.hpp"

namespace tarnwell {

namespace {

const std::string kProjectNotFound = "项目不存在";
const std::string kPaymentNotFound = "回款记录不存在";
const std::string kManageRefusal = "只有项目所有者或管理员可以执行此操作";
const TextRule kNameRule{"项目名称", 2, 100};
const TextRule kProjectDescriptionRule{"项目描述", 0, 5000, false};
const TextRule kConditionRule{"回款条件", 0, 500};
const TextRule kRemarkRule{"备注", 0, 1000};
// The values the schema's CHECK constraints allow (owner is never granted, only created).
constexpr std::array<std::string_view, 2> kProjectStatuses{"active", "archived"};
constexpr std::array<std::string_view, 3> kGrantableRoles{"viewer", "editor", "admin"};
constexpr std::array<std::string_view, 5> kPaymentTypes{"initial", "progress", "final", "warranty", "other"};

// The join on the caller's user id is why the first placeholder is always the user; callers append
// WHERE or ORDER BY clauses whose parameters come after it. The subquery counts only completed
// payments toward the received amount.
constexpr std::string_view kSelectProject =
    "SELECT p.id, p.name, p.description, p.color, p.status, p.amount_cents,"
    " (SELECT COALESCE(SUM(amount_cents), 0) FROM payments WHERE project_id = p.id AND status = 'completed'),"
    " p.plan_start_date, p.plan_end_date, p.owner_id, m.role, p.created_at, p.updated_at"
    " FROM projects p JOIN project_members m ON m.project_id = p.id AND m.user_id = ?";

constexpr std::string_view kSelectPayment =
    "SELECT id, project_id, amount_cents, type, condition, expected_date, actual_date, status, remark,"
    " created_at, updated_at FROM payments";

// Cents become a double in yuan: 123456 becomes 1234.56.
json yuan(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

json projectJson(const Statement& row) {
  // The contract amount may be stored as NULL, and it is then sent as null rather than 0.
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
  // The user id is bound first and the project id second, in placeholder order. A project the user
  // is not a member of is reported as not existing.
  auto row = db.query(std::string(kSelectProject) + " WHERE p.id = ?", userId, projectId);
  if (!row.step()) notFound(kProjectNotFound);
  return projectJson(row);
}

json paymentJson(const Statement& row) {
  return {{"id", idText(row.integer(0))},
          {"project_id", idText(row.integer(1))},
          {"amount", yuan(row.integer(2))},
          {"type", row.text(3)},
          {"condition", row.text(4)},
          {"expected_date", nullable(row.optionalText(5))},
          {"actual_date", nullable(row.optionalText(6))},
          {"status", row.text(7)},
          {"remark", row.text(8)},
          {"created_at", row.text(9)},
          {"updated_at", row.text(10)}};
}

// The lookup is by payment id alone; callers have already checked that the payment belongs to a
// project the user may see.
json loadPayment(Connection& db, std::int64_t paymentId) {
  auto row = db.query(std::string(kSelectPayment) + " WHERE id = ?", paymentId);
  if (!row.step()) notFound(kPaymentNotFound);
  return paymentJson(row);
}

// The color sent, checked; nothing when absent or empty, so the stored or default color stays.
std::optional<std::string> sentColor(const JsonBody& body) {
  // A "#" followed by six or three hex digits in any case passes, so "#1a2B3c" and "#abc" are
  // accepted while "#abcd" and "1a2b3c" are refused. The 7-character text limit is checked first.
  static const std::regex pattern("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})$");
  auto color = body.text("color", {"项目颜色", 0, 7});
  if (!color || color->empty()) return std::nullopt;
  if (!std::regex_match(*color, pattern)) badRequest("项目颜色格式不正确，应为 #RRGGBB");
  return color;
}

void checkPlanOrder(const std::optional<std::string>& start, const std::optional<std::string>& end) {
  // The order is checked only when both days are known, and the comparison is on the day texts.
  if (start && end && *end < *start) badRequest("计划结束日期不能早于开始日期");
}

// Capture group 1 of every project route pattern holds the project id.
std::int64_t projectIdFromPath(RequestContext& ctx) { return parseId(ctx.param(1), kProjectNotFound); }

Reply listProjects(RequestContext& ctx) {
  std::string sql(kSelectProject);
  auto status = ctx.query("status");
  // An empty status query means no filter. Bind index 1 is always the user, and index 2 is the
  // status when one is given.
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
  // Defaults apply when a field is absent: an empty description, "#409EFF" and active.
  std::string color = sentColor(body).value_or("#409EFF");
  std::string status = body.choice("status", "项目状态", kProjectStatuses).value_or("active");
  auto amount = body.cents("amount", "合同金额");
  auto start = body.calendarDay("planStartDate", "计划开始日期");
  auto end = body.calendarDay("planEndDate", "计划结束日期");
  checkPlanOrder(start.value, end.value);

  // The transaction ensures a project row never exists without its owner's membership row, which
  // every later query joins on.
  Transaction transaction(ctx.db);
  std::string now = isoNow();
  ctx.db.execute(
      "INSERT INTO projects (owner_id, name, description, color, status, amount_cents, plan_start_date,"
      " plan_end_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.userId(), name, description, color, status, amount.value, start.value, end.value, now, now);
  std::int64_t projectId = ctx.db.lastInsertId();
  // This is the only place the owner role is written; addMember can grant only viewer, editor or
  // admin.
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

  // Only fields present in the body are added to the update, so absent fields keep their stored
  // values.
  PartialUpdate update;
  if (body.has("name")) update.set("name", body.requiredText("name", kNameRule));
  if (auto description = body.text("description", kProjectDescriptionRule)) update.set("description", *description);
  if (auto color = sentColor(body)) update.set("color", *color);
  if (auto status = body.choice("status", "项目状态", kProjectStatuses)) update.set("status", *status);
  // A present amount is written even when its value is empty.
  if (auto amount = body.cents("amount", "合同金额"); amount.present)
    update.set("amount_cents", toDbValue(amount.value));
  auto start = body.calendarDay("planStartDate", "计划开始日期");
  auto end = body.calendarDay("planEndDate", "计划结束日期");
  {
    // The membership check has already found the project, so step is not tested. A day missing
    // from the body is taken from the stored row, so sending only an end day earlier than the
    // stored start is refused.
    auto current = ctx.db.query("SELECT plan_start_date, plan_end_date FROM projects WHERE id = ?", projectId);
    current.step();
    checkPlanOrder(start.present ? start.value : current.optionalText(0),
                   end.present ? end.value : current.optionalText(1));
  }
  if (start.present) update.set("plan_start_date", toDbValue(start.value));
  if (end.present) update.set("plan_end_date", toDbValue(end.value));
  // The project row and the role check share the transaction, so nothing can change the row
  // between the date check and this write.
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

json memberJson(const Statement& row) {
  return {{"user_id", idText(row.integer(0))},
          {"nickname", row.text(1)},
          {"account", row.text(2)},
          {"email", row.text(3)},
          {"avatar", row.text(4)},
          {"role", row.text(5)},
          {"joined_at", row.text(6)}};
}

constexpr std::string_view kSelectMembers =
    "SELECT u.id, u.nickname, u.account, u.email, u.avatar, m.role, m.joined_at"
    " FROM project_members m JOIN users u ON u.id = m.user_id WHERE m.project_id = ?";

Reply listMembers(RequestContext& ctx) {
  std::int64_t projectId = projectIdFromPath(ctx);
  // An empty refusal text is passed because any member, even a viewer, passes this check.
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::viewer, "");
  auto rows =
      ctx.db.query(std::string(kSelectMembers) +
                       " ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 WHEN 'editor' THEN 2 ELSE 3 END,"
                       " m.joined_at, u.id",
                   projectId);
  json list = json::array();
  while (rows.step()) list.push_back(memberJson(rows));
  return {list};
}

// The user typed an id, an account name or an e-mail address.
std::optional<std::int64_t> findUser(Connection& db, const std::string& reference) {
  bool numeric = reference.find_first_not_of("0123456789") == std::string::npos;
  // For an all-digit reference, ?1 is true and the id is compared as well as account and e-mail;
  // otherwise only the text columns are compared, against ?3. With LIMIT 1, only one of several
  // matching users is taken.
  auto row = db.query("SELECT id FROM users WHERE (?1 AND id = ?2) OR account = ?3 OR email = ?3 LIMIT 1", numeric,
                      numeric ? std::stoll(reference.substr(0, 18)) : 0, reference);
  if (!row.step()) return std::nullopt;
  return row.integer(0);
}

Reply addMember(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"userId", "role"});
  auto reference = body.identifier("userId", "用户");
  if (!reference.value) badRequest("请输入用户ID、账号或邮箱");
  std::string role = body.choice("role", "成员角色", kGrantableRoles).value_or("viewer");
  std::int64_t projectId = projectIdFromPath(ctx);
  // The body is validated before the permission check, so a malformed body gets 400 before any 403
  // or 404.
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);
  auto userId = findUser(ctx.db, *reference.value);
  if (!userId) notFound("用户不存在");
  // Any existing membership, including the owner's, gives 409 rather than changing the role.
  if (memberRole(ctx.db, projectId, *userId)) throw ApiError(409, "该用户已是项目成员");
  ctx.db.execute("INSERT INTO project_members (project_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)", projectId,
                 *userId, role, isoNow());
  // The new member is read back through the same join the list uses, so the answer has the same
  // shape as a list item.
  auto row = ctx.db.query(std::string(kSelectMembers) + " AND m.user_id = ?", projectId, *userId);
  row.step();
  return {memberJson(row), "成员添加成功", 201};
}

Reply removeMember(RequestContext& ctx) {
  std::int64_t projectId = projectIdFromPath(ctx);
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);
  std::int64_t userId = parseId(ctx.param(2), "成员不存在");
  auto role = memberRole(ctx.db, projectId, userId);
  if (!role) notFound("成员不存在");
  // Only the owner is protected; an admin may remove any other member, including another admin or
  // themselves.
  if (*role == Role::owner) forbidden("不能移除项目所有者");
  ctx.db.execute("DELETE FROM project_members WHERE project_id = ? AND user_id = ?", projectId, userId);
  return {nullptr, "成员已移除"};
}

Reply listPayments(RequestContext& ctx) {
  std::int64_t projectId = projectIdFromPath(ctx);
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::viewer, "");
  auto rows = ctx.db.query(
      std::string(kSelectPayment) + " WHERE project_id = ? ORDER BY expected_date IS NULL, expected_date, id",
      projectId);
  json list = json::array();
  while (rows.step()) list.push_back(paymentJson(rows));
  return {list};
}

// The body may repeat the project id of the path; it must then name the same project.
void checkBodyProject(const JsonBody& body, std::int64_t projectId) {
  auto projectIdText = body.identifier("projectId", "所属项目");
  // The body's text must equal idText of the path id exactly: "12" matches project 12, but "012"
  // is refused.
  if (projectIdText.value && *projectIdText.value != idText(projectId)) badRequest("projectId 与路径中的项目不一致");
}

Reply createPayment(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"projectId", "amount", "type", "condition", "expectedDate", "remark"});
  auto amount = body.cents("amount", "回款金额");
  // A missing amount and a null amount are both refused.
  if (!amount.value) badRequest("回款金额不能为空");
  std::string type = body.choice("type", "款项类型", kPaymentTypes).value_or("other");
  std::string condition = body.text("condition", kConditionRule).value_or("");
  auto expected = body.calendarDay("expectedDate", "预计回款日期");
  std::string remark = body.text("remark", kRemarkRule).value_or("");
  std::int64_t projectId = projectIdFromPath(ctx);
  checkBodyProject(body, projectId);
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);
  std::string now = isoNow();
  ctx.db.execute(
      "INSERT INTO payments (project_id, amount_cents, type, condition, expected_date, status, remark, created_at,"
      " updated_at) VALUES (?, ?, ?, ?, ?, 'pending', ?, ?, ?)",
      projectId, *amount.value, type, condition, expected.value, remark, now, now);
  // The new id is read on the same connection right after the insert.
  return {loadPayment(ctx.db, ctx.db.lastInsertId()), "回款记录已创建", 201};
}

// A payment of the project in the path that an owner or admin may change.
std::int64_t requirePayment(RequestContext& ctx) {
  std::int64_t projectId = projectIdFromPath(ctx);
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);
  std::int64_t paymentId = parseId(ctx.param(2), kPaymentNotFound);
  // A payment id belonging to another project is reported as not found, so admins reach only
  // payments of projects they manage.
  auto row = ctx.db.query("SELECT 1 FROM payments WHERE id = ? AND project_id = ?", paymentId, projectId);
  if (!row.step()) notFound(kPaymentNotFound);
  return paymentId;
}

Reply updatePayment(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"projectId", "amount", "type", "condition", "expectedDate", "remark"});
  PartialUpdate update;
  // An absent amount leaves the stored one, but a present null is refused.
  if (auto amount = body.cents("amount", "回款金额"); amount.present) {
    if (!amount.value) badRequest("回款金额不能为空");
    update.set("amount_cents", *amount.value);
  }
  if (auto type = body.choice("type", "款项类型", kPaymentTypes)) update.set("type", *type);
  if (auto condition = body.text("condition", kConditionRule)) update.set("condition", *condition);
  if (auto expected = body.calendarDay("expectedDate", "预计回款日期"); expected.present) {
    update.set("expected_date", toDbValue(expected.value));
  }
  if (auto remark = body.text("remark", kRemarkRule)) update.set("remark", *remark);
  // All body fields are validated before the permission and ownership checks, so a bad body gets
  // 400 first.
  std::int64_t paymentId = requirePayment(ctx);
  checkBodyProject(body, projectIdFromPath(ctx));
  update.run(ctx.db, "payments", paymentId);
  return {loadPayment(ctx.db, paymentId), "回款记录已更新"};
}

Reply deletePayment(RequestContext& ctx) {
  std::int64_t paymentId = requirePayment(ctx);
  ctx.db.execute("DELETE FROM payments WHERE id = ?", paymentId);
  return {nullptr, "回款记录已删除"};
}

Reply completePayment(RequestContext& ctx) {
  std::int64_t paymentId = requirePayment(ctx);
  // Completing twice keeps the first confirmation date.
  ctx.db.execute(
      "UPDATE payments SET status = 'completed', actual_date = COALESCE(actual_date, ?), updated_at = ?"
      " WHERE id = ?",
      todayUtc(), isoNow(), paymentId);
  // updated_at changes on every completion, even when actual_date is kept.
  return {loadPayment(ctx.db, paymentId), "已确认收款"};
}

}  // namespace

// Unknown role text gives nothing. memberRole passes that on, so requireProjectRole then answers
// 404 as if the user were not a member.
std::optional<Role> parseRole(std::string_view text) {
  if (text == "owner") return Role::owner;
  if (text == "admin") return Role::admin;
  if (text == "editor") return Role::editor;
  if (text == "viewer") return Role::viewer;
  return std::nullopt;
}

std::optional<Role> memberRole(Connection& db, std::int64_t projectId, std::int64_t userId) {
  auto row = db.query("SELECT role FROM project_members WHERE project_id = ? AND user_id = ?", projectId, userId);
  if (!row.step()) return std::nullopt;
  return parseRole(row.text(0));
}

Role requireProjectRole(Connection& db, std::int64_t projectId, std::int64_t userId, Role needed,
                        const std::string& refusal) {
  auto role = memberRole(db, projectId, userId);
  if (!role) notFound(kProjectNotFound);
  // The check relies on the declared order of Role values, and the caller chooses the refusal
  // text.
  if (*role < needed) forbidden(refusal);
  return *role;
}

void registerProjectRoutes(Api& api) {
  api.get("/projects", listProjects);
  api.post("/projects", createProject);
  // Capture group 1 is the project id, and group 2 on the nested routes is the member or payment
  // id. Every route here uses the default signed-in access.
  api.get(R"(/projects/([^/]+))", [](RequestContext& ctx) {
    std::int64_t projectId = projectIdFromPath(ctx);
    return Reply{loadProject(ctx.db, projectId, ctx.userId())};
  });
  api.put(R"(/projects/([^/]+))", updateProject);
  api.del(R"(/projects/([^/]+))", deleteProject);
  api.get(R"(/projects/([^/]+)/members)", listMembers);
  api.post(R"(/projects/([^/]+)/members)", addMember);
  api.del(R"(/projects/([^/]+)/members/([^/]+))", removeMember);
  api.get(R"(/projects/([^/]+)/payments)", listPayments);
  api.post(R"(/projects/([^/]+)/payments)", createPayment);
  api.put(R"(/projects/([^/]+)/payments/([^/]+))", updatePayment);
  api.del(R"(/projects/([^/]+)/payments/([^/]+))", deletePayment);
  api.post(R"(/projects/([^/]+)/payments/([^/]+)/complete)", completePayment);
}

}  // namespace tarnwell
