/*
 * Chooses the engine-side handler for each request once its headers are in, and adapts the
 * engine's request and answer types to the dispatch layer's. `resolve` tries four cases in order:
 * a CORS preflight, the first registered API route whose method and pattern match, the web root
 * for other GETs, and a 404 envelope. `match_path` walks the pattern and the path one segment at a
 * time with `take_segment`, collecting the ":name" values in pattern order. `bind` wraps them,
 * with a pointer to the matched `Route`, into a lambda that later builds an `EngineRequest` and
 * calls the right dispatch function. `cors_headers` is a separate decorator that the engine
 * applies to the answers it sends.
 */
#include "core/engine_binding.hpp"

#include <algorithm>
#include <utility>

namespace tarnwell {

// `to_response` copies `source_size` across unchanged, so the two "length known only at the end"
// sentinels must be the same value.
static_assert(kUnknownBodySize == engine::kUnknownSize);

namespace {

// One request as dispatch sees it; the ":name" values come from matching the route.
class EngineRequest : public IncomingRequest {
 public:
  // Holds references only. Each handler lambda builds one per call from the request the engine
  // passes in and its own captured segments, so both outlive the dispatch call.
  EngineRequest(const engine::Request& request, const std::vector<std::string>& segments)
      : request_(request), segments_(segments) {}
  std::string_view method() const override { return request_.method; }
  std::string_view path() const override { return request_.path; }
  // `at()` throws when the index is past the matched values. The index is the name's position in
  // `param_names`, which `Api::add` extracted from the same pattern that `match_path` walks.
  std::string path_segment(std::size_t index) const override { return segments_.at(index); }
  std::optional<std::string> query(std::string_view name) const override { return request_.query_value(name); }
  std::optional<std::string> header(std::string_view name) const override { return request_.header(name); }
  const std::string& body() const override { return request_.body; }
  const std::string& remote_address() const override { return request_.remote_address; }

