#include "core/http.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tarnwell {

namespace {

thread_local std::chrono::steady_clock::time_point request_start;

std::string default_message(int status) {
  switch (status) {
    case 400: return "请求格式不正确";
    case 401: return "请先登录";
    case 403: return "没有权限执行此操作";
    case 404: return "请求的资源不存在";
    case 405: return "不支持的请求方法";
    case 413: return "请求体过大";
    case 429: return "请求过于频繁，请稍后再试";
    default: return status >= 500 ? "服务器内部错误" : "请求失败";
  }
}

}  // namespace

std::optional<std::string> bearer_token(const httplib::Request& req) {
  constexpr std::string_view prefix = "Bearer ";
  const std::string& header = req.get_header_value("Authorization");
  if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return header.substr(prefix.size());
}

bool is_api_path(const std::string& path) {
  return path == kApiPrefix || path.starts_with(std::string(kApiPrefix) + "/");
}

std::optional<std::string> RequestContext::query(const std::string& name) const {
  if (!req.has_param(name.c_str())) return std::nullopt;
  return req.get_param_value(name.c_str());
}

std::int64_t parse_id(std::string_view text, const std::string& not_found_message) {
  if (text.empty() || text.size() > 18 || text.front() == '0' ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    not_found(not_found_message);
  }
  return std::stoll(std::string(text));
}

std::string id_text(std::int64_t id) { return std::to_string(id); }

void write_envelope(httplib::Response& res, int status, const json& data, const std::string& message, int code) {
  res.status = status;
  json body = {{"data", data}, {"message", message}, {"code", code}};
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

void Api::get(const std::string& pattern, Handler handler, Access access) {
  server_.Get(std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::post(const std::string& pattern, Handler handler, Access access) {
  server_.Post(std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::put(const std::string& pattern, Handler handler, Access access) {
  server_.Put(std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::del(const std::string& pattern, Handler handler, Access access) {
  server_.Delete(std::string(kApiPrefix) + pattern, wrap(enveloped(std::move(handler)), access));
}
void Api::raw_get(const std::string& pattern, RawHandler handler) {
  server_.Get(std::string(kApiPrefix) + pattern, wrap(std::move(handler), Access::open));
}

Api::RawHandler Api::enveloped(Handler handler) {
  return [handler = std::move(handler)](RequestContext& ctx) {
    Reply reply = handler(ctx);
    write_envelope(ctx.res, reply.status, reply.data, reply.message, 0);
  };
}

httplib::Server::Handler Api::wrap(RawHandler handler, Access access) {
  // Captures what it needs by value: the Api object only lives while routes are registered.
  return [&database = database_, authenticator = authenticator_, handler = std::move(handler), access](
             const httplib::Request& req, httplib::Response& res) {
    try {
      auto connection = database.acquire();
      RequestContext ctx{req, res, *connection, {}};
      if (access == Access::signed_in) {
        auto token = bearer_token(req);
        if (!token) throw ApiError(401, "请先登录", kTokenExpiredCode);
        auto user = authenticator(*connection, *token);
        if (!user) throw ApiError(401, "登录已过期，请重新登录", kTokenExpiredCode);
        ctx.user = *user;
      }
      handler(ctx);
    } catch (const ApiError& error) {
      write_envelope(res, error.status(), nullptr, error.what(), error.code());
    } catch (const DbError& error) {
      std::fprintf(stderr, "database error on %s %s: %s\n", req.method.c_str(), req.path.c_str(), error.what());
      int status = (error.code() & 0xff) == SQLITE_BUSY ? 503 : 500;
      write_envelope(res, status, nullptr, status == 503 ? "服务繁忙，请稍后重试" : "服务器内部错误", status * 100);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "error on %s %s: %s\n", req.method.c_str(), req.path.c_str(), error.what());
      write_envelope(res, 500, nullptr, "服务器内部错误", 50000);
    }
  };
}

void install_common_handlers(httplib::Server& server, std::vector<std::string> allowed_origins) {
  server.set_pre_routing_handler(
      [origins = std::move(allowed_origins)](const httplib::Request& req, httplib::Response& res) {
        request_start = std::chrono::steady_clock::now();
        const std::string& origin = req.get_header_value("Origin");
        bool allowed = !origin.empty() && std::find(origins.begin(), origins.end(), origin) != origins.end();
        if (allowed) {
          res.set_header("Access-Control-Allow-Origin", origin);
          res.set_header("Vary", "Origin");
        }
        if (req.method == "OPTIONS") {
          if (allowed) {
            res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
            res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, x-password-vault-token");
            res.set_header("Access-Control-Max-Age", "600");
          }
          res.status = allowed ? 204 : 403;
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });

  // Transport-level failures (unknown route, body too large) still answer an envelope on the API.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty() || !is_api_path(req.path)) return httplib::Server::HandlerResponse::Unhandled;
        write_envelope(res, res.status, nullptr, default_message(res.status), res.status * 100);
        return httplib::Server::HandlerResponse::Handled;
      }));

  // Only the method and the path: query strings and headers may carry secrets.
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - request_start);
    std::string path = req.path;
    // A decoded path may hold control characters; keep the log one line per request.
    std::replace_if(
        path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
    std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), path.c_str(), res.status, elapsed.count());
  });
}

}  // namespace tarnwell
