// Projects with their members and payment records.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void register_project_routes(Api& api);

}  // namespace tarnwell
