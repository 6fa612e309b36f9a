#include "core/web_root.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace tarnwell {

namespace {

namespace fs = std::filesystem;

std::string content_type(const fs::path& file) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
  };
  auto it = types.find(file.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// A request path as a relative path below the root; nothing when a segment could climb out.
std::optional<fs::path> relative_request_path(std::string path) {
  if (path.ends_with('/')) path.pop_back();
  fs::path relative;
  std::stringstream segments(path);
  std::string segment;
  while (std::getline(segments, segment, '/')) {
    if (segment.empty()) continue;
    if (segment == "." || segment == ".." || segment.find('\\') != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      return std::nullopt;
    }
    relative /= segment;
  }
  return relative;
}

// The canonical file when it is a regular file inside the root (symbolic links included).
std::optional<fs::path> file_inside(const fs::path& root, const fs::path& candidate) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(candidate, error);
  if (error || !fs::is_regular_file(resolved, error)) return std::nullopt;
  auto [root_end, ignored] = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
  if (root_end != root.end()) return std::nullopt;
  return resolved;
}

std::optional<std::string> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

engine::Response WebRoot::serve(std::string_view path) const {
  auto relative = relative_request_path(std::string(path));
  if (!relative) return {400, "text/plain; charset=utf-8", "非法路径", {}};
  std::string name = relative->filename().string();
  std::optional<fs::path> hit;
  if (!relative->empty()) {
    for (const fs::path& candidate :
         {root_ / *relative, root_ / relative->parent_path() / (name + ".html"), root_ / *relative / "index.html"}) {
      if ((hit = file_inside(root_, candidate))) break;
    }
  }
  if (!hit) hit = file_inside(root_, root_ / "index.html");
  auto content = hit ? read_file(*hit) : std::nullopt;
  if (!content) return {404, "text/plain; charset=utf-8", "未找到页面", {}};
  // Hashed asset names never change content; the index document must always be fresh.
  bool hashed_asset = !relative->empty() && *relative->begin() == "assets" && hit->filename() != "index.html";
  return {200,
          content_type(*hit),
          std::move(*content),
          {{"Cache-Control", hashed_asset ? "public, max-age=31536000, immutable" : "no-cache"}}};
}

}  // namespace tarnwell
