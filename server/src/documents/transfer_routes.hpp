// The streamed document routes (multipart upload, content with ranges) bound to cpp-httplib.
#pragma once
#include <httplib.h>

#include "core/config.hpp"
#include "core/crypto.hpp"
#include "core/dispatch.hpp"

namespace tarnwell {

void install_document_transfers(httplib::Server& server, Database& database, const Authenticator& authenticate,
                                const Config& config, const crypto::SecretBox& secrets);

}  // namespace tarnwell
