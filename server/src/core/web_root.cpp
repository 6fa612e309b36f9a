/*
 * Answers GET requests from a built interface directory. serve turns the request path into a
 * relative path, tries a fixed list of candidates, and accepts only a regular file whose resolved
 * path lies inside the canonical root. Files::load keeps one shared entry per resolved path, and
 * Files::prepare adds compressed bodies to it on demand under the same mutex. A matching
 * If-None-Match gives 304; otherwise a callback copies the body straight from the cached entry.
 */
#include "core/web_root.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

#include "core/compression.hpp"

namespace tarnwell {

namespace {

namespace fs = std::filesystem;

// The type comes from an exact, case-sensitive extension match, so "logo.PNG" or a file with no
// extension is sent as application/octet-stream.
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

// Sent with every page and file: the page may load code, styles and data only from this service.
const engine::Fields kSecurityHeaders = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; font-src 'self' data:;"
     " connect-src 'self'; frame-src 'none'; object-src 'none'; base-uri 'self'; form-action 'self';"
     " frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"},
};

engine::Response plain_answer(int status, std::string text) {
  engine::Response response{status, "text/plain; charset=utf-8", std::move(text), kSecurityHeaders};
  return response;
}

bool compressible(const std::string& type) {
  return type.starts_with("text/") || type.starts_with("application/json") || type == "image/svg+xml" ||
         type == "application/wasm";
}

