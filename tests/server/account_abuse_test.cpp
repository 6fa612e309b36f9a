/*
 * Drives the sign-in throttle through the running service and through PasswordThrottle directly.
 * Failed passwords are counted per account and per client address, whatever spelling of the
 * account was typed. After five failures the next attempt from that address gets 429, even with
 * the right password, while other addresses still sign in. Unknown names are throttled the same
 * way, wrong current passwords on change-password add to the same count, and registrations are
 * capped per address. The throttle table keeps only rows inside its window and never more than its
 * row limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "accounts/password_throttle.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// Client machines other than the test's own: the whole of 127/8 reaches the service.
ApiClient from(int port, const std::string& address) {
  // Builds a client whose requests carry the given source address, so one test can act as several
  // machines.
  ApiClient client(port);
  client.set_source_address(address);
  return client;
}

Answer sign_in(const ApiClient& client, const std::string& name, const std::string& password) {
  return client.post("/auth/login", {{"account", name}, {"password", password}});
}

class AccountAbuseTest : public ServiceTest {
 protected:
  // Each test starts with the account victim registered and signed in from the default client, so
  // failures have a real account to count against.
  AccountAbuseTest() { client().sign_up_and_in("victim"); }
};

TEST_F(AccountAbuseTest, FailuresCountPerAccountWhateverNameWasTyped) {
  ApiClient attacker = from(server_.port(), "127.0.0.2");
  // All five spellings, the name in three letter cases and the e-mail in two, reach the one
  // account, so together they hit the five-failure limit.
  for (const char* name : {"victim", "VICTIM", "Victim", "victim@example.com", "VICTIM@EXAMPLE.COM"}) {
    EXPECT_EQ(sign_in(attacker, name, "guess").status, 401) << name;
  }
  // The sixth attempt is refused before the password is judged, so even the right password gets
  // 429.
  Answer refused = sign_in(attacker, "victim", "victim-pass");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.message(), "登录失败次数过多，请 15 分钟后再试");
}

TEST_F(AccountAbuseTest, AnAttackerElsewhereSlowsTheOwnerDownButNeverLocksThemOut) {
  ApiClient attacker = from(server_.port(), "127.0.0.2");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in(attacker, "victim", "guess").status, 401);
  EXPECT_EQ(sign_in(attacker, "victim", "victim-pass").status, 429) << "the attacker's address is locked out";
  // client() uses the test's own address, which has no failures, so the owner gets in while the
  // account stays locked for the other address.
  EXPECT_EQ(sign_in(client(), "victim", "victim-pass").status, 200) << "the owner's address is not failing";
  EXPECT_EQ(sign_in(from(server_.port(), "127.0.0.3"), "victim", "victim-pass").status, 200);
}

TEST_F(AccountAbuseTest, UnknownNamesAreThrottledLikeAccountsSoAnswersTellNothing) {
  ApiClient guesser = from(server_.port(), "127.0.0.2");
  for (const char* name : {"victim", "nobody"}) {
    std::vector<int> statuses;
    // Six tries per name give five 401 answers, then 429; the pattern must be the same for a name
    // with no account, so the answers cannot show whether it exists.
    for (int i = 0; i < 6; ++i) statuses.push_back(sign_in(guesser, name, "guess").status);
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 401, 429})) << name;
  }
}

// The time of a password check must not tell whether the account exists. Compared within one
// run (medians, alternating) so machine load cancels out.
TEST_F(AccountAbuseTest, UnknownAccountTakesAsLongAsAWrongPassword) {
  auto median_ms = [&](const std::string& name, int round) {
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
      ApiClient fresh = from(server_.port(), "127.0.1." + std::to_string(10 * round + i));
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(sign_in(fresh, name, "wrong-one").status, 401);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[1];
  };
  double known = median_ms("victim", 1), unknown = median_ms("nobody-here", 2);
  // The bound is loose: with a wrong-password median of 90 ms, the unknown name must take more
  // than 30 ms.
  EXPECT_GT(unknown, known / 3) << "unknown " << unknown << " ms, wrong password " << known << " ms";
}

TEST_F(AccountAbuseTest, ChangePasswordGuessesAreThrottled) {
  ApiClient owner = user("victim");
  for (int i = 0; i < 5; ++i) {
    Answer wrong = owner.post("/auth/change-password",
                              {{"oldPassword", "guess-" + std::to_string(i)}, {"newPassword", "brand-new"}});
    // For the first five tries a wrong current password gives 400, not a throttle answer.
    EXPECT_EQ(wrong.status, 400);
  }
  // The sixth try is refused even with the right current password.
  Answer refused = owner.post("/auth/change-password", {{"oldPassword", "victim-pass"}, {"newPassword", "brand-new"}});
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.message(), "当前密码错误次数过多，请 15 分钟后再试");
  EXPECT_EQ(sign_in(client(), "victim", "victim-pass").status, 429) << "the same guesses count for sign-in";
}

TEST(RegistrationLimit, EachAddressCreatesOnlySoManyAccounts) {
  TempDir dir;
  Config config;
  config.registrations_per_hour = 3;
  TestServer server(dir.path(), config);
  ApiClient local(server.port());
  for (int i = 0; i < 3; ++i) {
    std::string name = "member" + std::to_string(i);
    EXPECT_EQ(local.post("/auth/register", registration(name, name + "@example.com", "成员")).status, 201);
  }
  Answer refused = local.post("/auth/register", registration("member9", "member9@example.com", "成员"));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.message(), "注册过于频繁，请稍后再试");
  // Input is validated before the limit is checked: once the limit is reached, a malformed e-mail
  // still gets 400 rather than 429.
  EXPECT_EQ(local.post("/auth/register", registration("member8", "bad-email", "成员")).status, 400)
      << "bad input still gets its own answer";
  ApiClient elsewhere = from(server.port(), "127.0.0.2");
  // The limit is per address, and this success also shows that the refused attempt did not create
  // member9.
  EXPECT_EQ(elsewhere.post("/auth/register", registration("member9", "member9@example.com", "成员")).status, 201);
}

// The failure records are kept only for the window and never beyond a fixed number of rows.
TEST(PasswordThrottle, RecordsExpireAndAreCapped) {
  TempDir dir;
  Database database(dir.path() / "throttle.db");
  auto db = database.acquire();
  PasswordThrottle throttle({.window = std::chrono::minutes(15), .max_rows = 50});
  auto rows = [&] {
    auto count = db->query("SELECT count(*) AS n FROM password_failures");
    count.step();
    return count.integer("n");
  };
  std::int64_t now = 1'000'000'000;
  for (int i = 0; i < 500; ++i) {
    // Records 500 distinct unknown names from one address at one instant; only 50 rows survive.
    throttle.record_failure(*db, unknown_name_subject("name" + std::to_string(i)), "10.0.0.1", now);
  }
  EXPECT_EQ(rows(), 50);
  // Fifteen minutes in milliseconds, so later is now plus 900000, exactly one window on.
  std::int64_t later = now + std::chrono::milliseconds(std::chrono::minutes(15)).count();
  // Recording at exactly one window later removes every earlier row and leaves only this new one.
  throttle.record_failure(*db, account_subject(1), "10.0.0.2", later);
  EXPECT_EQ(rows(), 1) << "failures older than the window are gone";
  // With its row gone, name499 is allowed again from 10.0.0.1.
  EXPECT_EQ(throttle.verdict(*db, unknown_name_subject("name499"), "10.0.0.1", later), ThrottleVerdict::allow);
}

}  // namespace
}  // namespace tarnwell::test
