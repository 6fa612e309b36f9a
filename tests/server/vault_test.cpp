/*
 * Exercises the password vault endpoints end to end against a live TestServer, with two signed-in
 * clients, alice and bobby, built fresh for each test. The unlock helper either sets up or
 * verifies a second password and stores the returned vault token on the client. Create, list,
 * update and delete calls then carry that token. Tests copy an ApiClient to keep an older token,
 * then swap tokens to check that stale, foreign, missing or post-restart tokens get the 401
 * lost-vault answer rather than the sign-in expiry code. Other tests read the database files
 * directly, swap sealed columns, and count wrong guesses across restarts.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// The cheapest argon2id cost keeps the suite quick; the real cost is measured by the benchmark.
Config cheap_vault() {
  Config config;
  config.vault_kdf_cost = {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
  return config;
}

// Every unlock uses this second password by default; at 13 characters it passes the six-character
// minimum tested below.
const std::string kSecond = "second-pass-1";
// expect_lost requires this message on every 401 caused by a missing, foreign or retired vault
// token.
const std::string kLost = "密码库访问已失效，请重新验证二级密码";

// All five fields are filled, so the body passes validation unless a test edits it; the default
// password carries a trailing space.
json entry_body(const std::string& site, const std::string& password = "pw-1 ") {
  return {{"siteName", site},
          {"websiteUrl", "https://example.com"},
          {"accountName", "me@example.com"},
          {"password", password},
          {"note", "备注"}};
}

class VaultTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so dir_ exists before server_ uses its path, and
  // server_ is listening before user() signs both accounts up through it.
  VaultTest() : server_(dir_.path(), cheap_vault()), alice_(user("alice")), bob_(user("bobby")) {}

  // Returns a client signed in as account; no vault token is set here until unlock runs.
  ApiClient user(const std::string& account) {
    ApiClient c(server_.port());
    c.sign_up_and_in(account);
    return c;
  }
  // Sets up (or verifies) the second password and keeps the vault token on the client.
  void unlock(ApiClient& client, const std::string& password = kSecond) {
    // The status answer picks setup for a fresh user and verify otherwise, so unlock also works
    // after a restart or a password change.
    bool set_up = client.get("/password-vault/status").data()["hasSecondaryPassword"];
    Answer a =
        client.post(set_up ? "/password-vault/secondary-password/verify" : "/password-vault/secondary-password/setup",
                    {{"password", password}});
    // An ASSERT in a void helper only returns from unlock, not from the test; the test carries on
    // but is already marked failed.
    ASSERT_LT(a.status, 300) << a.raw;
    client.set_vault_token(a.data()["token"]);
  }
  // Expects 201 and returns the new entry's id as a string, which tests join into
  // /password-vault/<id> paths.
  std::string create(ApiClient& client, const std::string& site) {
    Answer a = client.post("/password-vault", entry_body(site));
    EXPECT_EQ(a.status, 201) << a.raw;
    return a.data()["id"];
  }
  // Keeps the siteName values in the order the server returned them, so comparisons against a
  // vector also check ordering.
  static std::vector<std::string> sites(const Answer& list) {
    std::vector<std::string> out;
    for (const auto& entry : list.data()) out.push_back(entry["siteName"]);
    return out;
  }
  // A lapsed vault token must look different from an expired sign-in: status 401 with kLost and a
  // code other than 40101. A missing code reads as 0, which passes.
  static void expect_lost(const Answer& a) {
    EXPECT_EQ(a.status, 401) << a.raw;
    EXPECT_EQ(a.message(), kLost);
    EXPECT_NE(a.body.value("code", 0), 40101);
  }

  TempDir dir_;
  TestServer server_;
  ApiClient alice_;
  ApiClient bob_;
};

TEST_F(VaultTest, SetupThenVerifyIssueFreshTokens) {
  Answer status = alice_.get("/password-vault/status");
  EXPECT_EQ(status.data()["hasSecondaryPassword"], false);
  EXPECT_TRUE(status.data()["secondaryPasswordUpdatedAt"].is_null());

  // Five characters is one short of the minimum, so the server answers 400.
  Answer short_one = alice_.post("/password-vault/secondary-password/setup", {{"password", "12345"}});
  EXPECT_EQ(short_one.status, 400);
  EXPECT_EQ(short_one.message(), "二级密码至少需要 6 位");
  // Verify before any setup is refused with its own message rather than a wrong-password one.
  EXPECT_EQ(alice_.post("/password-vault/secondary-password/verify", {{"password", kSecond}}).message(),
            "请先设置二级密码");

  Answer setup = alice_.post("/password-vault/secondary-password/setup", {{"password", kSecond}});
  ASSERT_EQ(setup.status, 201) << setup.raw;
  std::string first = setup.data()["token"];
  // The token length is pinned at 43, the same length the bogus token in
  // EntryCallsNeedTheCallersLiveVaultToken uses.
  EXPECT_EQ(first.size(), 43u);
  // A second setup conflicts with 409; changing the password goes through /change instead.
  EXPECT_EQ(alice_.post("/password-vault/secondary-password/setup", {{"password", kSecond}}).status, 409);
  status = alice_.get("/password-vault/status");
  EXPECT_EQ(status.data()["hasSecondaryPassword"], true);
  EXPECT_FALSE(status.data()["secondaryPasswordUpdatedAt"].get<std::string>().empty());

  // A wrong second password is not an expired sign-in: never 401.
  Answer wrong = alice_.post("/password-vault/secondary-password/verify", {{"password", "not-it-at-all"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.message(), "二级密码错误");
  Answer right = alice_.post("/password-vault/secondary-password/verify", {{"password", kSecond}});
  ASSERT_EQ(right.status, 200);
  // Each verify issues a new token rather than returning the one from setup.
  EXPECT_NE(right.data()["token"], first);
  // Alice's setup leaves bob's status untouched.
  EXPECT_EQ(bob_.get("/password-vault/status").data()["hasSecondaryPassword"], false);
}

TEST_F(VaultTest, EntryCallsNeedTheCallersLiveVaultToken) {
  unlock(alice_);
  std::string id = create(alice_, "GitHub");
  // Copying the client keeps alice's sign-in token, so only the vault token differs between the
  // three clients.
  ApiClient no_token = alice_;
  no_token.set_vault_token("");
  ApiClient bogus = alice_;
  // This has the same 43-character length as a real token, so the case checks an unknown token
  // rather than a malformed one.
  bogus.set_vault_token("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  for (const ApiClient* client : {&no_token, &bogus}) {
    expect_lost(client->get("/password-vault"));
    expect_lost(client->post("/password-vault", entry_body("x")));
    expect_lost(client->put("/password-vault/" + id, entry_body("x")));
    expect_lost(client->del("/password-vault/" + id));
  }
  // An expired sign-in says so with 40101, before the vault token is looked at.
  ApiClient expired = alice_;
  // The vault token copied from alice_ is still live here, so the 40101 can only come from the
  // sign-in check.
  expired.set_token("expired-access-token");
  Answer refused = expired.get("/password-vault");
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body.value("code", 0), 40101);
}

TEST_F(VaultTest, AVaultTokenWorksOnlyForItsOwnUser) {
  unlock(alice_);
  unlock(bob_);
  std::string alices = create(alice_, "Alice 的邮箱");
  ApiClient bob_with_alices_token = bob_;
  // A second verify gives alice a token that is live; handed to bob's client it still yields the
  // lost-vault answer.
  Answer token = alice_.post("/password-vault/secondary-password/verify", {{"password", kSecond}});
  bob_with_alices_token.set_vault_token(token.data()["token"]);
  expect_lost(bob_with_alices_token.get("/password-vault"));

  EXPECT_TRUE(bob_.get("/password-vault").data().empty());
  // Bob gets the same 404 for alice's id as for a deleted id (see CreateListUpdateDelete).
  EXPECT_EQ(bob_.put("/password-vault/" + alices, entry_body("改")).status, 404);
  EXPECT_EQ(bob_.del("/password-vault/" + alices).status, 404);
  EXPECT_EQ(sites(alice_.get("/password-vault")), std::vector<std::string>{"Alice 的邮箱"});
}

TEST_F(VaultTest, CreateListUpdateDelete) {
  unlock(alice_);
  Answer created = alice_.post("/password-vault", entry_body("GitHub", "  spaced pw  "));
  ASSERT_EQ(created.status, 201) << created.raw;
  const json& entry = created.data();
  EXPECT_EQ(entry["password"], "  spaced pw  ");
  EXPECT_EQ(entry["websiteUrl"], "https://example.com");
  EXPECT_FALSE(entry["updatedAt"].get<std::string>().empty());
  std::string id = entry["id"];
  create(alice_, "飞书");
  // The second entry comes first, so the list runs newest first.
  EXPECT_EQ(sites(alice_.get("/password-vault")), (std::vector<std::string>{"飞书", "GitHub"}));

  Answer updated = alice_.put("/password-vault/" + id, entry_body("GitHub 企业版", "new-pw"));
  ASSERT_EQ(updated.status, 200) << updated.raw;
  EXPECT_EQ(updated.data()["password"], "new-pw");
  // After the update the renamed GitHub entry leads, so the order tracks the latest create or
  // update, not creation alone.
  EXPECT_EQ(sites(alice_.get("/password-vault")), (std::vector<std::string>{"GitHub 企业版", "飞书"}));

  EXPECT_EQ(alice_.del("/password-vault/" + id).status, 200);
  // Deleting the same id again gives 404.
  EXPECT_EQ(alice_.del("/password-vault/" + id).status, 404);
  EXPECT_EQ(sites(alice_.get("/password-vault")), std::vector<std::string>{"飞书"});
}

TEST_F(VaultTest, EntryValidation) {
  unlock(alice_);
  struct Case {
    json body;
    std::string message;
  };
  json no_site = entry_body("x");
  no_site.erase("siteName");
  json blank_account = entry_body("x");
  blank_account["accountName"] = "  ";
  json unknown = entry_body("x");
  // An unknown field is rejected with 400 rather than ignored; its case has an empty message, so
  // only the status is checked.
  unknown["owner_id"] = 2;
  const std::vector<Case> cases = {
      {no_site, "网站或应用名称不能为空"},
      {blank_account, "登录账号不能为空"},
      {entry_body("x", "   "), "请输入密码"},
      {unknown, ""},
  };
  for (const auto& c : cases) {
    Answer a = alice_.post("/password-vault", c.body);
    EXPECT_EQ(a.status, 400) << c.body.dump();
    if (!c.message.empty()) EXPECT_EQ(a.message(), c.message);
  }
}

TEST_F(VaultTest, ChangingTheSecondPasswordRewrapsTheKeyAndRetiresOldTokens) {
  unlock(alice_);
  create(alice_, "GitHub");
  Answer wrong = alice_.post("/password-vault/secondary-password/change",
                             {{"oldPassword", "wrong-old-pass"}, {"newPassword", "brand-new-pass"}});
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.message(), "当前二级密码错误");
  EXPECT_EQ(alice_.post("/password-vault/secondary-password/change", {{"oldPassword", kSecond}, {"newPassword", "123"}})
                .message(),
            "新二级密码至少需要 6 位");

  // The copy holds the vault token from before the change, which the change must retire.
  ApiClient old_session = alice_;
  Answer changed = alice_.post("/password-vault/secondary-password/change",
                               {{"oldPassword", kSecond}, {"newPassword", "brand-new-pass"}});
  ASSERT_EQ(changed.status, 200) << changed.raw;
  // The change answer carries a fresh token for the caller, so alice needs no second verify.
  alice_.set_vault_token(changed.data()["token"]);
  expect_lost(old_session.get("/password-vault"));
  // The entry is still listed, so stored entries stay readable under the new password.
  EXPECT_EQ(sites(alice_.get("/password-vault")), std::vector<std::string>{"GitHub"});

  // The old second password no longer verifies.
  EXPECT_EQ(alice_.post("/password-vault/secondary-password/verify", {{"password", kSecond}}).status, 400);
  unlock(alice_, "brand-new-pass");
  EXPECT_EQ(sites(alice_.get("/password-vault")), std::vector<std::string>{"GitHub"});
}

TEST_F(VaultTest, TheDatabaseHoldsNoPlaintext) {
  const std::string password = "Zq7-UniquePlaintextPassword";
  unlock(alice_);
  ASSERT_EQ(alice_.post("/password-vault", entry_body("UniqueSiteNameXyz", password)).status, 201);
  server_.restart();  // the store is flushed and checkpointed
  std::string everything;
  // Every regular file under the temp directory is read, including any side files the store keeps,
  // so a plaintext copy anywhere would be found.
  for (const auto& file : std::filesystem::recursive_directory_iterator(dir_.path())) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    everything.append(std::istreambuf_iterator<char>(in), {});
  }
  // Guards against passing without checking anything when no file was written.
  ASSERT_FALSE(everything.empty());
  // The site name and the second password are searched too, so the check covers more than the
  // password field.
  for (const std::string& secret : {password, std::string("UniqueSiteNameXyz"), kSecond}) {
    EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
  }
}

TEST_F(VaultTest, ARestartLocksEveryVault) {
  unlock(alice_);
  create(alice_, "GitHub");
  // This verify issues a second token that is live on the server before the restart.
  std::string vault_token =
      alice_.post("/password-vault/secondary-password/verify", {{"password", kSecond}}).data()["token"];
  server_.restart();
  ApiClient again(server_.port());
  // The sign-in token still works after the restart, which leaves the vault token as the only
  // thing the restart drops.
  again.set_token(alice_.access_token());
  again.set_vault_token(vault_token);
  expect_lost(again.get("/password-vault"));
  // Verifying again unlocks the vault and the entry is readable.
  unlock(again);
  EXPECT_EQ(sites(again.get("/password-vault")), std::vector<std::string>{"GitHub"});
}

TEST_F(VaultTest, SigningOutLocksTheVault) {
  unlock(alice_);
  ApiClient before = alice_;
  ASSERT_EQ(alice_.post("/auth/logout", {{"refreshToken", alice_.refresh_token()}}).status, 200);
  // Signing in again gives a new access token; the old vault token was issued under the signed-out
  // session.
  alice_.sign_up_and_in("alice");
  alice_.set_vault_token("");
  // before pairs the new access token with the old vault token, which the logout must have
  // retired.
  before.set_token(alice_.access_token());
  expect_lost(before.get("/password-vault"));
}

TEST_F(VaultTest, ASwappedCiphertextIsNeverServed) {
  unlock(alice_);
  unlock(bob_);
  std::string first = create(alice_, "第一条");
  std::string second = create(alice_, "第二条");
  std::string bobs = create(bob_, "Bob 的条目");
  {
    // The database is opened directly while the server runs, inside a block so the Connection
    // closes before the next requests.
    Connection db(dir_.path() / "tarnwell.db");
    auto sealed_of = [&db](const std::string& id) {
      auto row = db.query("SELECT sealed FROM vault_entries WHERE id = ?", std::stoll(id));
      row.step();
      return row.text("sealed");
    };
    std::string a = sealed_of(first);
    std::string b = sealed_of(second);
    // Swapping the two sealed values keeps each row well-formed but moves each ciphertext under
    // another id.
    db.execute("UPDATE vault_entries SET sealed = ? WHERE id = ?", b, std::stoll(first));
    db.execute("UPDATE vault_entries SET sealed = ? WHERE id = ?", a, std::stoll(second));
    // Alice's ciphertext moved into Bob's row, under Bob's owner id.
    db.execute("UPDATE vault_entries SET sealed = ? WHERE id = ?", a, std::stoll(bobs));
  }
  Answer list = alice_.get("/password-vault");
  ASSERT_EQ(list.status, 200) << list.raw;
  // The list still answers 200 but is empty: entries whose seal fails to open are left out instead
  // of failing the whole list.
  EXPECT_TRUE(list.data().empty());
  EXPECT_TRUE(bob_.get("/password-vault").data().empty());

  // Saving over a damaged entry seals it afresh.
  ASSERT_EQ(alice_.put("/password-vault/" + first, entry_body("重新保存")).status, 200);
  EXPECT_EQ(sites(alice_.get("/password-vault")), std::vector<std::string>{"重新保存"});
}

TEST_F(VaultTest, WrongSecondPasswordsAreThrottledPerUser) {
  unlock(alice_);
  unlock(bob_);
  // Five wrong guesses reach the limit.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(
        alice_.post("/password-vault/secondary-password/verify", {{"password", "wrong-guess-" + std::to_string(i)}})
            .status,
        400);
  }
  // Once blocked, even the correct password gets 429.
  Answer blocked = alice_.post("/password-vault/secondary-password/verify", {{"password", kSecond}});
  EXPECT_EQ(blocked.status, 429);
  EXPECT_EQ(blocked.message(), "二级密码错误次数过多，请 15 分钟后再试");
  // Change counts against the same limit, so it cannot be used to go around the block.
  EXPECT_EQ(alice_
                .post("/password-vault/secondary-password/change",
                      {{"oldPassword", kSecond}, {"newPassword", "another-pass"}})
                .status,
            429);
  // The block is per user, so bob still verifies.
  EXPECT_EQ(bob_.post("/password-vault/secondary-password/verify", {{"password", kSecond}}).status, 200);
}

// The count lives in the store: a restart (or another service on the same data) forgets nothing,
// and the right password still clears it.
TEST_F(VaultTest, WrongSecondPasswordsStayCountedAcrossRestarts) {
  unlock(alice_);
  unlock(bob_);
  auto guess = [](const ApiClient& client, const std::string& password) {
    return client.post("/password-vault/secondary-password/verify", {{"password", password}});
  };
  // Alice keeps three failures, while bob's four are wiped by the correct password on the next
  // line.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(guess(alice_, "wrong-guess").status, 400);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(guess(bob_, "wrong-guess").status, 400);
  EXPECT_EQ(guess(bob_, kSecond).status, 200);  // bob starts again from nothing
  server_.restart();
  ApiClient alice(server_.port()), bob(server_.port());
  alice.set_token(alice_.access_token());
  bob.set_token(bob_.access_token());
  // Two more make five for alice across the restart, so the next attempt is blocked.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(guess(alice, "wrong-guess").status, 400);
  Answer blocked = guess(alice, kSecond);
  EXPECT_EQ(blocked.status, 429) << blocked.raw;
  EXPECT_EQ(blocked.message(), "二级密码错误次数过多，请 15 分钟后再试");
  // Bob has four after the restart, one under the limit, so his right password still works.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(guess(bob, "wrong-guess").status, 400);
  EXPECT_EQ(guess(bob, kSecond).status, 200);
}

}  // namespace
}  // namespace tarnwell::test
