#pragma once
#include <filesystem>

#include "http.hpp"

namespace tarnwell {

// The desktop release record lives in the data directory as JSON:
// { "version", "notes", "pub_date", "platforms": { "<target>-<arch>": { "url", "signature" } } }.
void registerAppUpdateRoutes(Api& api, std::filesystem::path releaseFile);

}  // namespace tarnwell
