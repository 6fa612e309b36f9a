// Desktop release checks and the self-updater manifest.
#pragma once
#include <filesystem>

#include "core/http.hpp"

namespace tarnwell {

// The desktop release record lives in the data directory as JSON:
// { "version", "notes", "pub_date", "platforms": { "<target>-<arch>": { "url", "signature" } } }.
void register_app_update_routes(Api& api);

}  // namespace tarnwell
