#include "search/search.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/body.hpp"

namespace tarnwell {

namespace {

constexpr int kDefaultLimit = 5;
constexpr int kMaxLimit = 20;
constexpr std::size_t kMaxQueryLength = 100;
// The trigram index needs three characters; shorter text is matched with LIKE.
constexpr std::size_t kTrigramLength = 3;

// One kind of hit. `visible` selects the rows the user may see (binding the user id
// `user_binds` times); `match_id` is the column whose value is the index's rowid.
struct SearchKind {
  std::string_view key;
  std::string_view visible;
  int user_binds;
  std::string_view match_id;
  std::string_view index;
  std::vector<std::string_view> like_columns;
  json (*to_json)(const Statement&);
};

json project_hit(const Statement& row) {
  return {{"type", "project"},
          {"id", id_text(row.integer("id"))},
          {"name", row.text("name")},
          {"description", row.text("description")},
          {"status", row.text("status")}};
}

json task_hit(const Statement& row) {
  auto project_id = row.optional_integer("project_id");
  return {{"type", "task"},
          {"id", id_text(row.integer("id"))},
          {"title", row.text("title")},
          {"project_id", project_id ? json(id_text(*project_id)) : json(nullptr)},
          {"project_name", nullable(row.optional_text("project_name"))},
          {"assignee_name", nullable(row.optional_text("assignee_name"))},
          {"creator_name", row.text("creator_name")}};
}

json member_hit(const Statement& row) {
  return {{"type", "member"},
          {"project_id", id_text(row.integer("project_id"))},
          {"user_id", row.text("public_id")},
          {"display_name", row.text("display_name")},
          {"project_name", row.text("project_name")},
          {"role", row.text("role")},
          {"email", row.text("email")},
          {"account", row.text("account")}};
}

const std::vector<SearchKind>& search_kinds() {
  static const std::vector<SearchKind> kinds = {
      {"projects",
       "SELECT p.id, p.name, p.description, p.status FROM projects p"
       " JOIN project_members mine ON mine.project_id = p.id AND mine.user_id = ? WHERE 1",
       1,
       "p.id",
       "search_projects",
       {"p.name", "p.description"},
       project_hit},
      {"tasks",
       "SELECT t.id, t.title, t.project_id, p.name AS project_name, au.nickname AS assignee_name,"
       " cu.nickname AS creator_name FROM tasks t"
       " LEFT JOIN projects p ON p.id = t.project_id"
       " JOIN users cu ON cu.id = t.creator_id"
       " LEFT JOIN users au ON au.id = t.assignee_id"
       " WHERE ((t.project_id IS NULL AND t.creator_id = ?) OR"
       " t.project_id IN (SELECT project_id FROM project_members WHERE user_id = ?))",
       2,
       "t.id",
       "search_tasks",
       {"t.title", "t.description"},
       task_hit},
      {"members",
       "SELECT m.project_id, u.public_id, m.role, u.nickname AS display_name, u.email, u.account,"
       " p.name AS project_name FROM project_members m"
       " JOIN project_members mine ON mine.project_id = m.project_id AND mine.user_id = ?"
       " JOIN projects p ON p.id = m.project_id"
       " JOIN users u ON u.id = m.user_id WHERE 1",
       1,
       "u.id",
       "search_users",
       {"u.nickname", "u.account", "u.email"},
       member_hit},
  };
  return kinds;
}

// The text as a LIKE pattern matching it anywhere, its wildcards taken literally.
std::string like_pattern(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

// The text as one FTS5 phrase: no query syntax of its own.
std::string fts_phrase(std::string_view text) {
  std::string phrase = "\"";
  for (char c : text) {
    if (c == '"') phrase += '"';
    phrase += c;
  }
  return phrase + "\"";
}

json search_kind(Connection& db, const SearchKind& kind, const std::string& text, std::int64_t user_id, int limit) {
  const bool indexed = utf8_length(text) >= kTrigramLength;
  std::string sql(kind.visible);
  if (indexed) {
    sql += " AND " + std::string(kind.match_id) + " IN (SELECT rowid FROM " + std::string(kind.index) + " WHERE " +
           std::string(kind.index) + " MATCH ?)";
  } else {
    sql += " AND (";
    for (std::size_t i = 0; i < kind.like_columns.size(); ++i) {
      sql += (i ? " OR " : "") + std::string(kind.like_columns[i]) + " LIKE ? ESCAPE '\\'";
    }
    sql += ")";
  }
  // No ordering: hits stream out as the plan finds them, so a common word stops at the limit
  // instead of sorting every visible match.
  sql += " LIMIT ?";

  Statement statement = db.prepare(sql);
  int index = 1;
  for (int i = 0; i < kind.user_binds; ++i) statement.bind(index++, user_id);
  if (indexed) {
    statement.bind(index++, fts_phrase(text));
  } else {
    const std::string pattern = like_pattern(text);
    for (std::size_t i = 0; i < kind.like_columns.size(); ++i) statement.bind(index++, pattern);
  }
  statement.bind(index, std::int64_t{limit});
  json hits = json::array();
  while (statement.step()) hits.push_back(kind.to_json(statement));
  return hits;
}

int limit_from(const RequestContext& ctx) {
  auto text = ctx.query("limit");
  if (!text || text->empty()) return kDefaultLimit;
  if (text->size() > 3 || !std::ranges::all_of(*text, [](char c) { return c >= '0' && c <= '9'; })) {
    bad_request("limit 必须是 1 到 20 之间的整数");
  }
  return std::clamp(std::stoi(*text), 1, kMaxLimit);
}

std::string trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

Reply search(RequestContext& ctx) {
  const std::string text = trimmed(ctx.query("q").value_or(""));
  const int limit = limit_from(ctx);
  if (utf8_length(text) > kMaxQueryLength) bad_request("搜索关键词不能超过 100 个字");
  json data = {{"keyword", text}, {"documents", json::array()}, {"notes", json::array()}};
  std::size_t total = 0;
  for (const SearchKind& kind : search_kinds()) {
    json hits = text.empty() ? json::array() : search_kind(ctx.db(), kind, text, ctx.user_id(), limit);
    total += hits.size();
    data[std::string(kind.key)] = std::move(hits);
  }
  data["total"] = total;
  return {std::move(data)};
}

}  // namespace

void register_search_routes(Api& api) { api.get("/search", search); }

}  // namespace tarnwell
