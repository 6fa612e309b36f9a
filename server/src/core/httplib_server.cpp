/*
 * Adapts the engine-independent routes to cpp-httplib. Each route's pattern becomes a regular
 * expression, and its handler wraps httplib's request in HttplibRequest, runs dispatch, and copies
 * the RawReply back. The common handlers add three hooks: pre-routing stamps a start time and
 * answers CORS preflights, the error hook gives bodiless API failures an envelope, and the logger
 * prints one line per request. The logger's time relies on the pre-routing hook having run earlier
 * on the same thread.
 */
#include "core/httplib_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tarnwell {

namespace {

// Written by the pre-routing hook and read by the logger; thread_local so concurrent requests on
// other threads do not overwrite each other's start.
thread_local std::chrono::steady_clock::time_point request_start;

// Holds only a reference, so it must not outlive the httplib request it wraps.
class HttplibRequest : public IncomingRequest {
 public:
  explicit HttplibRequest(const httplib::Request& req) : req_(req) {}
  std::string_view method() const override { return req_.method; }
  std::string_view path() const override { return req_.path; }
  // matches[0] is the whole path, so the index-th ":name" capture is at index + 1.
  std::string path_segment(std::size_t index) const override { return req_.matches[index + 1].str(); }
  std::optional<std::string> query(std::string_view name) const override {
    std::string key(name);
    if (!req_.has_param(key.c_str())) return std::nullopt;
    return req_.get_param_value(key.c_str());
  }
  std::optional<std::string> header(std::string_view name) const override {
    std::string key(name);
    if (!req_.has_header(key.c_str())) return std::nullopt;
    return req_.get_header_value(key.c_str());
  }
  const std::string& body() const override { return req_.body; }
  const std::string& remote_address() const override { return req_.remote_addr; }

 private:
  const httplib::Request& req_;
};

// "/projects/:id" as the regular expression httplib matches: one capture per ":name" segment.
std::string pattern_regex(const std::string& pattern) {
  std::string regex;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == ':' && i > 0 && pattern[i - 1] == '/') {
      regex += "([^/]+)";
      // Jumps to just before the next '/' (or to the last character), so the loop's ++i resumes
      // there. For example, "/projects/:id/files" becomes "/projects/([^/]+)/files".
      i = std::min(pattern.find('/', i), pattern.size()) - 1;
    } else {
      // Regex metacharacters in literal segments are escaped so they match themselves.
      if (std::string_view(".^$|()[]{}*+?\\").find(pattern[i]) != std::string_view::npos) regex += '\\';
      regex += pattern[i];
    }
  }
  return regex;
}

}  // namespace

void write_reply(httplib::Response& res, const RawReply& reply) {
  res.status = reply.status;
  // With no body and no type, the content is left as httplib had it, as for a bare 204.
  if (!reply.body.empty() || !reply.content_type.empty()) res.set_content(reply.body, reply.content_type.c_str());
}

RawReply dispatch_request(const Route& route, const httplib::Request& req, Database& database,
                          const Authenticator& authenticate) {
  return dispatch(route, HttplibRequest(req), database, authenticate);
}

void install_routes(httplib::Server& server, const std::vector<Route>& routes, Database& database,
                    Authenticator authenticate) {
  for (const Route& route : routes) {
    // The route is copied into the handler, but the database is captured by reference and must
    // outlive the server.
    httplib::Server::Handler handler = [route, &database, authenticate](const httplib::Request& req,
                                                                        httplib::Response& res) {
      write_reply(res, dispatch(route, HttplibRequest(req), database, authenticate));
    };
    std::string regex = pattern_regex(route.pattern);
    switch (route.method) {
      case Method::get: server.Get(regex, std::move(handler)); break;
      case Method::post: server.Post(regex, std::move(handler)); break;
      case Method::put: server.Put(regex, std::move(handler)); break;
      case Method::del: server.Delete(regex, std::move(handler)); break;
    }
  }
}

void install_common_handlers(httplib::Server& server, std::vector<std::string> allowed_origins) {
  server.set_pre_routing_handler(
      [origins = std::move(allowed_origins)](const httplib::Request& req, httplib::Response& res) {
        request_start = std::chrono::steady_clock::now();
        const std::string& origin = req.get_header_value("Origin");
        // A missing Origin header is never allowed, even with an empty origin list.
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
          // Preflights end here and never reach a route; an origin not in the list gets 403.
          res.status = allowed ? 204 : 403;
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      });

  // Transport-level failures (unknown route, body too large) still answer an envelope on the API.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // A body already written by a handler is kept, and non-API paths get httplib's default.
        // Otherwise the code is the status times 100, for example 404 becomes 40400.
        if (!res.body.empty() || !is_api_path(req.path)) return httplib::Server::HandlerResponse::Unhandled;
        write_reply(res, envelope(res.status, nullptr, status_message(res.status), res.status * 100));
        return httplib::Server::HandlerResponse::Handled;
      }));

  // Only the method and the path: query strings and headers may carry secrets.
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Measured from the pre-routing stamp to the moment the logger runs.
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - request_start);
    std::string path = req.path;
    // A decoded path may hold control characters; keep the log one line per request.
    std::replace_if(
        path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
    std::fprintf(stderr, "%s %s %d %.1fms\n", req.method.c_str(), path.c_str(), res.status, elapsed.count());
  });
}

}  // namespace tarnwell
