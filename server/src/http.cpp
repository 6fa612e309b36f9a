/*
 * Binds API routes to the route table through one wrapper. The wrapper leases a pooled database
 * connection, checks the bearer token on signed-in routes and runs the handler. It turns any
 * thrown ApiError, DbError or other exception into a JSON envelope of data, message and code.
 * Enveloped handlers return a Reply, which is written with code 0, while raw handlers write the
 * response themselves. The common handlers answer CORS preflights with 204 or 403 and give unknown
 * API paths a 404 envelope; the corsHeaders decorator adds allow headers only for listed origins.
 */
#include "http.hpp"

#include <algorithm>
#include <cstdio>

namespace tarnwell {

std::optional<std::string> bearerToken(const httplib::Request& req) {
  constexpr std::string_view prefix = "Bearer ";
  const std::string& header = req.get_header_value("Authorization");
  // The prefix match is case-sensitive, and the header must be longer than the prefix, so "Bearer
  // " with nothing after it counts as no token.
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return header.substr(prefix.size());
}

bool isApiPath(const std::string& path) {
  // The slash check keeps paths such as "/api/v10" outside the API, while "/api/v1" itself and
  // "/api/v1/notes" fall inside.
  return path == kApiPrefix || path.starts_with(std::string(kApiPrefix) + "/");
}

std::optional<std::string> RequestContext::query(const std::string& name) const {
  if (!req.has_param(name.c_str())) return std::nullopt;
  return req.get_param_value(name.c_str());
}

std::int64_t parseId(std::string_view text, const std::string& notFoundMessage) {
  // Leading zeros and more than 18 digits are refused, so each id has one spelling and stoll
  // cannot overflow. "42" gives 42, while "042", "-1", "" and a 19-digit string all end in
  // notFound.
  if (text.empty() || text.size() > 18 || text.front() == '0' ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    notFound(notFoundMessage);
  }
  return std::stoll(std::string(text));
}

std::string idText(std::int64_t id) { return std::to_string(id); }

void writeEnvelope(httplib::Response& res, int status, const json& data, const std::string& message, int code) {
  res.status = status;
  json body = {{"data", data}, {"message", message}, {"code", code}};
  // The replace handler swaps invalid UTF-8 in stored text for U+FFFD instead of letting dump
  // throw partway through an answer.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void Api::get(const std::string& pattern, Handler handler, Access access) {
  routes_.add("GET", std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::post(const std::string& pattern, Handler handler, Access access) {
  routes_.add("POST", std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::put(const std::string& pattern, Handler handler, Access access) {
  routes_.add("PUT", std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::del(const std::string& pattern, Handler handler, Access access) {
  routes_.add("DELETE", std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::rawGet(const std::string& pattern, RawHandler handler) {
  routes_.add("GET", std::string(kApiPrefix) + pattern, wrap(std::move(handler), Access::open));
}

Api::RawHandler Api::enveloped(Handler handler) {
  return [handler = std::move(handler)](RequestContext& ctx) {
    Reply reply = handler(ctx);
    // Successful replies always carry code 0; refusals get their codes in wrap's catch blocks.
    writeEnvelope(ctx.res, reply.status, reply.data, reply.message, 0);
  };
}

RouteTable::Handler Api::wrap(RawHandler handler, Access access) {
  // Captures what it needs by value: the Api object only lives while routes are registered.
  return [&database = database_, authenticator = authenticator_, handler = std::move(handler), access](
             const httplib::Request& req, httplib::Response& res) {
    try {
      // The connection is acquired before the token check because the authenticator looks the
      // token up through it.
      auto connection = database.acquire();
      RequestContext ctx{req, res, *connection, {}};
      if (access == Access::signedIn) {
        auto token = bearerToken(req);
        // A missing token and an unknown token share kTokenExpiredCode, 40101, so the client
        // treats both as a lapsed sign-in.
        if (!token) throw ApiError(401, "请先登录", kTokenExpiredCode);
        auto identity = authenticator(*connection, *token);
        if (!identity) throw ApiError(401, "登录已过期，请重新登录", kTokenExpiredCode);
        ctx.identity = *identity;
      }
      handler(ctx);
    } catch (const ApiError& error) {
      writeEnvelope(res, error.status(), nullptr, error.what(), error.code());
    } catch (const DbError& error) {
      std::fprintf(stderr, "database error on %s %s: %s\n", req.method.c_str(), req.path.c_str(), error.what());
      // Masking with 0xff reduces an extended SQLite result code to its primary code, so every
      // busy variant maps to 503 with code 50300. Any other database failure becomes 500 with code
      // 50000.
      int status = (error.code() & 0xff) == SQLITE_BUSY ? 503 : 500;
      writeEnvelope(res, status, nullptr, status == 503 ? "服务繁忙，请稍后重试" : "服务器内部错误", status * 100);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "error on %s %s: %s\n", req.method.c_str(), req.path.c_str(), error.what());
      writeEnvelope(res, 500, nullptr, "服务器内部错误", 50000);
    }
  };
}

void installCommonHandlers(RouteTable& routes, const std::vector<std::string>& allowedOrigins) {
  routes.add("OPTIONS", ".*", [allowedOrigins](const httplib::Request& req, httplib::Response& res) {
    const std::string& origin = req.get_header_value("Origin");
    bool allowed = std::find(allowedOrigins.begin(), allowedOrigins.end(), origin) != allowedOrigins.end();
    // No CORS headers are set here; corsHeaders adds them when the origin is listed.
    res.status = allowed ? 204 : 403;
  });
  routes.set_fallback([](const httplib::Request& req, httplib::Response& res) {
    // Paths outside the API get no body here and keep whatever status the route table gives them.
    if (isApiPath(req.path)) writeEnvelope(res, 404, nullptr, "请求的资源不存在", 40400);
  });
}

engine::Decorator corsHeaders(std::vector<std::string> allowedOrigins) {
  return [origins = std::move(allowedOrigins)](const engine::Request& req, engine::Response& res) {
    std::string origin = req.header("Origin");
    // Requests with no Origin header, or from an unlisted origin, get no CORS headers at all.
    if (origin.empty() || std::find(origins.begin(), origins.end(), origin) == origins.end()) return;
    res.headers.emplace_back("Access-Control-Allow-Origin", origin);
    // The allow header differs per origin, so Vary: Origin stops shared caches from reusing one
    // origin's answer for another.
    res.headers.emplace_back("Vary", "Origin");
    if (req.method == "OPTIONS") {
      res.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
      res.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type, x-password-vault-token");
      // Browsers may cache the preflight answer for 600 seconds.
      res.headers.emplace_back("Access-Control-Max-Age", "600");
    }
  };
}

}  // namespace tarnwell
