/*
 * Implements the account endpoints: registration, sign-in, token refresh, sign-out, profile reads
 * and edits, and password change. Sign-in opens a session row that holds the hash of a refresh
 * token. Access tokens are short-lived rows tied to that session, and refresh mints new ones for
 * it. Only hashes of tokens reach the database, and presented tokens are looked up by hash.
 * Password checks go through a throttle that is given the connection, and registrations pass a
 * per-address limit both before and inside the insert transaction.
 */
#include "accounts/accounts.hpp"

#include <regex>
#include <thread>

#include "accounts/avatars.hpp"
#include "accounts/password_throttle.hpp"
#include "core/body.hpp"
#include "core/crypto.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

constexpr std::size_t kMaxPasswordLength = 128;
constexpr std::chrono::hours kRegistrationWindow{1};

const std::string kTooManyRegistrations = "注册过于频繁，请稍后再试";

const TextRule kAccountRule{"账号", 3, 20};
const TextRule kNicknameRule{"昵称", 2, 20};
const TextRule kEmailRule{"邮箱", 3, 254};
const TextRule kAvatarRule{"头像链接", 0, 1000};

void check_account_name(const std::string& account) {
  // Account names use only ASCII letters, digits and underscores, so a name containing '@' is
  // rejected.
  static const std::regex pattern("^[A-Za-z0-9_]+$");
  if (!std::regex_match(account, pattern)) bad_request("账号只能包含字母、数字、下划线");
}

void check_email(const std::string& email) {
  static const std::regex pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  if (!std::regex_match(email, pattern)) bad_request("请输入正确的邮箱格式");
}

// A web address, or a picture this service stores.
void check_avatar(const std::string& avatar) {
  if (!avatar.empty() && !avatar.starts_with("https://") && !avatar.starts_with("http://") &&
      !avatar.starts_with(kAvatarPathPrefix)) {
    bad_request("头像链接必须是 http 或 https 地址");
  }
}

std::string checked_new_password(const JsonBody& body, const std::string& key, const std::string& label) {
  // Lengths are counted in UTF-8 characters, not bytes. Six Chinese characters (18 bytes) count as
  // 6 and pass; 129 characters fail.
  auto password = body.text(key, {label, 0, 100000, false});
  if (!password || password->empty()) bad_request("请输入" + label);
  std::size_t length = utf8_length(*password);
  if (length < 6) bad_request(label + "长度不能少于6位");
  if (length > kMaxPasswordLength) bad_request(label + "长度不能超过 128 个字符");
  return *password;
}

// No stored password is this long; refusing early keeps a huge input from reaching argon2.
bool password_matches(const std::string& hash, const std::string& password) {
  // A character takes at most 4 UTF-8 bytes, so 4 × 128 = 512 bytes covers every password that
  // could have been set.
  return password.size() <= 4 * kMaxPasswordLength && crypto::verify_password(hash, password);
}

// Checked in place of a missing account's hash, so an unknown name takes as long as a wrong password.
const std::string& dummy_hash() {
  static const std::string hash = crypto::hash_password(crypto::random_token());
  return hash;
}

// Runs one password check under the throttle: refused, or slowed down while the account is
// under attack from elsewhere; a failure is recorded for the account and this address.
// A subject that is no account never matches: its check runs against the dummy hash.
bool throttled_password_check(Connection& db, const PasswordThrottle& throttle, const std::string& subject,
                              bool is_account, const std::string& address, const std::string& hash,
                              const std::string& password, const std::string& refusal) {
  std::int64_t now = now_ms();
  ThrottleVerdict verdict = throttle.verdict(db, subject, address, now);
  if (verdict == ThrottleVerdict::refuse) throw ApiError(429, refusal);
  if (verdict == ThrottleVerdict::slow_down) std::this_thread::sleep_for(throttle.slow_down());
  // The hash is verified before is_account is looked at, so an unknown name still pays for a full
  // verification against the dummy hash and can never match.
  bool matches = password_matches(hash, password) && is_account;
  if (matches) {
    // A success clears the recorded failures for this subject and address; a failure adds one at
    // the current time.
    throttle.clear(db, subject, address);
  } else {
    throttle.record_failure(db, subject, address, now);
  }
  return matches;
}

struct IssuedTokens {
  std::string access_token;
  std::string refresh_token;
  std::int64_t session_id;
};

