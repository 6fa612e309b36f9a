// Routes registered by method and path pattern, resolved for the HTTP engine; handlers keep the
// request and response shapes the service's modules are written against.
#pragma once
#include <httplib.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "core/http_engine.hpp"

namespace tarnwell {

class RouteTable {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Answers a request no route took (method, path).
  using Fallback = std::function<void(const httplib::Request&, httplib::Response&)>;

  void add(std::string method, const std::string& pattern, Handler handler);
  void set_fallback(Fallback fallback) { fallback_ = std::move(fallback); }
  engine::Route resolve(const engine::Request& request) const;

 private:
  struct Entry {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  std::vector<Entry> entries_;
  Fallback fallback_;
};

}  // namespace tarnwell
