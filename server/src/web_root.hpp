#pragma once
#include "core/route_table.hpp"

#include <filesystem>

namespace tarnwell {

// Serves a built interface: the file itself, then with ".html", then "/index.html", then the
// index document, so every route of the single-page application loads. Nothing outside the
// root is ever read.
void serveWebRoot(RouteTable& routes, const std::filesystem::path& root);

}  // namespace tarnwell
