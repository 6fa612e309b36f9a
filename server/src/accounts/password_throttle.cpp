/*
 * Counts failed password checks and new registrations as timestamped rows in the database, over a
 * sliding window. Each check is a count(*) query of rows newer than now minus the window.
 * PasswordThrottle weighs one subject against one client address and yields allow, slow_down or
 * refuse. SubjectThrottle counts one subject from anywhere and stores its rows under the "*"
 * address. Every stored failure also prunes expired rows and trims the table to max_rows.
 * RegistrationLimit keeps its own table of per-address registrations.
 */
#include "accounts/password_throttle.hpp"

#include <cctype>

namespace tarnwell {

namespace {

// Never a client address, so these rows stay out of every per-address count.
constexpr std::string_view kAnyAddress = "*";

// Takes the statement by value, steps once and reads the column aliased "n", so every query passed
// in must name its count that way.
std::size_t count(Statement statement) {
  statement.step();
  return static_cast<std::size_t>(statement.integer("n"));
}

void store_failure(Connection& db, const ThrottleLimits& limits, std::string_view subject, std::string_view address,
                   std::int64_t now_ms) {
  // Pruning, inserting and trimming run in one transaction, so the cap is applied to the table
  // that includes the new row.
  Transaction transaction(db);
  // Drops rows at or before the window start, while the queries count only rows after it, so the
  // two agree at the boundary.
  db.execute("DELETE FROM password_failures WHERE failed_ms <= ?", now_ms - limits.window.count());
  // After this insert, the trim deletes ids up to the new id minus max_rows. For example, new id
  // 150000 with the default 100000 deletes ids up to 50000.
  db.execute("INSERT INTO password_failures (subject, address, failed_ms) VALUES (?, ?, ?)", subject, address, now_ms);
  // Ids only grow, so this keeps the newest max_rows without counting the table.
  db.execute("DELETE FROM password_failures WHERE id <= ?", db.last_insert_id() - limits.max_rows);
  transaction.commit();
}

}  // namespace

// The "user:", "vault:" and "name:" prefixes keep different kinds of subject apart, even for the
// same user id.
std::string account_subject(std::int64_t user_id) { return "user:" + std::to_string(user_id); }

std::string second_password_subject(std::int64_t user_id) { return "vault:" + std::to_string(user_id); }

// Names match accounts without regard to ASCII case, so their failures are counted the same way.
std::string unknown_name_subject(std::string_view typed_name) {
  std::string subject = "name:";
  // Lowercases byte by byte, so "Alice" and "ALICE" both become "name:alice".
  for (unsigned char c : typed_name) subject += static_cast<char>(std::tolower(c));
  return subject;
}

ThrottleVerdict PasswordThrottle::verdict(Connection& db, const std::string& subject, const std::string& address,
                                          std::int64_t now_ms) const {
  std::int64_t since = now_ms - limits_.window.count();
  // Two refusals are checked first: 20 failures from this address for any subject, then 5 for this
  // subject from this address.
  if (count(db.query("SELECT count(*) AS n FROM password_failures WHERE address = ? AND failed_ms > ?", address,
                     since)) >= limits_.address_failures) {
    return ThrottleVerdict::refuse;
  }
  if (count(db.query("SELECT count(*) AS n FROM password_failures WHERE subject = ? AND address = ? AND failed_ms > ?",
                     subject, address, since)) >= limits_.account_address_failures) {
    return ThrottleVerdict::refuse;
  }
  // Failures of the subject from all addresses only slow the caller down. For example, 5 failures
  // from elsewhere give slow_down here, while 5 from this address give refuse.
  if (count(db.query("SELECT count(*) AS n FROM password_failures WHERE subject = ? AND failed_ms > ?", subject,
                     since)) >= limits_.account_failures) {
    return ThrottleVerdict::slow_down;
  }
  return ThrottleVerdict::allow;
}

void PasswordThrottle::record_failure(Connection& db, const std::string& subject, const std::string& address,
                                      std::int64_t now_ms) const {
  store_failure(db, limits_, subject, address, now_ms);
}

void PasswordThrottle::clear(Connection& db, const std::string& subject, const std::string& address) const {
  // Only this address's rows go, so failures from other addresses still count toward slow_down.
  db.execute("DELETE FROM password_failures WHERE subject = ? AND address = ?", subject, address);
}

bool SubjectThrottle::blocked(Connection& db, const std::string& subject, std::int64_t now_ms) const {
  // Compares against this throttle's own limit_; only the window comes from limits_.
  return count(db.query("SELECT count(*) AS n FROM password_failures WHERE subject = ? AND failed_ms > ?", subject,
                        now_ms - limits_.window.count())) >= limit_;
}

void SubjectThrottle::record_failure(Connection& db, const std::string& subject, std::int64_t now_ms) const {
  // The "*" address never equals a client address, so these rows are left out of
  // PasswordThrottle's address counts.
  store_failure(db, limits_, subject, kAnyAddress, now_ms);
}

void SubjectThrottle::clear(Connection& db, const std::string& subject) const {
  db.execute("DELETE FROM password_failures WHERE subject = ?", subject);
}

bool RegistrationLimit::allows(Connection& db, const std::string& address, std::int64_t now_ms) const {
  // A limit of 0 makes allows always true, and record stores nothing.
  if (limit_ == 0) return true;
  // The comparison is strict: with a limit of 3 and three registrations in the window, the fourth
  // is refused.
  return count(db.query("SELECT count(*) AS n FROM registrations WHERE address = ? AND registered_ms > ?", address,
                        now_ms - window_.count())) < limit_;
}

void RegistrationLimit::record(Connection& db, const std::string& address, std::int64_t now_ms) const {
  if (limit_ == 0) return;
  // Expired rows are pruned before each new one is inserted.
  db.execute("DELETE FROM registrations WHERE registered_ms <= ?", now_ms - window_.count());
  db.execute("INSERT INTO registrations (address, registered_ms) VALUES (?, ?)", address, now_ms);
}

}  // namespace tarnwell
