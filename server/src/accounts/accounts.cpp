#include "accounts/accounts.hpp"

#include <algorithm>
#include <regex>

#include "core/body.hpp"
#include "core/crypto.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

constexpr std::size_t kAccountFailureLimit = 5;
// One address may try several accounts (a shared office address), so it gets a wider margin.
constexpr std::size_t kAddressFailureLimit = 20;
constexpr std::chrono::minutes kThrottleWindow{15};
constexpr std::size_t kMaxPasswordLength = 128;

const TextRule kAccountRule{"账号", 3, 20};
const TextRule kNicknameRule{"昵称", 2, 20};
const TextRule kEmailRule{"邮箱", 3, 254};
const TextRule kAvatarRule{"头像链接", 0, 1000};

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

void checkAccountName(const std::string& account) {
  static const std::regex pattern("^[A-Za-z0-9_]+$");
  if (!std::regex_match(account, pattern)) badRequest("账号只能包含字母、数字、下划线");
}

void checkEmail(const std::string& email) {
  static const std::regex pattern(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)");
  if (!std::regex_match(email, pattern)) badRequest("请输入正确的邮箱格式");
}

void checkAvatar(const std::string& avatar) {
  if (!avatar.empty() && !avatar.starts_with("https://") && !avatar.starts_with("http://")) {
    badRequest("头像链接必须是 http 或 https 地址");
  }
}

std::string checkedNewPassword(const JsonBody& body, const std::string& key, const std::string& label) {
  auto password = body.text(key, {label, 0, 100000, false});
  if (!password || password->empty()) badRequest("请输入" + label);
  std::size_t length = utf8Length(*password);
  if (length < 6) badRequest(label + "长度不能少于6位");
  if (length > kMaxPasswordLength) badRequest(label + "长度不能超过 128 个字符");
  return *password;
}

// No stored password is this long; refusing early keeps a huge input from reaching argon2.
bool passwordMatches(const std::string& hash, const std::string& password) {
  return password.size() <= 4 * kMaxPasswordLength && crypto::verifyPassword(hash, password);
}

struct IssuedTokens {
  std::string accessToken;
  std::string refreshToken;
  std::int64_t sessionId;
};

std::string issueAccessToken(Connection& db, std::int64_t sessionId, std::int64_t userId, std::chrono::seconds ttl) {
  std::string token = crypto::randomToken();
  std::int64_t now = nowMs();
  db.execute("DELETE FROM access_tokens WHERE expires_ms <= ?", now);
  db.execute("INSERT INTO access_tokens (token_hash, session_id, user_id, expires_ms) VALUES (?, ?, ?, ?)",
             crypto::tokenHash(token), sessionId, userId, now + ttl.count() * 1000);
  return token;
}

IssuedTokens startSession(Connection& db, std::int64_t userId, const AccountSettings& settings) {
  Transaction transaction(db);
  std::string refreshToken = crypto::randomToken();
  std::int64_t now = nowMs();
  db.execute("DELETE FROM sessions WHERE expires_ms <= ?", now);
  db.execute("INSERT INTO sessions (user_id, refresh_hash, created_at, expires_ms) VALUES (?, ?, ?, ?)", userId,
             crypto::tokenHash(refreshToken), isoFromMs(now), now + settings.refreshTokenTtl.count() * 1000);
  std::int64_t sessionId = db.lastInsertId();
  std::string accessToken = issueAccessToken(db, sessionId, userId, settings.accessTokenTtl);
  transaction.commit();
  return {accessToken, refreshToken, sessionId};
}

struct Credentials {
  std::int64_t userId;
  std::string passwordHash;
};

std::optional<Credentials> findByAccountOrEmail(Connection& db, const std::string& login) {
  auto row = db.query("SELECT id, password_hash FROM users WHERE account = ?1 OR email = ?1", login);
  if (!row.step()) return std::nullopt;
  return Credentials{row.integer(0), row.text(1)};
}

