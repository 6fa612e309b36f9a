// The note wall's endpoints: a user's plain-text notes, pinned or not, ordered within their group.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void register_note_routes(Api& api);

}  // namespace tarnwell
