#include "core/access.hpp"

#include "core/http.hpp"

namespace tarnwell {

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
  if (*role < needed) forbidden(refusal);
  return *role;
}

}  // namespace tarnwell
