// Serving a built interface for the browser edition.
#pragma once
#include <filesystem>
#include <memory>

#include "core/http_engine.hpp"

namespace tarnwell {

// Serves a built interface: the file itself, then with ".html", then "/index.html", then the
// index document, so every route of the single-page application loads. Nothing outside the
// root and no path with a segment starting with a dot is ever served. Each file is read and
// compressed once and answered from memory, with an ETag for revalidation.
class WebRoot {
 public:
  explicit WebRoot(const std::filesystem::path& root);
  // The answer to a GET of the request's decoded path.
  engine::Response serve(const engine::Request& request) const;

 private:
  struct Files;

  std::filesystem::path root_;
  std::shared_ptr<Files> files_;
};

}  // namespace tarnwell