// A file's content identity for ETags (FNV-1a, 64 bits).
std::string content_tag(std::string_view bytes) {
  // Each byte is mixed in by xor, then multiply, wrapping modulo 2^64. The result is printed as 16
  // zero-padded hex digits, which fits the 20-byte buffer with its terminator.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ULL;
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Whether an If-None-Match header names `etag` (or is "*").
bool matches(std::string_view if_none_match, std::string_view etag) {
  // Walks the comma-separated list, trimming spaces and dropping a weak "W/" marker. For `W/"abc",
  // "def"` the candidates are `"abc"` and `"def"`, and an empty header matches nothing.
  while (!if_none_match.empty()) {
    std::size_t comma = if_none_match.find(',');
    std::string_view candidate = if_none_match.substr(0, comma);
    while (candidate.starts_with(' ')) candidate.remove_prefix(1);
    while (candidate.ends_with(' ')) candidate.remove_suffix(1);
    if (candidate.starts_with("W/")) candidate.remove_prefix(2);
    if (candidate == etag || candidate == "*") return true;
    if (comma == std::string_view::npos) break;
    if_none_match.remove_prefix(comma + 1);
  }
  return false;
}

// A request path as a relative path below the root; nothing when a segment could climb out.
std::optional<fs::path> relative_request_path(std::string path) {
  // Only one trailing slash is dropped here, but empty segments are skipped below anyway. So
  // "/docs//intro/" becomes docs/intro, and "/" becomes an empty path.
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
  // weakly_canonical follows symbolic links and removes dots. A link inside the root that points
  // elsewhere resolves to its target and fails the root check, and a missing file fails
  // is_regular_file.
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

// One file as read from disk, with its compressed forms made on first demand.
struct CachedFile {
  fs::file_time_type modified;
  std::uintmax_t size = 0;
  std::string type;
  std::string tag;
  // Indexed by ContentEncoding; identity is always there, an empty one is not made yet.
  std::array<std::optional<std::string>, 3> bodies;
};

}  // namespace

struct WebRoot::Files {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<CachedFile>> by_path;

  // The file's cached entry, read again when it changed on disk since.
  std::shared_ptr<CachedFile> load(const fs::path& file) {
    // Stats the file before locking. An entry is reused only when both modification time and size
    // match, so a rewrite that keeps both is not noticed.
    std::error_code time_error, size_error;
    auto modified = fs::last_write_time(file, time_error);
    auto size = fs::file_size(file, size_error);
    if (time_error || size_error) return nullptr;
    std::lock_guard lock(mutex);
    auto& entry = by_path[file.string()];
    if (entry && entry->modified == modified && entry->size == size) return entry;
    auto content = read_file(file);
    if (!content) return nullptr;
    auto fresh = std::make_shared<CachedFile>();
    fresh->modified = modified;
    fresh->size = size;
    fresh->type = content_type(file);
    fresh->tag = content_tag(*content);
    fresh->bodies[static_cast<std::size_t>(ContentEncoding::identity)] = std::move(*content);
    entry = fresh;
    return entry;
  }

  // The body in `encoding`, compressed once; identity when compression would not help.
  ContentEncoding prepare(CachedFile& file, ContentEncoding encoding) {
    if (encoding == ContentEncoding::identity || !compressible(file.type)) return ContentEncoding::identity;
    std::lock_guard lock(mutex);
    auto& body = file.bodies[static_cast<std::size_t>(encoding)];
    const std::string& plain = *file.bodies[static_cast<std::size_t>(ContentEncoding::identity)];
    // The lock is held while compressing, so each encoded form is made once even when requests
    // race.
    if (!body) body = compress_best(plain, encoding);
    // The compressed body stays cached even when it is not smaller, and then identity is chosen:
    // 300 plain bytes that compress to 310 are sent plain.
    return body->size() < plain.size() ? encoding : ContentEncoding::identity;
  }
};

// The root is canonicalised once so file_inside can compare it with canonical candidates. files_
// is shared, so the const serve can fill the cache, and copies of a WebRoot share one cache.
WebRoot::WebRoot(const fs::path& root) : root_(fs::weakly_canonical(root)), files_(std::make_shared<Files>()) {}

engine::Response WebRoot::serve(const engine::Request& request) const {
  auto relative = relative_request_path(request.path);
  if (!relative) return plain_answer(400, "非法路径");
  // Dot-files (.git, .env) are never part of a built interface.
  for (const fs::path& segment : *relative) {
    if (segment.string().starts_with('.')) return plain_answer(404, "未找到页面");
  }
  std::string name = relative->filename().string();
  std::optional<fs::path> hit;
  if (!relative->empty()) {
    // For "/docs/intro" the order is root/docs/intro, then root/docs/intro.html, then
    // root/docs/intro/index.html; the root index.html comes last.
    for (const fs::path& candidate :
         {root_ / *relative, root_ / relative->parent_path() / (name + ".html"), root_ / *relative / "index.html"}) {
      if ((hit = file_inside(root_, candidate))) break;
    }
  }
  if (!hit) hit = file_inside(root_, root_ / "index.html");
  auto file = hit ? files_->load(*hit) : nullptr;
  if (!file) return plain_answer(404, "未找到页面");
  // Hashed asset names never change content; the index document must never be kept.
  bool is_index = hit->filename() == "index.html";
  // A missing file under /assets falls back to index.html. That makes is_index true, so it gets
  // no-store and never the year-long immutable policy.
  bool hashed_asset = !relative->empty() && *relative->begin() == "assets" && !is_index;
  ContentEncoding encoding =
      files_->prepare(*file, accepted_encoding(request.header("Accept-Encoding").value_or(""), true));
  // A compressed form gets a dash and the encoding name after the content hash, so its ETag
  // differs from the plain file's.
  std::string etag = "\"" + file->tag + (encoding == ContentEncoding::identity ? "" : "-") +
                     std::string(encoding_name(encoding)) + "\"";
  engine::Response response{200, file->type, {}, kSecurityHeaders};
  response.headers.emplace_back("Cache-Control", hashed_asset ? "public, max-age=31536000, immutable"
                                                 : is_index   ? "no-store"
                                                              : "no-cache");
  response.headers.emplace_back("ETag", etag);
  response.headers.emplace_back("Vary", "Accept-Encoding");
  // The check runs after the encoding is chosen, because the ETag depends on it. A 304 keeps the
  // cache headers but has no content type and no body source.
  if (matches(request.header("If-None-Match").value_or(""), etag)) {
    response.status = 304;
    response.content_type.clear();
    return response;
  }
  if (encoding != ContentEncoding::identity) {
    response.headers.emplace_back("Content-Encoding", std::string(encoding_name(encoding)));
  }
  // Pulled straight from the cache; the file entry stays alive until the answer is sent.
  const std::string& body = *file->bodies[static_cast<std::size_t>(encoding)];
  response.source_size = body.size();
  // The captured shared_ptr keeps the entry alive even if load replaces it meanwhile. Each call
  // copies at most size bytes from offset: with a 100-byte body, offset 96 and size 16 copy 4
  // bytes.
  response.source = [file, &body](std::uint64_t offset, char* out, std::size_t size) {
    std::size_t count = std::min<std::uint64_t>(size, body.size() - offset);
    std::memcpy(out, body.data() + offset, count);
    return count;
  };
  return response;
}

}  // namespace tarnwell
