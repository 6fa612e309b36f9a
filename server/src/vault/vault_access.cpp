/*
 * Serves the second-password routes that open a user's vault: status, first setup, verify and
 * change. Setup generates a vault key, stores a hash of the password and the key wrapped with that
 * password and the user id, then hands back a vault token. Verify and change go through
 * SecondPasswordCheck, which throttles failures, checks the hash and unwraps the key. Each
 * successful unlocking call registers the key with UnlockedVaults and replies with a new token.
 */
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "accounts/password_throttle.hpp"
#include "core/body.hpp"
#include "core/timefmt.hpp"
#include "vault/vault_routes.hpp"

namespace tarnwell {

namespace {

using vault::KdfCost;
using vault::UnlockedVaults;
using vault::VaultKey;

constexpr std::size_t kMinLength = 6;
constexpr std::size_t kMaxLength = 128;
constexpr std::size_t kFailureLimit = 5;

struct VaultRecord {
  std::string password_hash;
  std::string wrapped_key;
  std::string updated_at;
};

std::optional<VaultRecord> load_record(Connection& db, std::int64_t user_id) {
  auto row = db.query("SELECT password_hash, wrapped_key, updated_at FROM vault_keys WHERE user_id = ?", user_id);
  if (!row.step()) return std::nullopt;
  return VaultRecord{row.text("password_hash"), row.text("wrapped_key"), row.text("updated_at")};
}

VaultRecord require_record(Connection& db, std::int64_t user_id) {
  auto record = load_record(db, user_id);
  if (!record) bad_request("请先设置二级密码");
  return *record;
}

// Taken as sent: the client trims before sending, and the service must not change a secret.
std::string checked_password(const JsonBody& body, const std::string& key, const std::string& label) {
  // The byte bound is four times the character limit, room for 128 characters of up to four UTF-8
  // bytes each. The 6 to 128 limits then count characters, so 128 four-byte characters (512 bytes)
  // pass.
  auto value = body.text(key, {label, 0, 4 * kMaxLength, false});
  if (!value || value->empty()) bad_request("请输入" + label);
  std::size_t length = utf8_length(*value);
  if (length < kMinLength) bad_request(label + "至少需要 6 位");
  if (length > kMaxLength) bad_request(label + "不能超过 128 个字符");
  return *value;
}

// Wrong second passwords are throttled per user, like sign-ins and in the same store.
class SecondPasswordCheck {
 public:
  SecondPasswordCheck() : throttle_(kFailureLimit) {}

  // The vault key behind the stored wrapping, or a refusal (400 wrong, 429 too many tries).
  VaultKey unlock(Connection& db, std::int64_t user_id, const VaultRecord& record, const std::string& password,
                  const std::string& wrong_message) const {
    std::string subject = second_password_subject(user_id);
    // A blocked user is refused before the hash is checked, so further guesses are not tested at
    // all.
    if (throttle_.blocked(db, subject, now_ms())) throw ApiError(429, "二级密码错误次数过多，请 15 分钟后再试");
    if (!vault::verify_second_password(record.password_hash, password)) {
      // Only a wrong password records a failure; clear() below runs only after the key has
      // unwrapped.
      throttle_.record_failure(db, subject, now_ms());
      bad_request(wrong_message);
    }
    auto vault_key = vault::unwrap_vault_key(record.wrapped_key, password, user_id);
    // The hash matched but the wrapping will not open with the same password, so the stored record
    // disagrees with itself. This is logged and answered 500 rather than 400.
    if (!vault_key) {
      std::fprintf(stderr, "vault key of user %lld does not open with its verified password\n",
                   static_cast<long long>(user_id));
      throw ApiError(500, "密码库数据已损坏");
    }
    throttle_.clear(db, subject);
    return *vault_key;
  }

