/*
 * Keeps a project's payment instalments: listing, creating, editing, deleting and marking them
 * received, and sums their amounts for other code. Amounts travel as cents from the body into
 * amount_cents and come back as yuan through payment_json. Every write requires admin rank, and
 * each single-record route goes through require_payment, which also ties the record to the path's
 * project. Create and update run the bound check and the write in one transaction, so the sum they
 * test is read alongside the row they change.
 */
#include "projects/project_scope.hpp"

#include <array>
#include <iostream>
#include <limits>

#include "core/body.hpp"
#include "core/list_answer.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

const std::string kPaymentNotFound = "回款记录不存在";
const TextRule kConditionRule{"回款条件", 0, 500};
const TextRule kRemarkRule{"备注", 0, 1000};
constexpr std::array<std::string_view, 5> kPaymentTypes{"initial", "progress", "final", "warranty", "other"};

// One instalment is at most 1e12 yuan (the body's bound); a project's instalments together at
// most 1e13 yuan, so sums stay exact in integer cents and as JSON numbers.
constexpr std::int64_t kMaxProjectPaymentsCents = 1'000'000'000'000'000;

constexpr std::string_view kSelectPayment =
    "SELECT id, project_id, amount_cents, type, condition, expected_date, actual_date, status, remark,"
    " created_at, updated_at FROM payments";

json payment_json(const Statement& row) {
  return {{"id", id_text(row.integer("id"))},
          {"project_id", id_text(row.integer("project_id"))},
          {"amount", yuan(row.integer("amount_cents"))},
          {"type", row.text("type")},
          {"condition", row.text("condition")},
          {"expected_date", nullable(row.optional_text("expected_date"))},
          {"actual_date", nullable(row.optional_text("actual_date"))},
          {"status", row.text("status")},
          {"remark", row.text("remark")},
          {"created_at", row.text("created_at")},
          {"updated_at", row.text("updated_at")}};
}

json load_payment(Connection& db, std::int64_t payment_id) {
  auto row = db.query(std::string(kSelectPayment) + " WHERE id = ?", payment_id);
  if (!row.step()) not_found(kPaymentNotFound);
  return payment_json(row);
}

RawReply list_payments(RequestContext& ctx) {
  std::int64_t project_id = project_id_from_path(ctx);
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::viewer, "");
  auto rows = ctx.db().query(
      std::string(kSelectPayment) + " WHERE project_id = ? ORDER BY expected_date IS NULL, expected_date, id",
      project_id);
  return list_answer(ctx, std::move(rows), json_rows(payment_json));
}

// The body may repeat the project id of the path; it must then name the same project.
void check_body_project(const JsonBody& body, std::int64_t project_id) {
  auto project_id_text = body.identifier("projectId", "所属项目");
  // Both sides are compared in id_text form; a body without projectId passes.
  if (project_id_text.value && *project_id_text.value != id_text(project_id))
    bad_request("projectId 与路径中的项目不一致");
}

// Refuses a write that would bring the project's instalments above their bound.
void check_project_total(Connection& db, std::int64_t project_id, std::int64_t amount_cents, std::int64_t except_id) {
  std::int64_t others = payments_total_cents(db, project_id, false, except_id);
  // Subtracting instead of adding keeps the test itself from overflowing: with others at 9e14
  // cents, any amount above 1e14 cents is refused, and when payments_total_cents answers the int64
  // maximum, every positive amount is refused.
  if (amount_cents > kMaxProjectPaymentsCents - others) bad_request("项目的收款记录合计不能超过 10000000000000 元");
}

Reply create_payment(RequestContext& ctx) {
  auto body = ctx.json_body({"projectId", "amount", "type", "condition", "expectedDate", "remark"});
  auto amount = body.cents("amount", "回款金额");
  // On create an empty value is refused, whether the field was absent or null.
  if (!amount.value) bad_request("回款金额不能为空");
  std::string type = body.choice("type", "款项类型", kPaymentTypes).value_or("other");
  std::string condition = body.text("condition", kConditionRule).value_or("");
  auto expected = body.calendar_day("expectedDate", "预计回款日期");
  std::string remark = body.text("remark", kRemarkRule).value_or("");
  std::int64_t project_id = project_id_from_path(ctx);
  check_body_project(body, project_id);
  // The rank check, the bound check and the insert share one transaction, so the sum is read in
  // the same transaction that writes the new row.
  Transaction transaction(ctx.db());
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::admin, kManageRefusal);
  // 0 is the header's default for except_id.
  check_project_total(ctx.db(), project_id, *amount.value, 0);
  std::string now = iso_now();
  ctx.db().execute(
      "INSERT INTO payments (project_id, amount_cents, type, condition, expected_date, status, remark, created_at,"
      " updated_at) VALUES (?, ?, ?, ?, ?, 'pending', ?, ?, ?)",
      project_id, *amount.value, type, condition, expected.value, remark, now, now);
  // The new id is read before commit on the same connection; load_payment reads the full row back
  // after commit.
  std::int64_t payment_id = ctx.db().last_insert_id();
  transaction.commit();
  return {load_payment(ctx.db(), payment_id), "回款记录已创建", 201};
}

