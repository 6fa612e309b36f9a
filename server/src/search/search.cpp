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
// The index holds pairs of characters; a single character is matched with LIKE.
constexpr std::size_t kIndexedLength = 2;
constexpr std::size_t kNoteTitleLength = 22;
constexpr std::size_t kNotePreviewLength = 60;

// One kind of hit: the records of `table` (aliased, its key `id`) joined by `joins` and limited to
// those the user may see by `visible`. In the SQL, ?1 is the user's id; the index `index` has the
// record's key as its rowid and `like_columns` are matched when the query is too short for it.
struct SearchKind {
  std::string_view key;
  std::string_view columns;
  std::string_view table;
  std::string_view id;
  std::string_view joins;
  std::string_view visible;
  std::string_view index;
  std::vector<std::string_view> like_columns;
  json (*to_json)(const Statement&);
};

// The first `length` characters of UTF-8 text, and "..." when that cut something off.
std::string shortened(std::string_view text, std::size_t length) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && count++ == length) {
      return std::string(text.substr(0, at)) + "...";
    }
  }
  return std::string(text);
}

// A note is titled by its first line that is not blank.
std::string note_title(std::string_view content) {
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    const std::string line = trimmed(content.substr(0, end));
    if (!line.empty()) return shortened(line, kNoteTitleLength);
    if (end == std::string_view::npos) break;
    content.remove_prefix(end + 1);
  }
  return "未命名便签";
}

// The note's text on one line.
std::string note_preview(std::string_view content) {
  std::string line;
  for (char c : trimmed(content)) {
    const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (!blank) {
      line += c;
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  return shortened(line, kNotePreviewLength);
}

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

json document_hit(const Statement& row) {
  auto project_id = row.optional_integer("project_id");
  return {{"type", "document"},
          {"id", id_text(row.integer("id"))},
          {"title", row.text("title")},
          {"file_name", row.text("file_name")},
          {"project_id", project_id ? json(id_text(*project_id)) : json(nullptr)},
          {"project_name", nullable(row.optional_text("project_name"))},
          {"owner_name", nullable(row.optional_text("owner_name"))}};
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

json note_hit(const Statement& row) {
  const std::string content = row.text("content");
  return {{"type", "note"},
          {"id", id_text(row.integer("id"))},
          {"title", note_title(content)},
          {"preview", note_preview(content)},
          {"pinned", row.integer("pinned") != 0}};
}

// In the order of the answer's lists.
const std::vector<SearchKind>& search_kinds() {
  static const std::vector<SearchKind> kinds = {
      {"projects",
       "p.id, p.name, p.description, p.status",
       "projects p",
       "p.id",
       " JOIN project_members mine ON mine.project_id = p.id AND mine.user_id = ?1",
       "1",
       "search_projects",
       {"p.name", "p.description"},
       project_hit},
      {"tasks",
       "t.id, t.title, t.project_id, p.name AS project_name, au.nickname AS assignee_name,"
       " cu.nickname AS creator_name",
       "tasks t",
       "t.id",
       " LEFT JOIN projects p ON p.id = t.project_id"
       " JOIN users cu ON cu.id = t.creator_id"
       " LEFT JOIN users au ON au.id = t.assignee_id",
       "(t.project_id IS NULL AND t.creator_id = ?1) OR"
       " t.project_id IN (SELECT project_id FROM project_members WHERE user_id = ?1)",
       "search_tasks",
       {"t.title", "t.description"},
       task_hit},
      {"documents",
       "d.id, d.title, d.file_name, d.project_id, p.name AS project_name, u.nickname AS owner_name",
       "documents d",
       "d.id",
       " LEFT JOIN projects p ON p.id = d.project_id"
       " LEFT JOIN users u ON u.id = d.uploader_id",
       "(d.project_id IS NULL AND d.uploader_id = ?1) OR"
       " d.project_id IN (SELECT project_id FROM project_members WHERE user_id = ?1)",
       "search_documents",
       {"d.title", "d.description", "d.file_name"},
       document_hit},
      {"members",
       "m.project_id, u.public_id, m.role, u.nickname AS display_name, u.email, u.account,"
       " p.name AS project_name",
       "users u",
       "u.id",
       " JOIN project_members m ON m.user_id = u.id"
       " JOIN project_members mine ON mine.project_id = m.project_id AND mine.user_id = ?1"
       " JOIN projects p ON p.id = m.project_id",
       "1",
       "search_users",
       {"u.nickname", "u.account", "u.email"},
       member_hit},
      {"notes",
       "n.id, n.content, n.pinned",
       "notes n",
       "n.id",
       "",
       "n.owner_id = ?1",
       "search_notes",
       {"n.content"},
       note_hit},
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

// ?2 is the match, ?3 the limit. No ordering: hits stream out as the index finds them, so a common
// word stops at the limit instead of collecting and sorting every match.
std::string search_sql(const SearchKind& kind, bool indexed) {
  std::string sql = "SELECT " + std::string(kind.columns);
  if (indexed) {
    // CROSS JOIN keeps the index as the outer loop: the planner would otherwise scan the records
    // and probe the index per row, which reads every row when nothing matches.
    sql += " FROM " + std::string(kind.index) + " CROSS JOIN " + std::string(kind.table) + " ON " +
           std::string(kind.id) + " = " + std::string(kind.index) + ".rowid" + std::string(kind.joins) + " WHERE " +
           std::string(kind.index) + " MATCH ?2";
  } else {
    sql += " FROM " + std::string(kind.table) + std::string(kind.joins) + " WHERE (";
    for (std::size_t i = 0; i < kind.like_columns.size(); ++i) {
      sql += (i ? " OR " : "") + std::string(kind.like_columns[i]) + " LIKE ?2 ESCAPE '\\'";
    }
    sql += ")";
  }
  return sql + " AND (" + std::string(kind.visible) + ") LIMIT ?3";
}

json search_kind(Connection& db, const SearchKind& kind, const std::string& text, std::int64_t user_id, int limit) {
  const bool indexed = utf8_length(text) >= kIndexedLength;
  Statement statement = db.prepare(search_sql(kind, indexed));
  statement.bind(1, user_id);
  statement.bind(2, indexed ? fts_phrase(text) : like_pattern(text));
  statement.bind(3, std::int64_t{limit});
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

Reply search(RequestContext& ctx) {
  const std::string text = trimmed(ctx.query("q").value_or(""));
  const int limit = limit_from(ctx);
  if (utf8_length(text) > kMaxQueryLength) bad_request("搜索关键词不能超过 100 个字");
  json data = {{"keyword", text}};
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
