/*
 * Bridges the HTTP engine and httplib-style handlers. resolve picks a route from the request head
 * alone and returns a handler that, once the body is in, converts the request, runs the matched
 * handler or the fallback, and converts the response back.
 */
#include "core/route_table.hpp"

#include <strings.h>

#include "body.hpp"

namespace tarnwell {

namespace {

httplib::Request to_library_request(engine::Request& request) {
  httplib::Request converted;
  converted.method = request.method;
  converted.path = request.path;
  converted.remote_addr = request.remote_address;
  converted.body = std::move(request.body);
  for (auto& [name, value] : request.headers) converted.headers.emplace(name, value);
  for (auto& [name, value] : request.query) converted.params.emplace(name, value);
  return converted;
}

engine::Response from_library_response(httplib::Response& response) {
  // A status of -1 becomes 404. Content-Type moves to its own field, and Content-Length is dropped
  // from the copied headers.
  engine::Response converted{response.status == -1 ? 404 : response.status, {}, std::move(response.body), {}};
  for (auto& [name, value] : response.headers) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      converted.content_type = value;
    } else if (strcasecmp(name.c_str(), "Content-Length") != 0) {
      converted.headers.emplace_back(name, value);
    }
  }
  return converted;
}

}  // namespace

void RouteTable::add(std::string method, const std::string& pattern, Handler handler) {
  entries_.push_back({std::move(method), std::regex(pattern), std::move(handler)});
}

engine::Route RouteTable::resolve(const engine::Request& head) const {
  const Entry* hit = nullptr;
  // Routes are tried in the order added; the first with an equal method and a whole-path regex
  // match wins.
  for (const Entry& entry : entries_) {
    if (entry.method == head.method && std::regex_match(head.path, entry.pattern)) {
      hit = &entry;
      break;
    }
  }
  // Runs on a worker once the body is in; the captures point into the converted request's path.
  auto run = [this, hit](engine::Request& request) {
    httplib::Request converted = to_library_request(request);
    httplib::Response response;
    response.status = 200;
    if (hit) {
      // The match is rerun on the converted request's own path so the captures refer to that path.
      std::regex_match(converted.path, converted.matches, hit->pattern);
      hit->handler(converted, response);
    } else {
      response.status = 404;
      if (fallback_) fallback_(converted, response);
    }
    return from_library_response(response);
  };
  return {engine::Handler(std::move(run)), kMaxJsonBody};
}

}  // namespace tarnwell
