// Project roles and the membership checks every project-scoped route makes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/db.hpp"

namespace tarnwell {

inline const std::string kProjectNotFound = "项目不存在";

enum class Role { viewer = 0, editor = 1, admin = 2, owner = 3 };

std::optional<Role> parse_role(std::string_view text);

// Users are named on the wire by their random public id; this is the internal key of the user
// `public_id` names, nothing when no user has it.
std::optional<std::int64_t> user_key(Connection& db, const std::string& public_id);

// The user's role in the project; nothing when not a member (or the project does not exist).
std::optional<Role> member_role(Connection& db, std::int64_t project_id, std::int64_t user_id);

// Loads the caller's role in a project named by a path or body id: 404 when the caller is not
// a member (the project's existence is not revealed), 403 when the role is below `needed`.
Role require_project_role(Connection& db, std::int64_t project_id, std::int64_t user_id, Role needed,
                          const std::string& refusal);

}  // namespace tarnwell
