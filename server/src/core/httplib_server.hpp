// Binds the API's routes and the common handlers (CORS, request log, error envelopes) to cpp-httplib.
#pragma once
#include <httplib.h>

#include <string>
#include <vector>

#include "core/dispatch.hpp"

namespace tarnwell {

void install_routes(httplib::Server& server, const std::vector<Route>& routes, Database& database,
                    Authenticator authenticate);

// CORS, the per-request log line, envelopes for transport-level failures.
void install_common_handlers(httplib::Server& server, std::vector<std::string> allowed_origins);

// Runs one route for a request httplib has already read (or streamed) itself.
RawReply dispatch_request(const Route& route, const httplib::Request& req, Database& database,
                          const Authenticator& authenticate);

// Writes an answer built by the engine-independent code.
void write_reply(httplib::Response& res, const RawReply& reply);

}  // namespace tarnwell