std::string issue_access_token(Connection& db, std::int64_t session_id, std::int64_t user_id,
                               std::chrono::seconds ttl) {
  std::string token = crypto::random_token();
  std::int64_t now = now_ms();
  // Removes expired access tokens of all users before each issue. Expiry is kept in milliseconds:
  // a ttl of 900 s gives now + 900,000.
  db.execute("DELETE FROM access_tokens WHERE expires_ms <= ?", now);
  db.execute("INSERT INTO access_tokens (token_hash, session_id, user_id, expires_ms) VALUES (?, ?, ?, ?)",
             crypto::token_hash(token), session_id, user_id, now + ttl.count() * 1000);
  return token;
}

IssuedTokens start_session(Connection& db, std::int64_t user_id, const AccountSettings& settings) {
  // The session and its first access token are committed together, so a session never exists
  // without a token. Only the refresh token's hash is stored, and the raw value is returned just
  // this once.
  Transaction transaction(db);
  std::string refresh_token = crypto::random_token();
  std::int64_t now = now_ms();
  db.execute("DELETE FROM sessions WHERE expires_ms <= ?", now);
  db.execute("INSERT INTO sessions (user_id, refresh_hash, created_at, expires_ms) VALUES (?, ?, ?, ?)", user_id,
             crypto::token_hash(refresh_token), iso_from_ms(now), now + settings.refresh_token_ttl.count() * 1000);
  std::int64_t session_id = db.last_insert_id();
  std::string access_token = issue_access_token(db, session_id, user_id, settings.access_token_ttl);
  transaction.commit();
  return {access_token, refresh_token, session_id};
}

struct Credentials {
  std::int64_t user_id;
  std::string password_hash;
};

std::optional<Credentials> find_by_account_or_email(Connection& db, const std::string& login) {
  // ?1 is bound once and checked against both columns, so a login name can be either the account
  // or the email.
  auto row = db.query("SELECT id, password_hash FROM users WHERE account = ?1 OR email = ?1", login);
  if (!row.step()) return std::nullopt;
  return Credentials{row.integer("id"), row.text("password_hash")};
}

Reply register_user(RequestContext& ctx, const RegistrationLimit& limit) {
  auto body = ctx.json_body({"email", "account", "nickname", "password"});
  std::string email = body.required_text("email", kEmailRule);
  check_email(email);
  std::string account = body.required_text("account", kAccountRule);
  check_account_name(account);
  std::string nickname = body.required_text("nickname", kNicknameRule);
  std::string password = checked_new_password(body, "password", "密码");

  // The first matching row decides the message: "account exists" when its account equals the
  // requested one ignoring case, otherwise "email taken".
  auto taken =
      ctx.db().query("SELECT account = ?1 COLLATE NOCASE AS account_taken FROM users WHERE account = ?1 OR email = ?2",
                     account, email);
  if (taken.step()) throw ApiError(409, taken.integer("account_taken") ? "账号已存在" : "邮箱已被注册");
  // The limit is checked before the costly password hash, so refused requests do not pay for
  // hashing.
  if (!limit.allows(ctx.db(), ctx.remote_address(), now_ms())) throw ApiError(429, kTooManyRegistrations);

  std::string hash = crypto::hash_password(password);
  std::string now = iso_now();
  std::int64_t user_id = 0;
  try {
    // Checked again with the write lock held, so concurrent registrations cannot pass the limit together.
    Transaction transaction(ctx.db());
    if (!limit.allows(ctx.db(), ctx.remote_address(), now_ms())) throw ApiError(429, kTooManyRegistrations);
    ctx.db().execute(
        "INSERT INTO users (account, email, nickname, avatar, password_hash, created_at, updated_at)"
        " VALUES (?, ?, ?, '', ?, ?, ?)",
        account, email, nickname, hash, now, now);
    // The address is charged for the registration inside the same transaction as the insert, so
    // both commit or neither does.
    user_id = ctx.db().last_insert_id();
    limit.record(ctx.db(), ctx.remote_address(), now_ms());
    transaction.commit();
  } catch (const DbError& error) {
    // Lost a race with a registration of the same name.
    if (error.is_constraint()) throw ApiError(409, "账号或邮箱已被注册");
    throw;
  }
  return {user_json(ctx.db(), user_id), "注册成功", 201};
}

