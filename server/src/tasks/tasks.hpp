// Personal and project tasks, the board and reordering.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void registerTaskRoutes(Api& api);

}  // namespace tarnwell
