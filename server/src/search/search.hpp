// GET /search: the header's search over the records the signed-in user may see.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void register_search_routes(Api& api);

}  // namespace tarnwell
