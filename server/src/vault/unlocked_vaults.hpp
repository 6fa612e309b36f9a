// Unlocked vault keys, held in memory only and found by the hash of their vault token.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "vault/vault_crypto.hpp"

namespace tarnwell::vault {

// Each unlock gets its own random 256-bit token; the key behind it is dropped after a spell of
// inactivity, when its user is forgotten, or with the process.
class UnlockedVaults {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit UnlockedVaults(std::chrono::seconds idle_limit, Clock clock = &std::chrono::steady_clock::now);

  // The new vault token; only its hash is kept.
  std::string unlock(std::int64_t user_id, const VaultKey& key);
  // The key behind a live token of this user; each use restarts the idle time.
  std::optional<VaultKey> key_for(std::string_view token, std::int64_t user_id);
  // Ends every unlock of the user (sign-out, second-password change).
  void forget_user(std::int64_t user_id);
  std::size_t size();

 private:
  struct Unlocked {
    std::int64_t user_id;
    VaultKey key;
    std::chrono::steady_clock::time_point last_used;
  };

  bool expired(const Unlocked& unlocked, std::chrono::steady_clock::time_point now) const;
  void drop_expired(std::chrono::steady_clock::time_point now);

  std::chrono::seconds idle_limit_;
  Clock clock_;
  std::mutex mutex_;
  std::unordered_map<std::string, Unlocked> by_token_hash_;
};

}  // namespace tarnwell::vault