Reply login(RequestContext& ctx, const AccountSettings& settings, const PasswordThrottle& throttle) {
  auto body = ctx.json_body({"account", "password"});
  auto login_name = body.text("account", {"账号", 0, 254});
  if (!login_name || login_name->empty()) bad_request("请输入账号或邮箱");
  auto password = body.text("password", {"密码", 0, 100000, false});
  if (!password || password->empty()) bad_request("请输入密码");

  auto credentials = find_by_account_or_email(ctx.db(), *login_name);
  // Known names are throttled by user id and unknown ones by the name itself, so guessing at
  // unknown names is throttled too.
  std::string subject = credentials ? account_subject(credentials->user_id) : unknown_name_subject(*login_name);
  if (!throttled_password_check(ctx.db(), throttle, subject, credentials.has_value(), ctx.remote_address(),
                                credentials ? credentials->password_hash : dummy_hash(), *password,
                                "登录失败次数过多，请 15 分钟后再试")) {
    throw ApiError(401, "账号或密码错误");
  }
  // Reached only after a match, which requires is_account, so credentials is present here.
  IssuedTokens tokens = start_session(ctx.db(), credentials->user_id, settings);
  return {json{{"accessToken", tokens.access_token},
               {"refreshToken", tokens.refresh_token},
               {"expiresIn", settings.access_token_ttl.count()},
               {"user", user_json(ctx.db(), credentials->user_id)}},
          "登录成功"};
}

Reply refresh(RequestContext& ctx, const AccountSettings& settings) {
  auto body = ctx.json_body({"refreshToken"});
  auto refresh_token = body.text("refreshToken", {"刷新令牌", 0, 512, false});
  if (!refresh_token || refresh_token->empty()) bad_request("刷新令牌不能为空");
  // Looks up an unexpired session and issues a new access token within one transaction. The
  // refresh token is not replaced, and the session's expiry does not change.
  Transaction transaction(ctx.db());
  std::int64_t session_id = 0, user_id = 0;
  {
    auto session = ctx.db().query("SELECT id, user_id FROM sessions WHERE refresh_hash = ? AND expires_ms > ?",
                                  crypto::token_hash(*refresh_token), now_ms());
    if (!session.step()) throw ApiError(401, "登录已过期，请重新登录", kTokenExpiredCode);
    session_id = session.integer("id");
    user_id = session.integer("user_id");
  }
  std::string access_token = issue_access_token(ctx.db(), session_id, user_id, settings.access_token_ttl);
  transaction.commit();
  return {json{{"accessToken", access_token}, {"expiresIn", settings.access_token_ttl.count()}}, "刷新成功"};
}

// Ends the session of the refresh token sent, and of the bearer token when one is valid; an
// unknown token is not an error, so signing out always succeeds on the client.
Reply logout(RequestContext& ctx, const std::function<void(std::int64_t)>& on_sign_out) {
  auto body = ctx.optional_json_body({"refreshToken"});
  auto refresh_token = body.text("refreshToken", {"刷新令牌", 0, 512, false});
  std::optional<std::int64_t> user_id;
  if (refresh_token && !refresh_token->empty()) {
    // The session is read for its user before being deleted, so the sign-out callback still gets
    // the user.
    auto session =
        ctx.db().query("SELECT user_id FROM sessions WHERE refresh_hash = ?", crypto::token_hash(*refresh_token));
    if (session.step()) user_id = session.integer("user_id");
    ctx.db().execute("DELETE FROM sessions WHERE refresh_hash = ?", crypto::token_hash(*refresh_token));
  }
  if (auto token = ctx.bearer_token()) {
    if (auto user = authenticate_access_token(ctx.db(), *token)) {
      ctx.db().execute("DELETE FROM sessions WHERE id = ?", user->session_id);
      // When the bearer token is valid, its user replaces the one found by refresh token, and its
      // session is deleted as well.
      user_id = user->user_id;
    }
  }
  if (user_id && on_sign_out) on_sign_out(*user_id);
  return {nullptr, "已退出登录"};
}

Reply update_me(RequestContext& ctx) {
  auto body = ctx.json_body({"nickname", "avatar"});
  auto nickname = body.text("nickname", kNicknameRule);
  if (nickname && nickname->empty()) bad_request("昵称不能为空");
  auto avatar = body.text("avatar", kAvatarRule);
  if (avatar) check_avatar(*avatar);
  // COALESCE keeps a column unchanged when its field is absent. An empty avatar is accepted and
  // clears it, while an empty nickname was rejected above.
  ctx.db().execute(
      "UPDATE users SET nickname = COALESCE(?, nickname), avatar = COALESCE(?, avatar), updated_at = ? WHERE id = ?",
      nickname, avatar, iso_now(), ctx.user_id());
  return {user_json(ctx.db(), ctx.user_id()), "个人信息已更新"};
}