Reply registerUser(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"email", "account", "nickname", "password"});
  std::string email = body.requiredText("email", kEmailRule);
  checkEmail(email);
  std::string account = body.requiredText("account", kAccountRule);
  checkAccountName(account);
  std::string nickname = body.requiredText("nickname", kNicknameRule);
  std::string password = checkedNewPassword(body, "password", "密码");

  auto taken =
      ctx.db.query("SELECT account = ?1 COLLATE NOCASE FROM users WHERE account = ?1 OR email = ?2", account, email);
  if (taken.step()) throw ApiError(409, taken.integer(0) ? "账号已存在" : "邮箱已被注册");

  std::string hash = crypto::hashPassword(password);
  std::string now = isoNow();
  try {
    ctx.db.execute(
        "INSERT INTO users (account, email, nickname, avatar, password_hash, created_at, updated_at)"
        " VALUES (?, ?, ?, '', ?, ?, ?)",
        account, email, nickname, hash, now, now);
  } catch (const DbError& error) {
    // Lost a race with a registration of the same name.
    if (error.isConstraint()) throw ApiError(409, "账号或邮箱已被注册");
    throw;
  }
  return {userJson(ctx.db, ctx.db.lastInsertId()), "注册成功", 201};
}

Reply login(RequestContext& ctx, const AccountSettings& settings, LoginThrottle& accounts, LoginThrottle& addresses) {
  auto body = JsonBody::parse(ctx.req, {"account", "password"});
  auto loginName = body.text("account", {"账号", 0, 254});
  if (!loginName || loginName->empty()) badRequest("请输入账号或邮箱");
  auto password = body.text("password", {"密码", 0, 100000, false});
  if (!password || password->empty()) badRequest("请输入密码");

  std::int64_t now = nowMs();
  std::string accountKey = lowerAscii(*loginName);
  std::string addressKey = ctx.req.remote_addr;
  if (accounts.blocked(accountKey, now) || addresses.blocked(addressKey, now)) {
    throw ApiError(429, "登录失败次数过多，请 15 分钟后再试");
  }
  auto credentials = findByAccountOrEmail(ctx.db, *loginName);
  if (!credentials || !passwordMatches(credentials->passwordHash, *password)) {
    accounts.recordFailure(accountKey, now);
    addresses.recordFailure(addressKey, now);
    throw ApiError(401, "账号或密码错误");
  }
  accounts.clear(accountKey);
  IssuedTokens tokens = startSession(ctx.db, credentials->userId, settings);
  return {json{{"accessToken", tokens.accessToken},
               {"refreshToken", tokens.refreshToken},
               {"expiresIn", settings.accessTokenTtl.count()},
               {"user", userJson(ctx.db, credentials->userId)}},
          "登录成功"};
}

Reply refresh(RequestContext& ctx, const AccountSettings& settings) {
  auto body = JsonBody::parse(ctx.req, {"refreshToken"});
  auto refreshToken = body.text("refreshToken", {"刷新令牌", 0, 512, false});
  if (!refreshToken || refreshToken->empty()) badRequest("刷新令牌不能为空");
  Transaction transaction(ctx.db);
  std::int64_t sessionId = 0, userId = 0;
  {
    auto session = ctx.db.query("SELECT id, user_id FROM sessions WHERE refresh_hash = ? AND expires_ms > ?",
                                crypto::tokenHash(*refreshToken), nowMs());
    if (!session.step()) throw ApiError(401, "登录已过期，请重新登录", kTokenExpiredCode);
    sessionId = session.integer(0);
    userId = session.integer(1);
  }
  std::string accessToken = issueAccessToken(ctx.db, sessionId, userId, settings.accessTokenTtl);
  transaction.commit();
  return {json{{"accessToken", accessToken}, {"expiresIn", settings.accessTokenTtl.count()}}, "刷新成功"};
}

// Ends the session of the refresh token sent, and of the bearer token when one is valid; an
// unknown token is not an error, so signing out always succeeds on the client.
Reply logout(RequestContext& ctx) {
  auto body = JsonBody::parseOptional(ctx.req, {"refreshToken"});
  auto refreshToken = body.text("refreshToken", {"刷新令牌", 0, 512, false});
  if (refreshToken && !refreshToken->empty()) {
    ctx.db.execute("DELETE FROM sessions WHERE refresh_hash = ?", crypto::tokenHash(*refreshToken));
  }
  if (auto token = bearerToken(ctx.req)) {
    if (auto identity = authenticateAccessToken(ctx.db, *token)) {
      ctx.db.execute("DELETE FROM sessions WHERE id = ?", identity->sessionId);
    }
  }
  return {nullptr, "已退出登录"};
}