// A payment of the project in the path that an owner or admin may change.
std::int64_t require_payment(RequestContext& ctx) {
  std::int64_t project_id = project_id_from_path(ctx);
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::admin, kManageRefusal);
  std::int64_t payment_id = parse_id(ctx.param("record_id"), kPaymentNotFound);
  // Matching project_id too means a record id from another project answers not found, even to an
  // admin of the path's project.
  auto row = ctx.db().query("SELECT 1 FROM payments WHERE id = ? AND project_id = ?", payment_id, project_id);
  if (!row.step()) not_found(kPaymentNotFound);
  return payment_id;
}

Reply update_payment(RequestContext& ctx) {
  auto body = ctx.json_body({"projectId", "amount", "type", "condition", "expectedDate", "remark"});
  PartialUpdate update;
  auto amount = body.cents("amount", "回款金额");
  if (amount.present) {
    // An amount may be left out but not cleared: present with null is refused, while expectedDate
    // below may be set to null.
    if (!amount.value) bad_request("回款金额不能为空");
    update.set("amount_cents", *amount.value);
  }
  if (auto type = body.choice("type", "款项类型", kPaymentTypes)) update.set("type", *type);
  if (auto condition = body.text("condition", kConditionRule)) update.set("condition", *condition);
  if (auto expected = body.calendar_day("expectedDate", "预计回款日期"); expected.present) {
    // to_db_value carries an empty value through, so a sent null clears the stored date.
    update.set("expected_date", to_db_value(expected.value));
  }
  if (auto remark = body.text("remark", kRemarkRule)) update.set("remark", *remark);
  Transaction transaction(ctx.db());
  std::int64_t payment_id = require_payment(ctx);
  std::int64_t project_id = project_id_from_path(ctx);
  check_body_project(body, project_id);
  // payment_id is left out of the sum so the new amount replaces the old one. With others at 10
  // and this record at 5, raising it to 7 tests 7 against the bound minus 10.
  if (amount.value) check_project_total(ctx.db(), project_id, *amount.value, payment_id);
  update.run(ctx.db(), "payments", payment_id);
  transaction.commit();
  return {load_payment(ctx.db(), payment_id), "回款记录已更新"};
}

Reply delete_payment(RequestContext& ctx) {
  std::int64_t payment_id = require_payment(ctx);
  // The project and rank checks ran in require_payment, so the delete filters by id alone.
  ctx.db().execute("DELETE FROM payments WHERE id = ?", payment_id);
  return {nullptr, "回款记录已删除"};
}

Reply complete_payment(RequestContext& ctx) {
  std::int64_t payment_id = require_payment(ctx);
  // Completing twice keeps the first confirmation date.
  ctx.db().execute(
      "UPDATE payments SET status = 'completed', actual_date = COALESCE(actual_date, ?), updated_at = ?"
      " WHERE id = ?",
      today_utc(), iso_now(), payment_id);
  return {load_payment(ctx.db(), payment_id), "已确认收款"};
}

}  // namespace

std::int64_t payments_total_cents(Connection& db, std::int64_t project_id, bool completed_only,
                                  std::int64_t except_id) {
  auto rows =
      db.query("SELECT amount_cents FROM payments WHERE project_id = ? AND id <> ? AND (? = 0 OR status = 'completed')",
               project_id, except_id, completed_only ? 1 : 0);
  std::int64_t total = 0;
  while (rows.step()) {
    // __builtin_add_overflow stores the wrapped sum in total and reports whether the true sum left
    // the int64 range.
    if (__builtin_add_overflow(total, rows.integer("amount_cents"), &total)) {
      // Only rows written before the bound existed can get here; answer the largest sum.
      std::cerr << "project " << project_id << ": payment sum exceeds the integer range\n";
      return std::numeric_limits<std::int64_t>::max();
    }
  }
  return total;
}

void register_payment_routes(Api& api) {
  // The route admits any signed-in caller; list_payments itself then requires viewer rank in the
  // project.
  api.raw_get("/projects/:id/payments", list_payments, Access::signed_in);
  api.post("/projects/:id/payments", create_payment);
  api.put("/projects/:id/payments/:record_id", update_payment);
  api.del("/projects/:id/payments/:record_id", delete_payment);
  api.post("/projects/:id/payments/:record_id/complete", complete_payment);
}

}  // namespace tarnwell