Reply change_password(RequestContext& ctx, const PasswordThrottle& throttle) {
  auto body = ctx.json_body({"oldPassword", "newPassword"});
  auto old_password = body.text("oldPassword", {"当前密码", 0, 100000, false});
  if (!old_password || old_password->empty()) bad_request("请输入当前密码");
  std::string new_password = checked_new_password(body, "newPassword", "新密码");
  std::string current_hash;
  {
    auto row = ctx.db().query("SELECT password_hash FROM users WHERE id = ?", ctx.user_id());
    if (!row.step()) not_found("用户不存在");
    current_hash = row.text("password_hash");
  }
  // A wrong current password is a refusal, not an expired session: 400 keeps the client signed in.
  if (!throttled_password_check(ctx.db(), throttle, account_subject(ctx.user_id()), true, ctx.remote_address(),
                                current_hash, *old_password, "当前密码错误次数过多，请 15 分钟后再试")) {
    bad_request("当前密码不正确");
  }
  // The new hash is computed before the transaction opens, so the write lock is not held during
  // hashing. The password update and the removal of the other sessions then commit together.
  std::string hash = crypto::hash_password(new_password);
  Transaction transaction(ctx.db());
  ctx.db().execute("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?", hash, iso_now(), ctx.user_id());
  // Other devices must sign in again with the new password; this session continues.
  ctx.db().execute("DELETE FROM sessions WHERE user_id = ? AND id <> ?", ctx.user_id(), ctx.user().session_id);
  transaction.commit();
  return {nullptr, "密码已更新"};
}

}  // namespace

std::optional<SignedInUser> authenticate_access_token(Connection& db, std::string_view token) {
  // Empty tokens and tokens over 512 bytes are rejected before any hashing or query. Expired rows
  // never match.
  if (token.empty() || token.size() > 512) return std::nullopt;
  auto row = db.query("SELECT user_id, session_id FROM access_tokens WHERE token_hash = ? AND expires_ms > ?",
                      crypto::token_hash(token), now_ms());
  if (!row.step()) return std::nullopt;
  return SignedInUser{row.integer("user_id"), row.integer("session_id")};
}

json user_json(Connection& db, std::int64_t user_id) {
  auto row = db.query(
      "SELECT public_id, account, email, nickname, avatar, created_at, updated_at FROM users WHERE id = ?", user_id);
  if (!row.step()) not_found("用户不存在");
  // The client sees public_id as "id"; the internal row id is never returned.
  return {{"id", row.text("public_id")},        {"account", row.text("account")}, {"email", row.text("email")},
          {"nickname", row.text("nickname")},   {"avatar", row.text("avatar")},   {"createdAt", row.text("created_at")},
          {"updatedAt", row.text("updated_at")}};
}

void register_account_routes(Api& api, std::function<void(std::int64_t user_id)> on_sign_out) {
  // The access-token lifetime comes from the configuration. The throttle and the registration
  // limit are built once here and copied into the handlers that use them.
  AccountSettings settings{api.config().access_token_ttl};
  PasswordThrottle throttle;
  RegistrationLimit registrations(api.config().registrations_per_hour, kRegistrationWindow);
  api.post(
      "/auth/register", [=](RequestContext& ctx) { return register_user(ctx, registrations); }, Access::open);
  api.post(
      "/auth/login", [=](RequestContext& ctx) { return login(ctx, settings, throttle); }, Access::open);
  api.post(
      "/auth/refresh", [=](RequestContext& ctx) { return refresh(ctx, settings); }, Access::open);
  api.post(
      "/auth/logout", [on_sign_out](RequestContext& ctx) { return logout(ctx, on_sign_out); }, Access::open);
  // These routes keep the default access and read ctx.user_id(); only the four auth routes above
  // are Access::open.
  api.get("/auth/me", [](RequestContext& ctx) { return Reply{user_json(ctx.db(), ctx.user_id())}; });
  api.put("/auth/me", update_me);
  api.post("/auth/change-password", [=](RequestContext& ctx) { return change_password(ctx, throttle); });
}

}  // namespace tarnwell
