// The API every feature uses: request context, replies, errors and route registration.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/api_error.hpp"
#include "core/body.hpp"
#include "core/config.hpp"
#include "core/crypto.hpp"
#include "core/db.hpp"
#include "core/event_stream.hpp"
#include "core/file_descriptor.hpp"
#include "core/upload.hpp"

namespace tarnwell {

using nlohmann::json;

inline constexpr std::string_view kApiPrefix = "/api/v1";

struct SignedInUser {
  std::int64_t user_id = 0;
  std::int64_t session_id = 0;
};

// An envelope answer: { "data", "message", "code": 0 } with this status.
struct Reply {
  json data;
  std::string message = "成功";
  int status = 200;
};

// Pulls a large answer's bytes as the client takes them (see RawReply::source).
using BodySource = std::function<std::size_t(std::uint64_t offset, char* out, std::size_t size)>;
// A RawReply::source_size for a body whose length is known only at its end; its source answers 0
// there.
inline constexpr std::uint64_t kUnknownBodySize = UINT64_MAX;

// An answer sent as it is, not as an envelope; no content type when the body is empty.
struct RawReply {
  int status = 200;
  std::string body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers{};
  // When set, the body is `source_size` bytes pulled from here as the client reads (large files).
  BodySource source{};
  std::uint64_t source_size = 0;
  // When set instead, the body is `source_size` bytes of this file from `file_offset`, which the
  // kernel sends without copying them through the service (files on local disk).
  std::shared_ptr<FileDescriptor> file{};
  std::uint64_t file_offset = 0;
};

// What the HTTP engine knows of one request; each engine binding implements it.
class IncomingRequest {
 public:
  virtual ~IncomingRequest() = default;
  virtual std::string_view method() const = 0;
  virtual std::string_view path() const = 0;
  // The value of the route pattern's index-th ":name" segment, from 0.
  virtual std::string path_segment(std::size_t index) const = 0;
  virtual std::optional<std::string> query(std::string_view name) const = 0;
  virtual std::optional<std::string> header(std::string_view name) const = 0;
  virtual const std::string& body() const = 0;
  virtual const std::string& remote_address() const = 0;
};

// One request as a handler sees it: the pooled connection, the caller and the request's parts.
class RequestContext {
 public:
  RequestContext(const IncomingRequest& request, const std::vector<std::string>& param_names, Connection& db)
      : request_(request), param_names_(param_names), db_(db) {}

  Connection& db() { return db_; }
  // The same pooled connection, owned: an answer that reads rows after the handler returned keeps it.
  std::shared_ptr<Connection> shared_db() const;
  void set_shared_db(std::shared_ptr<Connection> owner) { db_owner_ = std::move(owner); }
  // The caller; zero on routes open to everyone.
  const SignedInUser& user() const { return user_; }
  std::int64_t user_id() const { return user_.user_id; }
  void set_user(const SignedInUser& user) { user_ = user; }

  // The path segment the route pattern names ":name".
  std::string param(std::string_view name) const;
  std::optional<std::string> query(std::string_view name) const { return request_.query(name); }
  std::optional<std::string> header(std::string_view name) const { return request_.header(name); }
  // The token of an "Authorization: Bearer <token>" header.
  std::optional<std::string> bearer_token() const;
  const std::string& remote_address() const { return request_.remote_address(); }
  const std::string& body() const { return request_.body(); }
  // The body as a JSON object carrying only the listed keys (400 otherwise).
  JsonBody json_body(std::initializer_list<std::string_view> allowed_keys) const {
    return JsonBody::parse(body(), allowed_keys);
  }
  // As json_body, but an empty body reads as an empty object.
  JsonBody optional_json_body(std::initializer_list<std::string_view> allowed_keys) const {
    return JsonBody::parse_optional(body(), allowed_keys);
  }

 private:
  const IncomingRequest& request_;
  const std::vector<std::string>& param_names_;
  Connection& db_;
  std::shared_ptr<Connection> db_owner_;
  SignedInUser user_;
};

enum class Method { get, post, put, del };
enum class Access { open, signed_in };

using Handler = std::function<Reply(RequestContext&)>;
using RawHandler = std::function<RawReply(RequestContext&)>;

// Writes a stream's events after its handler returned: on its own thread, without the request's
// pooled connection or context (capture what it needs by value). It should return once
// EventSink::send or wait_for answers false: the client left or the service is stopping.
using Producer = std::function<void(EventSink&)>;
// A reply refuses or answers the stream request plainly; a producer starts the event stream.
using StreamHandler = std::function<std::variant<Reply, Producer>(RequestContext&)>;
// The file is removed after the handler returns unless it called file.take().
using UploadHandler = std::function<Reply(RequestContext&, UploadedFile&)>;

// Largest body of every route but uploads.
inline constexpr std::uint64_t kJsonBodyLimit = 1024 * 1024;

// A route as registered: the full path pattern ("/api/v1/projects/:id") and its parameter names.
struct Route {
  Method method;
  std::string pattern;
  std::vector<std::string> param_names;
  Access access;
  std::variant<RawHandler, StreamHandler, UploadHandler> handler;
  // For uploads the largest file; otherwise the largest body.
  std::uint64_t body_limit = kJsonBodyLimit;
};

// Collects the routes of every feature under /api/v1; the service hands them to the HTTP engine.
// Patterns are literal segments and ":name" segments; routes match in registration order.
class Api {
 public:
  Api(const Config& config, const crypto::SecretBox& secrets) : config_(config), secrets_(secrets) {}

  void get(std::string_view pattern, Handler handler, Access access = Access::signed_in);
  void post(std::string_view pattern, Handler handler, Access access = Access::signed_in);
  void put(std::string_view pattern, Handler handler, Access access = Access::signed_in);
  void del(std::string_view pattern, Handler handler, Access access = Access::signed_in);
  // For answers that are not envelopes (the updater manifest, file content); open unless told.
  void raw_get(std::string_view pattern, RawHandler handler, Access access = Access::open);
  // A request answered by a server-sent event stream ("data: <json>\n\n" per EventSink::send);
  // a GET by default, a POST when the stream needs a JSON body (the chat question).
  void stream(std::string_view pattern, StreamHandler handler, Access access = Access::signed_in,
              Method method = Method::get);
  // A POST of a multipart/form-data form with one file part, streamed to a private temporary
  // file; a file over `file_limit` (never more than config().upload_limit) is refused with 413.
  void upload(std::string_view pattern, UploadHandler handler, std::uint64_t file_limit,
              Access access = Access::signed_in);

  const Config& config() const { return config_; }
  const crypto::SecretBox& secrets() const { return secrets_; }
  const std::vector<Route>& routes() const { return routes_; }

 private:
  void add(Method method, std::string_view pattern, decltype(Route::handler) handler, Access access,
           std::uint64_t body_limit = kJsonBodyLimit);
  static RawHandler enveloped(Handler handler);

  const Config& config_;
  const crypto::SecretBox& secrets_;
  std::vector<Route> routes_;
};

// Whether a request path falls under the JSON API (which always answers envelopes).
bool is_api_path(std::string_view path);

// A record identifier from a path or body: a positive decimal number, else the record is unknown.
std::int64_t parse_id(std::string_view text, const std::string& not_found_message);
std::string id_text(std::int64_t id);

// An optional record field as JSON: its value, or null when absent.
template <class T>
json nullable(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// The envelope every API answer is wrapped in.
RawReply envelope(int status, const json& data, const std::string& message, int code);

}  // namespace tarnwell
