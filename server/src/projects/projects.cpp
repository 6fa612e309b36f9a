/*
 * Serves projects: listing those the caller belongs to, creating, reading, editing and deleting
 * them, and registering the member and payment routes beside them. Every read goes through
 * kSelectProject, which joins the caller's own membership, so a project the caller is not in is
 * never found and each answer carries the caller's role. project_json adds the received amount by
 * summing completed payments for each project row. Create checks the whole body before writing,
 * while update and delete take a transaction before their rank check.
 */
#include "projects/projects.hpp"

#include "projects/project_scope.hpp"

#include <array>
#include <regex>
#include "core/body.hpp"
#include "core/list_answer.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

const TextRule kNameRule{"项目名称", 2, 100};
const TextRule kProjectDescriptionRule{"项目描述", 0, 5000, false};
// The values the schema's CHECK constraints allow.
constexpr std::array<std::string_view, 2> kProjectStatuses{"active", "archived"};

// The first ? is always the caller's id, so callers bind it before any other parameter.
constexpr std::string_view kSelectProject =
    "SELECT p.id, p.name, p.description, p.color, p.status, p.amount_cents, p.plan_start_date, p.plan_end_date,"
    " o.public_id AS owner_public_id, m.role, p.created_at, p.updated_at"
    " FROM projects p JOIN project_members m ON m.project_id = p.id AND m.user_id = ?"
    " JOIN users o ON o.id = p.owner_id";

json project_json(Connection& db, const Statement& row) {
  std::int64_t project_id = row.integer("id");
  auto amount = row.optional_integer("amount_cents");
  return {{"id", id_text(project_id)},
          {"name", row.text("name")},
          {"description", row.text("description")},
          {"color", row.text("color")},
          {"status", row.text("status")},
          {"amount", amount ? yuan(*amount) : json(nullptr)},
          {"received_amount", yuan(payments_total_cents(db, project_id, true))},
          {"plan_start_date", nullable(row.optional_text("plan_start_date"))},
          {"plan_end_date", nullable(row.optional_text("plan_end_date"))},
          {"owner_id", row.text("owner_public_id")},
          {"role", row.text("role")},
          {"created_at", row.text("created_at")},
          {"updated_at", row.text("updated_at")}};
}

json load_project(Connection& db, std::int64_t project_id, std::int64_t user_id) {
  // Binds in placeholder order: the user id for the membership join, then the project id.
  auto row = db.query(std::string(kSelectProject) + " WHERE p.id = ?", user_id, project_id);
  if (!row.step()) not_found(kProjectNotFound);
  return project_json(db, row);
}

// The color sent, checked; nothing when absent or empty, so the stored or default color stays.
std::optional<std::string> sent_color(const JsonBody& body) {
  // Accepts #RRGGBB or #RGB in either letter case, so #abc and #A0B1C2 pass and #abcd is refused;
  // the text rule caps the input at 7 characters before the pattern runs.
  static const std::regex pattern("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{3})$");
  auto color = body.text("color", {"项目颜色", 0, 7});
  if (!color || color->empty()) return std::nullopt;
  if (!std::regex_match(*color, pattern)) bad_request("项目颜色格式不正确，应为 #RRGGBB");
  return color;
}

void check_plan_order(const std::optional<std::string>& start, const std::optional<std::string>& end) {
  // The check runs only when both days are known, and the texts are compared as strings.
  if (start && end && *end < *start) bad_request("计划结束日期不能早于开始日期");
}

RawReply list_projects(RequestContext& ctx) {
  std::string sql(kSelectProject);
  auto status = ctx.query("status");
  // The same condition chooses both the WHERE clause and the second bind, so placeholders and
  // binds stay in step; an empty status means no filter.
  if (status && !status->empty()) {
    if (!is_one_of(*status, kProjectStatuses)) bad_request("status 的取值无效");
    sql += " WHERE p.status = ?";
  }
  sql += " ORDER BY p.created_at DESC, p.id DESC";
  Statement statement = ctx.db().prepare(sql);
  statement.bind(1, ctx.user_id());
  if (status && !status->empty()) statement.bind(2, *status);
  return list_answer(ctx, std::move(statement),
                     json_rows([db = ctx.shared_db()](const Statement& row) { return project_json(*db, row); }));
}

