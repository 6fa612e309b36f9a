// Event-driven HTTP engine (libmicrohttpd): a few network threads hold every connection, a bounded
// pool runs handlers, event streams and uploads have their own route kinds.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/event_stream.hpp"
#include "core/file_descriptor.hpp"
#include "core/upload.hpp"

namespace tarnwell::engine {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;
  std::string path;  // decoded, without the query string
  std::string remote_address;
  Fields headers;
  Fields query;
  std::string body;  // plain routes only

  // A header by name, ignoring case.
  std::optional<std::string> header(std::string_view name) const;
  std::optional<std::string> query_value(std::string_view name) const;
};

// Pulls a large answer's bytes as the client takes them: copies up to `size` bytes from `offset`
// into `out` and answers how many (0 only when the bytes cannot be read).
using BodySource = std::function<std::size_t(std::uint64_t offset, char* out, std::size_t size)>;
inline constexpr std::uint64_t kUnknownSize = UINT64_MAX;

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  Fields headers;
  // When set, the body is `source_size` bytes pulled from `source` instead of `body`; with
  // kUnknownSize the source answers 0 at the end, and the body goes out chunked.
  BodySource source{};
  std::uint64_t source_size = 0;
  // When set instead, the body is `source_size` bytes of this file from `file_offset`, sent with sendfile.
  std::shared_ptr<FileDescriptor> file{};
  std::uint64_t file_offset = 0;
};

// The JSON envelope {data: null, message, code} for a refusal.
Response refusal(int status, std::string_view message);

using Handler = std::function<Response(Request&)>;
// Runs the database work, then either refuses with a response or hands over a producer, which
// runs on its own thread without the request's resources and stops when send() answers false.
using Producer = std::function<void(EventSink&)>;
using StreamHandler = std::function<std::variant<Response, Producer>(Request&)>;
using UploadHandler = std::function<Response(Request&, UploadedFile&)>;

inline constexpr std::size_t kDefaultBodyLimit = 1024 * 1024;

struct Route {
  std::variant<Handler, StreamHandler, UploadHandler> handler;
  // Largest accepted body; for uploads the largest file.
  std::uint64_t body_limit = kDefaultBodyLimit;
};

// Picks the route once a request's headers are in (before any body is read).
using Resolver = std::function<Route(const Request&)>;
// Adjusts every answer before it goes out (CORS headers), the engine's own refusals included.
using Decorator = std::function<void(const Request&, Response&)>;

struct EngineOptions {
  unsigned network_threads = 2;
  unsigned worker_threads = 8;
  std::size_t max_queued_jobs = 1024;
  std::size_t max_streams = 256;
  unsigned max_connections = 4096;
  unsigned max_connections_per_address = 64;
  std::chrono::seconds idle_timeout{30};  // no bytes either way: idle keep-alive, stalled headers or bodies
  std::size_t max_header_bytes = 16 * 1024;
  std::size_t max_header_count = 100;
  int listen_backlog = 1024;
  std::filesystem::path temp_dir;  // where uploads are received
};

class Engine {
 public:
  Engine(EngineOptions options, Resolver resolver, Decorator decorator = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Binds and listens; answers the port (the chosen one when `port` is 0).
  int bind(const std::string& host, int port);
  // Starts the network threads; returns at once.
  void start();
  // Finishes running handlers, ends streams and closes every connection.
  void stop();
  bool running() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnwell::engine
