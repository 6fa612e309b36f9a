#include "projects/project_scope.hpp"

#include <array>

#include "core/body.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

const std::string kPaymentNotFound = "回款记录不存在";
const TextRule kConditionRule{"回款条件", 0, 500};
const TextRule kRemarkRule{"备注", 0, 1000};
constexpr std::array<std::string_view, 5> kPaymentTypes{"initial", "progress", "final", "warranty", "other"};

constexpr std::string_view kSelectPayment =
    "SELECT id, project_id, amount_cents, type, condition, expected_date, actual_date, status, remark,"
    " created_at, updated_at FROM payments";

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

json loadPayment(Connection& db, std::int64_t paymentId) {
  auto row = db.query(std::string(kSelectPayment) + " WHERE id = ?", paymentId);
  if (!row.step()) notFound(kPaymentNotFound);
  return paymentJson(row);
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
  if (projectIdText.value && *projectIdText.value != idText(projectId)) badRequest("projectId 与路径中的项目不一致");
}

Reply createPayment(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"projectId", "amount", "type", "condition", "expectedDate", "remark"});
  auto amount = body.cents("amount", "回款金额");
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
  return {loadPayment(ctx.db, ctx.db.lastInsertId()), "回款记录已创建", 201};
}

// A payment of the project in the path that an owner or admin may change.
std::int64_t requirePayment(RequestContext& ctx) {
  std::int64_t projectId = projectIdFromPath(ctx);
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);
  std::int64_t paymentId = parseId(ctx.param(2), kPaymentNotFound);
  auto row = ctx.db.query("SELECT 1 FROM payments WHERE id = ? AND project_id = ?", paymentId, projectId);
  if (!row.step()) notFound(kPaymentNotFound);
  return paymentId;
}

Reply updatePayment(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"projectId", "amount", "type", "condition", "expectedDate", "remark"});
  PartialUpdate update;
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
  return {loadPayment(ctx.db, paymentId), "已确认收款"};
}

}  // namespace

void registerPaymentRoutes(Api& api) {
  api.get(R"(/projects/([^/]+)/payments)", listPayments);
  api.post(R"(/projects/([^/]+)/payments)", createPayment);
  api.put(R"(/projects/([^/]+)/payments/([^/]+))", updatePayment);
  api.del(R"(/projects/([^/]+)/payments/([^/]+))", deletePayment);
  api.post(R"(/projects/([^/]+)/payments/([^/]+)/complete)", completePayment);
}

}  // namespace tarnwell
