// Runs a route's handler for one request: pooled connection, bearer check, refusals as envelopes.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/db.hpp"
#include "core/http.hpp"

namespace tarnwell {

// The signed-in user a bearer token stands for, or nothing when it is unknown or expired.
using Authenticator = std::function<std::optional<SignedInUser>(Connection&, std::string_view token)>;

// The default Chinese message of an error status the engine answers itself.
std::string status_message(int status);

// The dispatch functions never throw: every failure becomes an envelope, and unexpected ones are
// logged. The pooled connection is returned before they do.
RawReply dispatch(const Route& route, const IncomingRequest& request, Database& database,
                  const Authenticator& authenticate);
// A stream route: its answer, or the producer to run for the event stream.
std::variant<RawReply, Producer> dispatch_stream(const Route& route, const IncomingRequest& request, Database& database,
                                                 const Authenticator& authenticate);
// An upload route, once the whole form is in; a form without a file is refused.
RawReply dispatch_upload(const Route& route, const IncomingRequest& request, UploadedFile& file, Database& database,
                         const Authenticator& authenticate);

}  // namespace tarnwell
