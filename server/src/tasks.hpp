/*
 * Declares the hook that adds the task routes to an Api.
 */
#pragma once
#include "http.hpp"

namespace tarnwell {

void registerTaskRoutes(Api& api);

}  // namespace tarnwell