 private:
  const engine::Request& request_;
  const std::vector<std::string>& segments_;
};

// The positional list follows `engine::Response`'s field order: status, content type, body,
// headers, pulled source, its size, file and file offset.
engine::Response to_response(RawReply reply) {
  return {reply.status,
          std::move(reply.content_type),
          std::move(reply.body),
          std::move(reply.headers),
          std::move(reply.source),
          reply.source_size,
          std::move(reply.file),
          reply.file_offset};
}

// These spellings are compared exactly against `Request::method` in `resolve`.
std::string_view method_name(Method method) {
  switch (method) {
    case Method::get: return "GET";
    case Method::post: return "POST";
    case Method::put: return "PUT";
    case Method::del: return "DELETE";
  }
  return {};
}

// Splits the leading "/segment" off `rest`; false when nothing is left.
bool take_segment(std::string_view& rest, std::string_view& segment) {
  if (!rest.starts_with('/')) return false;
  // `find` gives npos when no further slash follows, and `min` clamps that to the end. Example:
  // "/a/b" yields "a" and leaves "/b", then yields "b" and leaves "", and the next call returns
  // false. A trailing slash, as in "/a/", yields a final empty segment.
  std::size_t end = std::min(rest.find('/', 1), rest.size());
  segment = rest.substr(1, end - 1);
  rest.remove_prefix(end);
  return true;
}

// The values of the pattern's ":name" segments when the whole path matches it.
std::optional<std::vector<std::string>> match_path(std::string_view pattern, std::string_view path) {
  std::vector<std::string> values;
  std::string_view wanted, got;
  // Example: pattern "/api/v1/projects/:id" against "/api/v1/projects/42" compares the literal
  // segments exactly and gives {"42"}. An empty path segment never fills ":id", because it falls
  // through to the literal comparison, which fails.
  while (take_segment(pattern, wanted)) {
    if (!take_segment(path, got)) return std::nullopt;
    if (wanted.starts_with(':') && !got.empty()) {
      values.emplace_back(got);
    } else if (wanted != got) {
      return std::nullopt;
    }
  }
  // A path longer than the pattern does not match: "/api/v1/projects/42/x" leaves "/x", and a
  // trailing slash leaves "/".
  if (!path.empty()) return std::nullopt;
  return values;
}

// The Origin value must equal a list entry exactly. A request without an Origin header is never
// allowed.
bool origin_allowed(const std::vector<std::string>& origins, const engine::Request& request) {
  auto origin = request.header("Origin");
  return origin && std::find(origins.begin(), origins.end(), *origin) != origins.end();
}

engine::Route answer(engine::Response response) {
  // Each call returns a copy of the captured response, so the route can be answered any number of
  // times.
  return {engine::Handler([response = std::move(response)](engine::Request&) { return response; })};
}

}  // namespace

RouteResolver::RouteResolver(std::vector<Route> routes, Database& database, Authenticator authenticate,
                             std::vector<std::string> allowed_origins, std::optional<WebRoot> web_root)
    : routes_(std::move(routes)),
      database_(database),
      authenticate_(std::move(authenticate)),
      allowed_origins_(std::move(allowed_origins)),
      web_root_(std::move(web_root)) {}

engine::Route RouteResolver::resolve(const engine::Request& request) const {
  // A preflight is answered on any path, with 204 or 403. The Allow-* headers come from the
  // `cors_headers` decorator, not from here.
  if (request.method == "OPTIONS") {
    return answer({origin_allowed(allowed_origins_, request) ? 204 : 403, {}, {}, {}});
  }
  if (is_api_path(request.path)) {
    // Routes are tried in registration order and the first match wins. A path that matches only
    // under another method ends in the 404 below.
    for (const Route& route : routes_) {
      if (method_name(route.method) != request.method) continue;
      if (auto segments = match_path(route.pattern, request.path)) return bind(route, std::move(*segments));
    }
  } else if (web_root_ && request.method == "GET") {
    // Captures `this`, so the resolver must outlive every route it has handed to the engine.
    return {engine::Handler([this](engine::Request& r) { return web_root_->serve(r); })};
  }
  // The unmatched case uses the envelope shape with code 40400, like the engine's own refusals
  // (status × 100).
  return answer(to_response(envelope(404, nullptr, status_message(404), 40400)));
}

engine::Route RouteResolver::bind(const Route& route, std::vector<std::string> segments) const {
  const Route* bound = &route;  // routes_ never changes after construction
  // The handler's variant alternative decides which engine handler kind is built.
  // `route.body_limit` goes along unchanged: for uploads it is the file limit, otherwise the body
  // limit.
  if (std::holds_alternative<StreamHandler>(route.handler)) {
    return {engine::StreamHandler([this, bound, segments = std::move(segments)](
                                      engine::Request& r) -> std::variant<engine::Response, Producer> {
              // `dispatch_stream` either answers plainly, which is converted like any reply, or
              // hands back a `Producer` for the engine to run on its own thread.
              auto started = dispatch_stream(*bound, EngineRequest(r, segments), database_, authenticate_);
              if (auto* reply = std::get_if<RawReply>(&started)) return to_response(std::move(*reply));
              return std::get<Producer>(std::move(started));
            }),
            route.body_limit};
  }
  if (std::holds_alternative<UploadHandler>(route.handler)) {
    return {
        engine::UploadHandler([this, bound, segments = std::move(segments)](engine::Request& r, UploadedFile& file) {
          return to_response(dispatch_upload(*bound, EngineRequest(r, segments), file, database_, authenticate_));
        }),
        route.body_limit};
  }
  return {engine::Handler([this, bound, segments = std::move(segments)](engine::Request& r) {
            return to_response(dispatch(*bound, EngineRequest(r, segments), database_, authenticate_));
          }),
          route.body_limit};
}

engine::Decorator cors_headers(std::vector<std::string> allowed_origins) {
  return [origins = std::move(allowed_origins)](const engine::Request& request, engine::Response& response) {
    // For a missing or unlisted origin no CORS header is added at all.
    if (!origin_allowed(origins, request)) return;
    // The header is present here because `origin_allowed` required it. The specific origin is
    // echoed, and Vary: Origin keeps caches from reusing the answer for another origin.
    response.headers.emplace_back("Access-Control-Allow-Origin", *request.header("Origin"));
    response.headers.emplace_back("Vary", "Origin");
    if (request.method == "OPTIONS") {
      response.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
      response.headers.emplace_back("Access-Control-Allow-Headers",
                                    "Authorization, Content-Type, x-password-vault-token");
      // Lets the browser reuse this preflight result for 600 seconds.
      response.headers.emplace_back("Access-Control-Max-Age", "600");
    }
  };
}

}  // namespace tarnwell
