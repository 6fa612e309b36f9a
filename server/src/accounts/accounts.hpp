// Registration, sign-in, tokens and the signed-in user's profile.
#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"

namespace tarnwell {

// Counts failures per key (a user id) over a sliding window, in memory: the vault's second password.
class LoginThrottle {
 public:
  LoginThrottle(std::size_t limit, std::chrono::milliseconds window) : limit_(limit), window_(window) {}
  bool blocked(const std::string& key, std::int64_t now_ms);
  void record_failure(const std::string& key, std::int64_t now_ms);
  void clear(const std::string& key);

 private:
  void prune(std::deque<std::int64_t>& times, std::int64_t now_ms) const;

  std::size_t limit_;
  std::chrono::milliseconds window_;
  std::mutex mutex_;
  std::map<std::string, std::deque<std::int64_t>> failures_;
};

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
