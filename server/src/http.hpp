#pragma once
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/http_engine.hpp"
#include "core/route_table.hpp"
#include "db.hpp"

namespace tarnwell {

using nlohmann::json;

inline constexpr std::string_view kApiPrefix = "/api/v1";
inline constexpr int kTokenExpiredCode = 40101;

// A refusal with its status and the Chinese text the client shows as it is.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message, int code = 0)
      : std::runtime_error(message), status_(status), code_(code ? code : status * 100) {}
  int status() const { return status_; }
  int code() const { return code_; }

 private:
  int status_;
  int code_;
};

[[noreturn]] inline void badRequest(const std::string& message) { throw ApiError(400, message); }
[[noreturn]] inline void notFound(const std::string& message) { throw ApiError(404, message); }
[[noreturn]] inline void forbidden(const std::string& message) { throw ApiError(403, message); }

struct Reply {
  json data;
  std::string message = "成功";
  int status = 200;
};

struct Identity {
  std::int64_t userId = 0;
  std::int64_t sessionId = 0;
};

struct RequestContext {
  const httplib::Request& req;
  httplib::Response& res;
  Connection& db;
  Identity identity;  // zero for routes open to everyone

  std::int64_t userId() const { return identity.userId; }
  // A captured group of the route pattern.
  std::string param(std::size_t index) const { return req.matches[index].str(); }
  // A query parameter, or nothing when absent.
  std::optional<std::string> query(const std::string& name) const;
};

// The token of an "Authorization: Bearer <token>" header, or nothing.
std::optional<std::string> bearerToken(const httplib::Request& req);
// Whether a request path falls under the JSON API (which always answers envelopes).
bool isApiPath(const std::string& path);

// A record identifier from a path or body: a positive decimal number, else the record is unknown.
std::int64_t parseId(std::string_view text, const std::string& notFoundMessage);
std::string idText(std::int64_t id);

// An optional record field as JSON: its value, or null when absent.
template <class T>
json nullable(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

void writeEnvelope(httplib::Response& res, int status, const json& data, const std::string& message, int code);

enum class Access { open, signedIn };

// Registers API routes under /api/v1; every handler runs with a pooled database connection,
// after the bearer check when the route needs a signed-in user, and any refusal becomes
// an envelope.
class Api {
 public:
  using Handler = std::function<Reply(RequestContext&)>;
  using RawHandler = std::function<void(RequestContext&)>;
  using Authenticator = std::function<std::optional<Identity>(Connection&, std::string_view token)>;

  Api(RouteTable& routes, Database& database, Authenticator authenticator)
      : routes_(routes), database_(database), authenticator_(std::move(authenticator)) {}

  void get(const std::string& pattern, Handler handler, Access access = Access::signedIn);
  void post(const std::string& pattern, Handler handler, Access access = Access::signedIn);
  void put(const std::string& pattern, Handler handler, Access access = Access::signedIn);
  void del(const std::string& pattern, Handler handler, Access access = Access::signedIn);
  // For answers that are not envelopes (the updater manifest); open to everyone.
  void rawGet(const std::string& pattern, RawHandler handler);

 private:
  RouteTable::Handler wrap(RawHandler handler, Access access);
  static RawHandler enveloped(Handler handler);

  RouteTable& routes_;
  Database& database_;
  Authenticator authenticator_;
};

// CORS preflights and envelopes for unknown API routes.
void installCommonHandlers(RouteTable& routes, const std::vector<std::string>& allowedOrigins);
// CORS headers on every answer to an allowed origin.
engine::Decorator corsHeaders(std::vector<std::string> allowedOrigins);

}  // namespace tarnwell
