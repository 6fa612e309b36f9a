// Serving a built interface for the browser edition.
#pragma once
#include <filesystem>
#include <string_view>

#include "core/http_engine.hpp"

namespace tarnwell {

// Serves a built interface: the file itself, then with ".html", then "/index.html", then the
// index document, so every route of the single-page application loads. Nothing outside the
// root is ever read.
class WebRoot {
 public:
  explicit WebRoot(const std::filesystem::path& root) : root_(std::filesystem::weakly_canonical(root)) {}
  // The answer to a GET of the decoded request path.
  engine::Response serve(std::string_view path) const;

 private:
  std::filesystem::path root_;
};

}  // namespace tarnwell
