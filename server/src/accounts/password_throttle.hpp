// Limits password guessing (sign-in, change-password, the vault's second password) and account
// creation per client address.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/db.hpp"

namespace tarnwell {

struct ThrottleLimits {
  // Failures of one account from one address before that address is refused for the window.
  std::size_t account_address_failures = 5;
  // Failures of one account from all addresses before every further try on it is slowed down.
  std::size_t account_failures = 5;
  // Failures from one address, whatever account (or none) it named, before it is refused.
  std::size_t address_failures = 20;
  std::chrono::milliseconds window = std::chrono::minutes(15);
  std::chrono::milliseconds slow_down = std::chrono::seconds(1);
  // Rows kept at most, so a flood of failures cannot grow the store without bound.
  std::int64_t max_rows = 100000;
};

// Whose password was tried: an account, or a name that matched none (counted alike, so the
// answers never tell which names exist).
std::string account_subject(std::int64_t user_id);
std::string unknown_name_subject(std::string_view typed_name);

// The vault's second password of this user: only its signed-in owner can try it.
std::string second_password_subject(std::int64_t user_id);

// What a password check from this address for this account may do now.
enum class ThrottleVerdict { allow, slow_down, refuse };

// Failed password checks, counted per account whatever name or e-mail was typed, and refused
// per (account, address): an attacker elsewhere only slows the owner down, never locks them out.
class PasswordThrottle {
 public:
  explicit PasswordThrottle(ThrottleLimits limits = {}) : limits_(limits) {}
  ThrottleVerdict verdict(Connection& db, const std::string& subject, const std::string& address,
                          std::int64_t now_ms) const;
  void record_failure(Connection& db, const std::string& subject, const std::string& address,
                      std::int64_t now_ms) const;
  // After the right password: this address's failures for the account are forgotten.
  void clear(Connection& db, const std::string& subject, const std::string& address) const;
  std::chrono::milliseconds slow_down() const { return limits_.slow_down; }

 private:
  ThrottleLimits limits_;
};

// Failures of one subject from any address, refused from `limit` on for the window. Kept in the
// database beside the sign-in failures, so they count across restarts and across services.
class SubjectThrottle {
 public:
  SubjectThrottle(std::size_t limit, ThrottleLimits limits = {}) : limit_(limit), limits_(limits) {}
  bool blocked(Connection& db, const std::string& subject, std::int64_t now_ms) const;
  void record_failure(Connection& db, const std::string& subject, std::int64_t now_ms) const;
  void clear(Connection& db, const std::string& subject) const;

 private:
  std::size_t limit_;
  ThrottleLimits limits_;
};

// New accounts per client address over a sliding window; a limit of 0 turns it off.
class RegistrationLimit {
 public:
  RegistrationLimit(std::size_t per_window, std::chrono::milliseconds window) : limit_(per_window), window_(window) {}
  bool allows(Connection& db, const std::string& address, std::int64_t now_ms) const;
  void record(Connection& db, const std::string& address, std::int64_t now_ms) const;

 private:
  std::size_t limit_;
  std::chrono::milliseconds window_;
};

}  // namespace tarnwell
