// What the project, member and payment routes share: the project of the path and its refusals.
#pragma once
#include <cstdint>
#include <string>

#include "core/access.hpp"
#include "core/http.hpp"

namespace tarnwell {

inline const std::string kManageRefusal = "只有项目所有者或管理员可以执行此操作";

inline std::int64_t project_id_from_path(RequestContext& ctx) { return parse_id(ctx.param("id"), kProjectNotFound); }

// Money is stored in cents and answered in yuan.
inline json yuan(std::int64_t cents) { return static_cast<double>(cents) / 100.0; }

// The sum of a project's payments in cents, all of them or only the completed ones (the amount
// received), added with overflow checks; `except_id` leaves one record out.
std::int64_t payments_total_cents(Connection& db, std::int64_t project_id, bool completed_only,
                                  std::int64_t except_id = 0);

void register_member_routes(Api& api);
void register_payment_routes(Api& api);

}  // namespace tarnwell
