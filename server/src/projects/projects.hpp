// Projects with their members and payment records.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void registerProjectRoutes(Api& api);

}  // namespace tarnwell
