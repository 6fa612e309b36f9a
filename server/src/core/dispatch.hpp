// Runs a route's handler for one request: pooled connection, bearer check, refusals as envelopes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/db.hpp"
#include "core/http.hpp"

namespace tarnwell {

// The signed-in user a bearer token stands for, or nothing when it is unknown or expired.
using Authenticator = std::function<std::optional<SignedInUser>(Connection&, std::string_view token)>;

// The default Chinese message of an error status the engine answers itself.
std::string status_message(int status);

// Never throws: every failure becomes an envelope, and unexpected ones are logged.
RawReply dispatch(const Route& route, const IncomingRequest& request, Database& database,
                  const Authenticator& authenticate);

}  // namespace tarnwell
