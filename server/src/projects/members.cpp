/*
 * Serves a project's member list and lets admins add members, while members are removed by an
 * admin or leave on their own, all keyed by the project id in the path. Each handler first checks
 * the caller's rank in the project through require_project_role, then reads or writes
 * project_members joined with users. member_json shapes every row the same way, and an added
 * member is read back through the same select the list uses, narrowed to one user.
 */
#include "projects/project_scope.hpp"

#include <array>
#include <optional>
#include "core/body.hpp"
#include "core/list_answer.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

const std::string kMemberNotFound = "成员不存在";
const std::string kAlreadyMember = "该用户已是项目成员";
// The roles add_member may grant; owner is not among them, so this route never creates an owner.
constexpr std::array<std::string_view, 3> kGrantableRoles{"viewer", "editor", "admin"};

json member_json(const Statement& row) {
  return {{"user_id", row.text("public_id")},  {"nickname", row.text("nickname")}, {"account", row.text("account")},
          {"email", row.text("email")},        {"avatar", row.text("avatar")},     {"role", row.text("role")},
          {"joined_at", row.text("joined_at")}};
}

constexpr std::string_view kSelectMembers =
    "SELECT u.public_id, u.nickname, u.account, u.email, u.avatar, m.role, m.joined_at"
    " FROM project_members m JOIN users u ON u.id = m.user_id WHERE m.project_id = ?";

RawReply list_members(RequestContext& ctx) {
  std::int64_t project_id = project_id_from_path(ctx);
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::viewer, "");
  // Sorts by rank (owner 0, admin 1, editor 2, any other role 3), then by join time, with the
  // user's row id breaking ties.
  auto rows = ctx.db().query(
      std::string(kSelectMembers) +
          " ORDER BY CASE m.role WHEN 'owner' THEN 0 WHEN 'admin' THEN 1 WHEN 'editor' THEN 2 ELSE 3 END,"
          " m.joined_at, u.id",
      project_id);
  return list_answer(ctx, std::move(rows), json_rows(member_json));
}

// The user typed a public user id, an account name or an e-mail address.
std::optional<std::int64_t> find_user(Connection& db, const std::string& reference) {
  // ?1 is bound once and tried against all three columns; LIMIT 1 keeps a single row if the
  // reference matches several users.
  auto row = db.query("SELECT id FROM users WHERE public_id = ?1 OR account = ?1 OR email = ?1 LIMIT 1", reference);
  if (!row.step()) return std::nullopt;
  return row.integer("id");
}

Reply add_member(RequestContext& ctx) {
  auto body = ctx.json_body({"userId", "role"});
  auto reference = body.identifier("userId", "用户");
  if (!reference.value) bad_request("请输入用户ID、账号或邮箱");
  // choice checks the value against kGrantableRoles, and an absent role gives viewer.
  std::string role = body.choice("role", "成员角色", kGrantableRoles).value_or("viewer");
  std::int64_t project_id = project_id_from_path(ctx);
  // The body is parsed and checked before the rank check, so a malformed body gets its own error
  // before any refusal.
  require_project_role(ctx.db(), project_id, ctx.user_id(), Role::admin, kManageRefusal);
  auto user_id = find_user(ctx.db(), *reference.value);
  if (!user_id) not_found("用户不存在");
  // Two adds of the same user may race; the primary key decides, and the loser hears 409.
  int added = ctx.db().execute(
      "INSERT INTO project_members (project_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)"
      " ON CONFLICT (project_id, user_id) DO NOTHING",
      project_id, *user_id, role, iso_now());
  // DO NOTHING makes a duplicate insert change no row, so a count of 0 means the user was already
  // in the project.
  if (added == 0) throw ApiError(409, kAlreadyMember);
  auto row = ctx.db().query(std::string(kSelectMembers) + " AND m.user_id = ?", project_id, *user_id);
  row.step();
  return {member_json(row), "成员添加成功", 201};
}

// An owner or admin removes anyone but the owner; any other member may leave on their own.
Reply remove_member(RequestContext& ctx) {
  std::int64_t project_id = project_id_from_path(ctx);
  Role caller = require_project_role(ctx.db(), project_id, ctx.user_id(), Role::viewer, "");
  auto user_id = user_key(ctx.db(), ctx.param("user_id"));
  bool leaving = user_id == ctx.user_id();
  // The rank check comes before the membership lookup, so a caller below admin who names someone
  // else is refused without learning whether that user is a member.
  if (!leaving && caller < Role::admin) forbidden(kManageRefusal);
  auto role = user_id ? member_role(ctx.db(), project_id, *user_id) : std::nullopt;
  if (!role) not_found(kMemberNotFound);
  // This also keeps the owner from leaving their own project.
  if (*role == Role::owner) forbidden("不能移除项目所有者");
  ctx.db().execute("DELETE FROM project_members WHERE project_id = ? AND user_id = ?", project_id, *user_id);
  return {nullptr, "成员已移除"};
}

}  // namespace

void register_member_routes(Api& api) {
  api.raw_get("/projects/:id/members", list_members, Access::signed_in);
  api.post("/projects/:id/members", add_member);
  api.del("/projects/:id/members/:user_id", remove_member);
}

}  // namespace tarnwell