 private:
  SubjectThrottle throttle_;
};

Reply token_reply(const std::string& token, const std::string& message, int status = 200) {
  return {{{"token", token}}, message, status};
}

Reply vault_status(RequestContext& ctx) {
  auto record = load_record(ctx.db(), ctx.user_id());
  return {{{"hasSecondaryPassword", record.has_value()},
           {"secondaryPasswordUpdatedAt", record ? json(record->updated_at) : json(nullptr)}}};
}

Reply setup(RequestContext& ctx, UnlockedVaults& unlocked, KdfCost cost) {
  auto body = ctx.json_body({"password"});
  std::string password = checked_password(body, "password", "二级密码");
  if (load_record(ctx.db(), ctx.user_id())) throw ApiError(409, "二级密码已设置，请直接验证");
  VaultKey key = VaultKey::generate();
  std::string hash = vault::hash_second_password(password, cost);
  // The wrapping is bound to the user id as well as the password.
  std::string wrapped = vault::wrap_vault_key(key, password, ctx.user_id(), cost);
  std::string now = iso_now();
  try {
    ctx.db().execute(
        "INSERT INTO vault_keys (user_id, password_hash, wrapped_key, created_at, updated_at) VALUES (?, ?, ?, ?, ?)",
        ctx.user_id(), hash, wrapped, now, now);
  } catch (const DbError& error) {
    // The load_record check above handles the common case; this catch also answers 409 when two
    // setups pass that check at once.
    if (error.is_constraint()) throw ApiError(409, "二级密码已设置，请直接验证");
    throw;
  }
  return token_reply(unlocked.unlock(ctx.user_id(), key), "二级密码已设置", 201);
}

Reply verify(RequestContext& ctx, UnlockedVaults& unlocked, const SecondPasswordCheck& check) {
  auto body = ctx.json_body({"password"});
  // Only emptiness is checked here, not the 6 to 128 length rule, so the stored hash alone
  // decides.
  auto password = body.text("password", {"二级密码", 0, 4 * kMaxLength, false});
  if (!password || password->empty()) bad_request("请输入二级密码");
  VaultRecord record = require_record(ctx.db(), ctx.user_id());
  VaultKey key = check.unlock(ctx.db(), ctx.user_id(), record, *password, "二级密码错误");
  return token_reply(unlocked.unlock(ctx.user_id(), key), "密码库已解锁");
}

// The vault key stays; only its wrapping changes, in one statement that also detects a change
// made meanwhile. Every earlier vault token of the user stops working.
Reply change(RequestContext& ctx, UnlockedVaults& unlocked, const SecondPasswordCheck& check, KdfCost cost) {
  auto body = ctx.json_body({"oldPassword", "newPassword"});
  auto old_password = body.text("oldPassword", {"当前二级密码", 0, 4 * kMaxLength, false});
  if (!old_password || old_password->empty()) bad_request("请输入当前二级密码");
  std::string new_password = checked_password(body, "newPassword", "新二级密码");
  VaultRecord record = require_record(ctx.db(), ctx.user_id());
  VaultKey key = check.unlock(ctx.db(), ctx.user_id(), record, *old_password, "当前二级密码错误");
  std::string hash = vault::hash_second_password(new_password, cost);
  std::string wrapped = vault::wrap_vault_key(key, new_password, ctx.user_id(), cost);
  // Matching on the old wrapped_key makes the update conditional: if another change replaced it
  // after require_record, no row matches and the reply is 409.
  int changed = ctx.db().execute(
      "UPDATE vault_keys SET password_hash = ?, wrapped_key = ?, updated_at = ? WHERE user_id = ? AND wrapped_key = ?",
      hash, wrapped, iso_now(), ctx.user_id(), record.wrapped_key);
  if (changed == 0) throw ApiError(409, "二级密码刚被修改过，请重新验证");
  // Forgetting runs before the new unlock, so only the token returned here stays valid.
  unlocked.forget_user(ctx.user_id());
  return token_reply(unlocked.unlock(ctx.user_id(), key), "二级密码已更新");
}

}  // namespace

void register_vault_access_routes(Api& api, std::shared_ptr<UnlockedVaults> unlocked) {
  KdfCost cost = api.config().vault_kdf_cost;
  // One check object is shared by verify and change.
  auto check = std::make_shared<SecondPasswordCheck>();
  api.get("/password-vault/status", vault_status);
  api.post("/password-vault/secondary-password/setup",
           [unlocked, cost](RequestContext& ctx) { return setup(ctx, *unlocked, cost); });
  api.post("/password-vault/secondary-password/verify",
           [unlocked, check](RequestContext& ctx) { return verify(ctx, *unlocked, *check); });
  api.post("/password-vault/secondary-password/change",
           [unlocked, check, cost](RequestContext& ctx) { return change(ctx, *unlocked, *check, cost); });
}

}  // namespace tarnwell
