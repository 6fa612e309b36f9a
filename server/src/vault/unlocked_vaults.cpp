/*
 * Keeps unlocked vault keys in a map keyed by the hash of a random token, guarded by one mutex.
 * unlock() mints the token and stores only its hash. key_for() looks up the hash, checks idle time
 * and owner, and refreshes the entry. forget_user() drops all of a user's entries. Expired entries
 * are pruned when found, on each unlock and on size().
 */
#include "vault/unlocked_vaults.hpp"

#include <sodium.h>

#include <utility>

namespace tarnwell::vault {

namespace {

constexpr std::size_t kTokenBytes = 32;

std::string random_token() {
  unsigned char bytes[kTokenBytes];
  randombytes_buf(bytes, sizeof bytes);
  // 32 random bytes in URL-safe base64 without padding give 43 characters. The length macro counts
  // the terminating zero, and the return builds the string up to it.
  char out[sodium_base64_ENCODED_LEN(kTokenBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

std::string token_hash(std::string_view token) {
  unsigned char digest[32];
  // Unkeyed 32-byte generic hash; a lookup hashes the presented token the same way.
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

}  // namespace

UnlockedVaults::UnlockedVaults(std::chrono::seconds idle_limit, Clock clock)
    : idle_limit_(idle_limit), clock_(std::move(clock)) {}

std::string UnlockedVaults::unlock(std::int64_t user_id, const VaultKey& key) {
  std::string token = random_token();
  auto now = clock_();
  std::lock_guard lock(mutex_);
  drop_expired(now);
  by_token_hash_.insert_or_assign(token_hash(token), Unlocked{user_id, key, now});
  return token;
}

std::optional<VaultKey> UnlockedVaults::key_for(std::string_view token, std::int64_t user_id) {
  auto now = clock_();
  std::lock_guard lock(mutex_);
  auto found = by_token_hash_.find(token_hash(token));
  if (found == by_token_hash_.end()) return std::nullopt;
  if (expired(found->second, now)) {
    by_token_hash_.erase(found);
    return std::nullopt;
  }
  // A token stolen from one user is worth nothing to another.
  if (found->second.user_id != user_id) return std::nullopt;
  found->second.last_used = now;
  return found->second.key;
}

void UnlockedVaults::forget_user(std::int64_t user_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(by_token_hash_, [user_id](const auto& item) { return item.second.user_id == user_id; });
}

std::size_t UnlockedVaults::size() {
  std::lock_guard lock(mutex_);
  drop_expired(clock_());
  return by_token_hash_.size();
}

bool UnlockedVaults::expired(const Unlocked& unlocked, std::chrono::steady_clock::time_point now) const {
  // At exactly the limit the entry counts as expired: with 900 seconds, a key last used at t is
  // refused at t + 900.
  return now - unlocked.last_used >= idle_limit_;
}

void UnlockedVaults::drop_expired(std::chrono::steady_clock::time_point now) {
  std::erase_if(by_token_hash_, [&](const auto& item) { return expired(item.second, now); });
}

}  // namespace tarnwell::vault
