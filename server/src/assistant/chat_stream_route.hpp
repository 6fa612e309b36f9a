// POST /api/v1/assistant/chat/stream on cpp-httplib: the turn is planned with a pooled connection,
// which is given back before the answer streams as server-sent events.
#pragma once
#include <httplib.h>

#include "core/crypto.hpp"
#include "core/db.hpp"
#include "core/dispatch.hpp"

namespace tarnwell {

void install_chat_stream_route(httplib::Server& server, Database& database, const crypto::SecretBox& secrets,
                               Authenticator authenticate);

}  // namespace tarnwell
