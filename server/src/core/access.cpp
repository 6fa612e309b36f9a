/*
 * Maps stored role names to Role, resolves a user's public id to its internal key, and checks
 * project membership, each with one query on the given connection.
 */
#include "core/access.hpp"

#include "core/api_error.hpp"

namespace tarnwell {

std::optional<Role> parse_role(std::string_view text) {
  if (text == "owner") return Role::owner;
  if (text == "admin") return Role::admin;
  if (text == "editor") return Role::editor;
  if (text == "viewer") return Role::viewer;
  return std::nullopt;
}

std::optional<std::int64_t> user_key(Connection& db, const std::string& public_id) {
  auto row = db.query("SELECT id FROM users WHERE public_id = ?", public_id);
  if (!row.step()) return std::nullopt;
  return row.integer("id");
}

std::optional<Role> member_role(Connection& db, std::int64_t project_id, std::int64_t user_id) {
  auto row = db.query("SELECT role FROM project_members WHERE project_id = ? AND user_id = ?", project_id, user_id);
  if (!row.step()) return std::nullopt;
  // A role text that is not recognised gives no role, which require_project_role treats as not
  // being a member.
  return parse_role(row.text("role"));
}

Role require_project_role(Connection& db, std::int64_t project_id, std::int64_t user_id, Role needed,
                          const std::string& refusal) {
  auto role = member_role(db, project_id, user_id);
  if (!role) not_found(kProjectNotFound);
  // Compares enum values, so viewer < editor < admin < owner; needing editor lets admin and owner
  // through.
  if (*role < needed) forbidden(refusal);
  return *role;
}

}  // namespace tarnwell
