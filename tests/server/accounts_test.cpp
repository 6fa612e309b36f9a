/*
 * Tests the account endpoints end to end through the running service: registration with
 * field-by-field validation, sign-in by account or e-mail, profile reads and edits, refresh and
 * sign-out, password change, token expiry and survival across a restart. Most tests use
 * ServiceTest's fresh server with its client() and user() helpers. The expiry and restart tests
 * build their own TestServer on a temporary directory so they can change its Config or restart it.
 * Answers are read through Answer's status, message() and data(), and body["code"] is checked
 * where the service marks a rejected token.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

using AccountsTest = ServiceTest;

TEST_F(AccountsTest, RegisterSignInAndReadProfile) {
  ApiClient api = client();
  Answer registered = api.post("/auth/register", registration("li_lei", "li@example.com", "李雷"));
  ASSERT_EQ(registered.status, 201) << registered.raw;
  EXPECT_EQ(registered.data()["account"], "li_lei");
  EXPECT_TRUE(registered.data()["id"].is_string());
  // The word password must not appear anywhere in the raw answer, which rules out a hash under any
  // key containing it.
  EXPECT_FALSE(registered.raw.find("password") != std::string::npos) << "no hash in answers";

  // Sign-in works by account and by e-mail, in any letter case.
  for (const char* login : {"li_lei", "LI@example.com"}) {
    Answer signed_in = api.post("/auth/login", {{"account", login}, {"password", "secret1"}});
    ASSERT_EQ(signed_in.status, 200) << signed_in.raw;
    const json& data = signed_in.data();
    EXPECT_EQ(data["user"]["nickname"], "李雷");
    EXPECT_EQ(data["user"]["email"], "li@example.com");
    EXPECT_EQ(data["user"]["avatar"], "");
    // Access tokens have a fixed length of 43 characters, and the refresh token is a different
    // string.
    EXPECT_EQ(data["accessToken"].get<std::string>().size(), 43u);
    EXPECT_NE(data["accessToken"], data["refreshToken"]);
    // Each pass stores its own access token, so /auth/me below uses the one from the e-mail
    // sign-in.
    api.set_token(data["accessToken"]);
  }
  Answer me = api.get("/auth/me");
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.data()["account"], "li_lei");
  EXPECT_TRUE(me.data().contains("createdAt")) << "camel case under /auth/me";
}

TEST_F(AccountsTest, RegistrationRulesNameTheField) {
  ApiClient api = client();
  json valid = registration("okname", "ok@example.com", "昵称");
  struct Case {
    const char* key;
    json value;
    const char* message;
  };
  // Each case replaces one key of an otherwise valid body and expects 400 with that field's
  // message. The account cases sit just outside the 3 to 20 limit at 2 and 21 characters, and a
  // numeric password is a type error, not a length error.
  const Case cases[] = {
      {"email", "not-an-email", "请输入正确的邮箱格式"},
      {"email", nullptr, "邮箱不能为空"},
      {"account", "ab", "账号长度在 3 到 20 个字符"},
      {"account", "with-hyphen", "账号只能包含字母、数字、下划线"},
      {"account", std::string(21, 'a'), "账号长度在 3 到 20 个字符"},
      {"nickname", "李", "昵称长度在 2 到 20 个字符"},
      {"nickname", "   ", "昵称不能为空"},
      {"password", "12345", "密码长度不能少于6位"},
      {"password", 123456, "密码的类型不正确"},
  };
  for (const Case& c : cases) {
    json body = valid;
    body[c.key] = c.value;
    Answer a = api.post("/auth/register", body);
    EXPECT_EQ(a.status, 400) << c.key << " " << c.value;
    EXPECT_EQ(a.message(), c.message) << c.key << " " << c.value;
  }
  // Nothing was created by the refused attempts.
  EXPECT_EQ(api.post("/auth/register", valid).status, 201);
}

TEST_F(AccountsTest, DuplicateAccountOrEmailIsRefused) {
  ApiClient api = client();
  api.sign_up_and_in("taken");
  // Account names collide whatever their letter case, and so do e-mails below.
  Answer same_account = api.post("/auth/register", registration("TAKEN", "other@example.com", "别人"));
  EXPECT_EQ(same_account.status, 409);
  EXPECT_EQ(same_account.message(), "账号已存在");
  Answer same_email = api.post("/auth/register", registration("another", "Taken@Example.com", "别人"));
  EXPECT_EQ(same_email.status, 409);
  EXPECT_EQ(same_email.message(), "邮箱已被注册");
}

TEST_F(AccountsTest, WrongPasswordIs401WithMessageAndRepeatedFailuresAreThrottled) {
  ApiClient api = client();
  api.sign_up_and_in("victim");
  for (int i = 0; i < 5; ++i) {
    Answer wrong = api.post("/auth/login", {{"account", "victim"}, {"password", "guess" + std::to_string(i)}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.message(), "账号或密码错误");
  }
  // Even the right password waits now: the account is under a guessing attack.
  Answer blocked = api.post("/auth/login", {{"account", "victim"}, {"password", "victim-pass"}});
  EXPECT_EQ(blocked.status, 429);
  EXPECT_FALSE(blocked.message().empty());
  // Another account is not affected by the first one's failures.
  EXPECT_NO_THROW(client().sign_up_and_in("bystander"));
}

TEST_F(AccountsTest, UnknownAccountGetsTheSameAnswerAsAWrongPassword) {
  // No account named nobody exists, yet the status and message match a wrong password exactly.
  Answer a = client().post("/auth/login", {{"account", "nobody"}, {"password", "whatever1"}});
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(a.message(), "账号或密码错误");
}

TEST_F(AccountsTest, RefreshKeepsTheRefreshTokenValidAndLogoutRevokesBoth) {
  ApiClient api = user("mover");
  std::string refresh = api.refresh_token();
  std::string first;
  // The same refresh token is used twice and both uses succeed, so refreshing does not consume it;
  // each new access token differs from the sign-in's.
  for (int i = 0; i < 2; ++i) {
    Answer refreshed = client().post("/auth/refresh", {{"refreshToken", refresh}});
    ASSERT_EQ(refreshed.status, 200) << refreshed.raw;
    std::string token = refreshed.data()["accessToken"];
    EXPECT_NE(token, api.access_token());
    if (i == 0) first = token;
  }
  ApiClient refreshed_client = client();
  refreshed_client.set_token(first);
  // A refreshed access token works on its own, without the session's original one.
  EXPECT_EQ(refreshed_client.get("/auth/me").status, 200);

  Answer out = api.post("/auth/logout", {{"refreshToken", refresh}});
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(api.get("/auth/me").status, 401) << "the sign-in's access token is revoked";
  EXPECT_EQ(refreshed_client.get("/auth/me").status, 401) << "refreshed access tokens too";
  // After logout the refresh token itself is refused with code 40101.
  Answer again = client().post("/auth/refresh", {{"refreshToken", refresh}});
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(again.body["code"], 40101);
}

TEST_F(AccountsTest, LogoutOfOneDeviceKeepsTheOtherSignedIn) {
  ApiClient laptop = user("twodevices");
  // Two sign-ins of one account are separate sessions, so logging out the laptop's leaves the
  // phone's valid.
  ApiClient phone = user("twodevices");
  EXPECT_EQ(laptop.post("/auth/logout", {{"refreshToken", laptop.refresh_token()}}).status, 200);
  EXPECT_EQ(phone.get("/auth/me").status, 200);
}

TEST_F(AccountsTest, MissingOrForgedTokensAre401) {
  ApiClient api = client();
  EXPECT_EQ(api.get("/auth/me").status, 401);
  api.set_token("forged-token");
  // A forged token on another endpoint is refused the same way, with code 40101.
  Answer forged = api.get("/tasks");
  EXPECT_EQ(forged.status, 401);
  EXPECT_EQ(forged.body["code"], 40101);
  EXPECT_EQ(client().post("/auth/refresh", {{"refreshToken", "forged"}}).status, 401);
}

TEST_F(AccountsTest, UpdateProfileChangesOnlyTheKeysSent) {
  ApiClient api = user("profile");
  // The nickname is stored trimmed of its surrounding spaces.
  Answer updated = api.put("/auth/me", {{"nickname", "  新昵称 "}, {"avatar", "https://example.com/a.png"}});
  ASSERT_EQ(updated.status, 200) << updated.raw;
  EXPECT_EQ(updated.data()["nickname"], "新昵称");
  EXPECT_EQ(updated.data()["avatar"], "https://example.com/a.png");

  // Sending only avatar clears it and keeps the nickname, so keys that are not sent stay
  // unchanged.
  Answer cleared = api.put("/auth/me", {{"avatar", ""}});
  EXPECT_EQ(cleared.data()["avatar"], "");
  EXPECT_EQ(cleared.data()["nickname"], "新昵称");

  EXPECT_EQ(api.put("/auth/me", {{"nickname", ""}}).status, 400);
  // An avatar with a javascript: scheme is refused.
  EXPECT_EQ(api.put("/auth/me", {{"avatar", "javascript:alert(1)"}}).status, 400);
  EXPECT_EQ(api.put("/auth/me", {{"account", "rename"}}).status, 400) << "the account cannot be changed";
  EXPECT_EQ(api.get("/auth/me").data()["account"], "profile");
}

TEST_F(AccountsTest, ChangePassword) {
  ApiClient api = user("changer");
  ApiClient other_device = user("changer");
  Answer wrong = api.post("/auth/change-password", {{"oldPassword", "not-it"}, {"newPassword", "brand-new"}});
  EXPECT_EQ(wrong.status, 400) << "a wrong old password must not look like an expired session";
  EXPECT_EQ(wrong.message(), "当前密码不正确");
  // A new password under six characters is refused, and the old password stays in force for the
  // change below.
  Answer too_short = api.post("/auth/change-password", {{"oldPassword", "changer-pass"}, {"newPassword", "12345"}});
  EXPECT_EQ(too_short.status, 400);

  Answer changed = api.post("/auth/change-password", {{"oldPassword", "changer-pass"}, {"newPassword", "brand-new"}});
  ASSERT_EQ(changed.status, 200) << changed.raw;
  EXPECT_EQ(api.get("/auth/me").status, 200) << "the session continues";
  EXPECT_EQ(other_device.get("/auth/me").status, 401) << "other devices sign in again";
  // The old password no longer signs in; the new one does.
  EXPECT_EQ(client().post("/auth/login", {{"account", "changer"}, {"password", "changer-pass"}}).status, 401);
  EXPECT_EQ(client().post("/auth/login", {{"account", "changer"}, {"password", "brand-new"}}).status, 200);
}

TEST(AccountsExpiry, AccessTokenExpiresAndRefreshBringsANewOne) {
  TempDir dir;
  Config config;
  // With a one-second access token, the 1300 ms wait below leaves 300 ms of margin past expiry.
  config.access_token_ttl = std::chrono::seconds(1);
  TestServer server(dir.path(), config);
  ApiClient api(server.port());
  api.sign_up_and_in("shortlived");
  EXPECT_EQ(api.get("/auth/me").status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
  Answer expired = api.get("/auth/me");
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body["code"], 40101);
  // The refresh token outlives the expired access token.
  Answer refreshed = api.post("/auth/refresh", {{"refreshToken", api.refresh_token()}});
  ASSERT_EQ(refreshed.status, 200);
  api.set_token(refreshed.data()["accessToken"]);
  EXPECT_EQ(api.get("/auth/me").status, 200);
}

TEST(AccountsRestart, AccountsSessionsAndRecordsSurviveARestart) {
  TempDir dir;
  TestServer server(dir.path());
  ApiClient api(server.port());
  api.sign_up_and_in("durable");
  Answer task = api.post("/tasks", {{"title", "重启后仍在"}});
  ASSERT_EQ(task.status, 201);
  // 100.25 is exactly representable as a double, so the amount must come back unchanged.
  Answer project = api.post("/projects", {{"name", "持久项目"}, {"amount", 100.25}});
  ASSERT_EQ(project.status, 201);

  // Tokens, tasks, projects and the password written before restart() must all still work after
  // it.
  server.restart();
  ApiClient again(server.port());
  again.set_token(api.access_token());
  EXPECT_EQ(again.get("/auth/me").status, 200) << "sessions are stored, not kept in memory";
  Answer tasks = again.get("/tasks");
  ASSERT_EQ(tasks.data().size(), 1u);
  EXPECT_EQ(tasks.data()[0]["title"], "重启后仍在");
  Answer projects = again.get("/projects");
  ASSERT_EQ(projects.data().size(), 1u);
  EXPECT_DOUBLE_EQ(projects.data()[0]["amount"].get<double>(), 100.25);
  EXPECT_EQ(again.post("/auth/login", {{"account", "durable"}, {"password", "durable-pass"}}).status, 200);
}

}  // namespace
}  // namespace tarnwell::test