Reply updateMe(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"nickname", "avatar"});
  auto nickname = body.text("nickname", kNicknameRule);
  if (nickname && nickname->empty()) badRequest("昵称不能为空");
  auto avatar = body.text("avatar", kAvatarRule);
  if (avatar) checkAvatar(*avatar);
  ctx.db.execute(
      "UPDATE users SET nickname = COALESCE(?, nickname), avatar = COALESCE(?, avatar), updated_at = ? WHERE id = ?",
      nickname, avatar, isoNow(), ctx.userId());
  return {userJson(ctx.db, ctx.userId()), "个人信息已更新"};
}

Reply changePassword(RequestContext& ctx) {
  auto body = JsonBody::parse(ctx.req, {"oldPassword", "newPassword"});
  auto oldPassword = body.text("oldPassword", {"当前密码", 0, 100000, false});
  if (!oldPassword || oldPassword->empty()) badRequest("请输入当前密码");
  std::string newPassword = checkedNewPassword(body, "newPassword", "新密码");
  std::string currentHash;
  {
    auto row = ctx.db.query("SELECT password_hash FROM users WHERE id = ?", ctx.userId());
    if (!row.step()) notFound("用户不存在");
    currentHash = row.text(0);
  }
  // A wrong current password is a refusal, not an expired session: 400 keeps the client signed in.
  if (!passwordMatches(currentHash, *oldPassword)) badRequest("当前密码不正确");
  std::string hash = crypto::hashPassword(newPassword);
  Transaction transaction(ctx.db);
  ctx.db.execute("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?", hash, isoNow(), ctx.userId());
  // Other devices must sign in again with the new password; this session continues.
  ctx.db.execute("DELETE FROM sessions WHERE user_id = ? AND id <> ?", ctx.userId(), ctx.identity.sessionId);
  transaction.commit();
  return {nullptr, "密码已更新"};
}

}  // namespace

bool LoginThrottle::blocked(const std::string& key, std::int64_t nowMs) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(key);
  if (it == failures_.end()) return false;
  prune(it->second, nowMs);
  if (it->second.empty()) {
    failures_.erase(it);
    return false;
  }
  return it->second.size() >= limit_;
}

void LoginThrottle::recordFailure(const std::string& key, std::int64_t nowMs) {
  std::lock_guard lock(mutex_);
  auto& times = failures_[key];
  prune(times, nowMs);
  times.push_back(nowMs);
}

void LoginThrottle::clear(const std::string& key) {
  std::lock_guard lock(mutex_);
  failures_.erase(key);
}

void LoginThrottle::prune(std::deque<std::int64_t>& times, std::int64_t nowMs) const {
  while (!times.empty() && times.front() <= nowMs - window_.count()) times.pop_front();
}

std::optional<Identity> authenticateAccessToken(Connection& db, std::string_view token) {
  if (token.empty() || token.size() > 512) return std::nullopt;
  auto row = db.query("SELECT user_id, session_id FROM access_tokens WHERE token_hash = ? AND expires_ms > ?",
                      crypto::tokenHash(token), nowMs());
  if (!row.step()) return std::nullopt;
  return Identity{row.integer(0), row.integer(1)};
}

json userJson(Connection& db, std::int64_t userId) {
  auto row =
      db.query("SELECT id, account, email, nickname, avatar, created_at, updated_at FROM users WHERE id = ?", userId);
  if (!row.step()) notFound("用户不存在");
  return {{"id", idText(row.integer(0))}, {"account", row.text(1)}, {"email", row.text(2)},
          {"nickname", row.text(3)},      {"avatar", row.text(4)},  {"createdAt", row.text(5)},
          {"updatedAt", row.text(6)}};
}

void registerAccountRoutes(Api& api, AccountSettings settings) {
  auto accounts = std::make_shared<LoginThrottle>(kAccountFailureLimit, kThrottleWindow);
  auto addresses = std::make_shared<LoginThrottle>(kAddressFailureLimit, kThrottleWindow);
  api.post("/auth/register", registerUser, Access::open);
  api.post(
      "/auth/login", [=](RequestContext& ctx) { return login(ctx, settings, *accounts, *addresses); }, Access::open);
  api.post(
      "/auth/refresh", [=](RequestContext& ctx) { return refresh(ctx, settings); }, Access::open);
  api.post("/auth/logout", logout, Access::open);
  api.get("/auth/me", [](RequestContext& ctx) { return Reply{userJson(ctx.db, ctx.userId())}; });
  api.put("/auth/me", updateMe);
  api.post("/auth/change-password", changePassword);
}

}  // namespace tarnwell
