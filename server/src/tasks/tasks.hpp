// Personal and project tasks, the board and reordering.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void register_task_routes(Api& api);

}  // namespace tarnwell
