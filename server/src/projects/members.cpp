#include "projects/project_scope.hpp"

#include <array>
#include <optional>
#include "core/body.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

constexpr std::array<std::string_view, 3> kGrantableRoles{"viewer", "editor", "admin"};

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
  requireProjectRole(ctx.db, projectId, ctx.userId(), Role::admin, kManageRefusal);
  auto userId = findUser(ctx.db, *reference.value);
  if (!userId) notFound("用户不存在");
  if (memberRole(ctx.db, projectId, *userId)) throw ApiError(409, "该用户已是项目成员");
  ctx.db.execute("INSERT INTO project_members (project_id, user_id, role, joined_at) VALUES (?, ?, ?, ?)", projectId,
                 *userId, role, isoNow());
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
  if (*role == Role::owner) forbidden("不能移除项目所有者");
  ctx.db.execute("DELETE FROM project_members WHERE project_id = ? AND user_id = ?", projectId, userId);
  return {nullptr, "成员已移除"};
}

}  // namespace

void registerMemberRoutes(Api& api) {
  api.get(R"(/projects/([^/]+)/members)", listMembers);
  api.post(R"(/projects/([^/]+)/members)", addMember);
  api.del(R"(/projects/([^/]+)/members/([^/]+))", removeMember);
}

}  // namespace tarnwell
