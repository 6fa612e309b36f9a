// Serving a built interface for the browser edition.
#pragma once
#include <httplib.h>

#include <filesystem>

namespace tarnwell {

// Serves a built interface: the file itself, then with ".html", then "/index.html", then the
// index document, so every route of the single-page application loads. Nothing outside the
// root is ever read.
void serve_web_root(httplib::Server& server, const std::filesystem::path& root);

}  // namespace tarnwell
