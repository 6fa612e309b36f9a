// Binds the API's routes, CORS and the web root to the HTTP engine.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/dispatch.hpp"
#include "core/http_engine.hpp"
#include "core/web_root.hpp"

namespace tarnwell {

// Picks what answers a request once its headers are in: a CORS preflight, an API route (run
// through dispatch), the web root for other GETs, or a 404 envelope.
class RouteResolver {
 public:
  RouteResolver(std::vector<Route> routes, Database& database, Authenticator authenticate,
                std::vector<std::string> allowed_origins, std::optional<WebRoot> web_root);

  engine::Route resolve(const engine::Request& request) const;

 private:
  engine::Route bind(const Route& route, std::vector<std::string> segments) const;

  std::vector<Route> routes_;
  Database& database_;
  Authenticator authenticate_;
  std::vector<std::string> allowed_origins_;
  std::optional<WebRoot> web_root_;
};

// CORS headers on every answer to an allowed origin, the engine's own refusals included.
engine::Decorator cors_headers(std::vector<std::string> allowed_origins);

}  // namespace tarnwell