Reply create_project(RequestContext& ctx) {
  auto body = ctx.json_body({"name", "description", "color", "status", "amount", "planStartDate", "planEndDate"});
  std::string name = body.required_text("name", kNameRule);
  std::string description = body.text("description", kProjectDescriptionRule).value_or("");
  // An absent or empty color gives the default.
  std::string color = sent_color(body).value_or("#409EFF");
  std::string status = body.choice("status", "项目状态", kProjectStatuses).value_or("active");
  auto amount = body.cents("amount", "合同金额");
  auto start = body.calendar_day("planStartDate", "计划开始日期");
  auto end = body.calendar_day("planEndDate", "计划结束日期");
  check_plan_order(start.value, end.value);

  Transaction transaction(ctx.db());
  std::string now = iso_now();
  ctx.db().execute(
      "INSERT INTO projects (owner_id, name, description, color, status, amount_cents, plan_start_date,"
      " plan_end_date, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.user_id(), name, description, color, status, amount.value, start.value, end.value, now, now);
  std::int64_t project_id = ctx.db().last_insert_id();
  // The owner's membership is written in the same transaction; without it, kSelectProject could
  // not find the new project for load_project.
  ctx.db().execute("INSERT INTO project_members (project_id, user_id, role, joined_at) VALUES (?, ?, 'owner', ?)",
                   project_id, ctx.user_id(), now);
  transaction.commit();
  return {load_project(ctx.db(), project_id, ctx.user_id()), "项目创建成功", 201};
}

Reply update_project(RequestContext& ctx) {
  auto body = ctx.json_body({"name", "description", "color", "status", "amount", "planStartDate", "planEndDate"});
  std::int64_t project_id = project_id_from_path(ctx);
  // The plan dates are checked against the stored ones; no other write may come in between.
  Transaction transaction(ctx.db());
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::admin, kManageRefusal);

  PartialUpdate update;
  // A sent name goes through required_text, so it cannot be emptied; an absent name is left
  // unchanged.
  if (body.has("name")) update.set("name", body.required_text("name", kNameRule));
  if (auto description = body.text("description", kProjectDescriptionRule)) update.set("description", *description);
  if (auto color = sent_color(body)) update.set("color", *color);
  if (auto status = body.choice("status", "项目状态", kProjectStatuses)) update.set("status", *status);
  if (auto amount = body.cents("amount", "合同金额"); amount.present)
    update.set("amount_cents", to_db_value(amount.value));
  auto start = body.calendar_day("planStartDate", "计划开始日期");
  auto end = body.calendar_day("planEndDate", "计划结束日期");
  {
    auto current = ctx.db().query("SELECT plan_start_date, plan_end_date FROM projects WHERE id = ?", project_id);
    current.step();
    // Each day is the sent one when present, otherwise the stored one, so sending only an end date
    // still checks it against the stored start.
    check_plan_order(start.present ? start.value : current.optional_text("plan_start_date"),
                     end.present ? end.value : current.optional_text("plan_end_date"));
  }
  if (start.present) update.set("plan_start_date", to_db_value(start.value));
  if (end.present) update.set("plan_end_date", to_db_value(end.value));
  update.run(ctx.db(), "projects", project_id);
  transaction.commit();
  return {load_project(ctx.db(), project_id, ctx.user_id()), "项目更新成功"};
}

// Only the owner deletes a project; its tasks, payments and memberships go with it, all or nothing.
Reply delete_project(RequestContext& ctx) {
  std::int64_t project_id = project_id_from_path(ctx);
  Transaction transaction(ctx.db());
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::owner, "只有项目所有者可以删除项目");
  // Child rows are deleted before the project row, all inside the transaction, so a failure leaves
  // every row in place.
  for (std::string_view table : {"tasks", "payments", "project_members"})
    ctx.db().execute("DELETE FROM " + std::string(table) + " WHERE project_id = ?", project_id);
  ctx.db().execute("DELETE FROM projects WHERE id = ?", project_id);
  transaction.commit();
  return {nullptr, "项目已删除"};
}

}  // namespace

void register_project_routes(Api& api) {
  api.raw_get("/projects", list_projects, Access::signed_in);
  api.post("/projects", create_project);
  api.get("/projects/:id", [](RequestContext& ctx) {
    std::int64_t project_id = project_id_from_path(ctx);
    // There is no separate rank check here: load_project's membership join already answers not
    // found to a non-member.
    return Reply{load_project(ctx.db(), project_id, ctx.user_id())};
  });
  api.put("/projects/:id", update_project);
  api.del("/projects/:id", delete_project);
  // Member and payment routes are registered here, so one call to register_project_routes installs
  // all three groups.
  register_member_routes(api);
  register_payment_routes(api);
}

}  // namespace tarnwell
