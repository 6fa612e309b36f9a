/*
 * Serves the password vault's entries under /password-vault: list, create, update and delete. Each
 * handler first gets the caller's unlocked vault key from the shared UnlockedVaults through the
 * vault token header. Entry fields are validated, serialized as one JSON object and sealed with
 * vault::seal_entry, bound to the row id and owner, so the database holds only ids, times and
 * sealed text. Every query filters or sets owner_id, so rows of other owners are never read or
 * changed.
 */
#include <cstdio>
#include <string>

#include "core/body.hpp"
#include "core/json_text.hpp"
#include "core/list_answer.hpp"
#include "core/timefmt.hpp"
#include "vault/vault_routes.hpp"

namespace tarnwell {

namespace {

using vault::UnlockedVaults;
using vault::VaultKey;

const std::string kEntryNotFound = "条目不存在";
const TextRule kSiteRule{"网站或应用名称", 1, 200};
const TextRule kUrlRule{"网站地址", 0, 2000};
const TextRule kAccountRule{"登录账号", 1, 200};
const TextRule kNoteRule{"备注", 0, 10000};
constexpr std::size_t kMaxPasswordLength = 1000;

// The five members, sealed together as one JSON text; only the time of the change stays in clear.
json checked_values(const JsonBody& body) {
  std::string site_name = body.required_text("siteName", kSiteRule);
  std::string account_name = body.required_text("accountName", kAccountRule);
  // Kept exactly as typed, blanks included.
  auto password = body.text("password", {"密码", 0, kMaxPasswordLength, false});
  // A password of only blanks is refused even though it is stored untrimmed; a missing one gets
  // the same answer.
  if (!password || trimmed(*password).empty()) bad_request("请输入密码");
  // websiteUrl and note default to empty text, so the sealed object always has all five members.
  return {{"siteName", site_name},
          {"websiteUrl", body.text("websiteUrl", kUrlRule).value_or("")},
          {"accountName", account_name},
          {"password", *password},
          {"note", body.text("note", kNoteRule).value_or("")}};
}

json entry_json(std::int64_t id, json values, const std::string& updated_at) {
  // id and updatedAt are added only to the reply; the sealed text never contains them.
  values["id"] = id_text(id);
  values["updatedAt"] = updated_at;
  return values;
}

JsonBody parse_values(RequestContext& ctx) {
  return ctx.json_body({"siteName", "websiteUrl", "accountName", "password", "note"});
}

// The key of the caller's unlocked vault; a missing, expired or foreign token is refused with
// a code of its own, so the client does not take it for an expired sign-in.
VaultKey require_key(RequestContext& ctx, UnlockedVaults& unlocked) {
  std::string token = ctx.header(kVaultTokenHeader).value_or("");
  auto key = token.empty() ? std::nullopt : unlocked.key_for(token, ctx.user_id());
  if (!key) throw ApiError(401, "密码库访问已失效，请重新验证二级密码", kVaultAccessLostCode);
  return *key;
}

RawReply list_entries(RequestContext& ctx, UnlockedVaults& unlocked) {
  VaultKey key = require_key(ctx, unlocked);
  // Newest change first; id breaks ties between rows changed in the same instant.
  auto rows = ctx.db().query(
      "SELECT id, sealed, updated_at FROM vault_entries WHERE owner_id = ? ORDER BY updated_at DESC, id DESC",
      ctx.user_id());
  // The callback runs once per row, so it captures its own copy of the key and the user id.
  return list_answer(ctx, std::move(rows), [key, user_id = ctx.user_id()](const Statement& row, std::string& out) {
    std::int64_t id = row.integer("id");
    auto plain = vault::open_entry(key, row.text("sealed"), id_text(id), user_id);
    // Parsing with exceptions off returns a discarded value on bad JSON, which is not an object.
    // So text that opens but does not hold an object is also left out.
    json values = plain ? json::parse(*plain, nullptr, false) : json();
    if (!values.is_object()) {
      // Altered or moved from another row: never shown as if it were this entry.
      std::fprintf(stderr, "vault entry %lld of user %lld does not open under its own id and owner; left out\n",
                   static_cast<long long>(id), static_cast<long long>(user_id));
      return;
    }
    append_json(out, entry_json(id, std::move(values), row.text("updated_at")));
  });
}

Reply create_entry(RequestContext& ctx, UnlockedVaults& unlocked) {
  VaultKey key = require_key(ctx, unlocked);
  // Validation comes before the transaction, so a bad body writes nothing.
  json values = checked_values(parse_values(ctx));
  std::string now = iso_now();
  // The id is bound into the seal, so the row exists before its sealed text is written.
  Transaction transaction(ctx.db());
  // The row is inserted with an empty sealed text only to obtain its id; the update below fills it
  // before the commit.
  ctx.db().execute("INSERT INTO vault_entries (owner_id, sealed, created_at, updated_at) VALUES (?, '', ?, ?)",
                   ctx.user_id(), now, now);
  std::int64_t id = ctx.db().last_insert_id();
  ctx.db().execute("UPDATE vault_entries SET sealed = ? WHERE id = ?",
                   vault::seal_entry(key, values.dump(), id_text(id), ctx.user_id()), id);
  transaction.commit();
  return {entry_json(id, std::move(values), now), "条目已创建", 201};
}

Reply update_entry(RequestContext& ctx, UnlockedVaults& unlocked) {
  VaultKey key = require_key(ctx, unlocked);
  std::int64_t id = parse_id(ctx.param("id"), kEntryNotFound);
  json values = checked_values(parse_values(ctx));
  std::string now = iso_now();
  // The owner filter makes another user's id look like a missing one: zero rows changed, then a
  // not-found answer.
  if (ctx.db().execute("UPDATE vault_entries SET sealed = ?, updated_at = ? WHERE id = ? AND owner_id = ?",
                       vault::seal_entry(key, values.dump(), id_text(id), ctx.user_id()), now, id,
                       ctx.user_id()) == 0) {
    not_found(kEntryNotFound);
  }
  return {entry_json(id, std::move(values), now), "条目已更新"};
}

Reply delete_entry(RequestContext& ctx, UnlockedVaults& unlocked) {
  // The key is not used; the call only refuses a deletion without a live vault token.
  require_key(ctx, unlocked);
  std::int64_t id = parse_id(ctx.param("id"), kEntryNotFound);
  if (ctx.db().execute("DELETE FROM vault_entries WHERE id = ? AND owner_id = ?", id, ctx.user_id()) == 0) {
    not_found(kEntryNotFound);
  }
  return {nullptr, "条目已删除"};
}

}  // namespace

void register_vault_entry_routes(Api& api, std::shared_ptr<UnlockedVaults> unlocked) {
  api.raw_get(
      "/password-vault", [unlocked](RequestContext& ctx) { return list_entries(ctx, *unlocked); }, Access::signed_in);
  api.post("/password-vault", [unlocked](RequestContext& ctx) { return create_entry(ctx, *unlocked); });
  api.put("/password-vault/:id", [unlocked](RequestContext& ctx) { return update_entry(ctx, *unlocked); });
  api.del("/password-vault/:id", [unlocked](RequestContext& ctx) { return delete_entry(ctx, *unlocked); });
}

}  // namespace tarnwell
