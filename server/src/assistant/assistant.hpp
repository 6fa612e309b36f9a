// The assistant's routes: sessions, chat stream, report drafts and the per-user setting.
#pragma once
#include "core/http.hpp"

namespace tarnwell {

void register_assistant_routes(Api& api);

}  // namespace tarnwell
