// Registration, sign-in, tokens and the signed-in user's profile.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"

namespace tarnwell {

struct AccountSettings {
  std::chrono::seconds access_token_ttl{7200};
  std::chrono::seconds refresh_token_ttl{30 * 24 * 3600};
};

// The user a valid, unexpired access token belongs to.
std::optional<SignedInUser> authenticate_access_token(Connection& db, std::string_view token);

// Answers the user record of /auth/me (camel case).
json user_json(Connection& db, std::int64_t user_id);

// on_sign_out hears which user signed out, so what is unlocked for them in memory is forgotten.
void register_account_routes(Api& api, std::function<void(std::int64_t user_id)> on_sign_out = {});

}  // namespace tarnwell
