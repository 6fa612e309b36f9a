/*
 * Serves the signed-in user's notes: listing, creating, editing, deleting and reordering. Each
 * query is filtered by owner_id, so a note of another user behaves as if it did not exist. Notes
 * fall into two groups by their pinned flag, each ordered by order_index counting from 1. Creating
 * a note shifts its group down so the new note comes first, and reordering writes explicit indexes
 * inside one transaction. Content is stored exactly as sent but is measured after line-end
 * normalisation and trimming.
 */
#include "notes/notes_routes.hpp"

#include <set>
#include <string>

#include "core/body.hpp"
#include "core/list_answer.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

constexpr std::size_t kMaxNoteLength = 12000;
// Raw text bound before normalising: blanks around the text do not count, but are not endless.
constexpr std::size_t kMaxRawNoteLength = 4 * kMaxNoteLength;
constexpr std::size_t kMaxReorderedNotes = 10000;
const std::string kNoteNotFound = "便签不存在";
constexpr std::string_view kSelectNote = "SELECT id, content, pinned, order_index, updated_at FROM notes";

// The id goes out as text, and the stored integer flag becomes a JSON boolean.
json note_json(const Statement& row) {
  return {{"id", id_text(row.integer("id"))},
          {"content", row.text("content")},
          {"pinned", row.integer("pinned") != 0},
          {"order_index", row.integer("order_index")},
          {"updated_at", row.text("updated_at")}};
}

json load_note(Connection& db, std::int64_t note_id) {
  auto row = db.query(std::string(kSelectNote) + " WHERE id = ?", note_id);
  if (!row.step()) not_found(kNoteNotFound);
  return note_json(row);
}

// CR LF and lone CR count as one line end.
std::string normalized_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Example: "a\r\nb\rc" becomes "a\nb\nc", and a CR at the very end becomes one LF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // The bounds check lets a CR in the last position become a line end without reading past the
    // text.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

// The text is kept as typed; the limits apply to it with line ends normalised and blanks trimmed.
std::string checked_content(const JsonBody& body) {
  auto content = body.text("content", {"便签内容", 0, kMaxRawNoteLength, false});
  // Absent content counts as length 0, so it gets the same refusal as blank text. "  hi  "
  // measures 2, yet all six characters are stored.
  std::size_t length = content ? utf8_length(trimmed(normalized_line_ends(*content))) : 0;
  if (length == 0) bad_request("请输入便签内容");
  if (length > kMaxNoteLength) bad_request("便签内容不能超过 12000 个字符");
  return *content;
}

std::int64_t owned_note_id(RequestContext& ctx) {
  std::int64_t note_id = parse_id(ctx.param("id"), kNoteNotFound);
  auto row = ctx.db().query("SELECT 1 FROM notes WHERE id = ? AND owner_id = ?", note_id, ctx.user_id());
  if (!row.step()) not_found(kNoteNotFound);
  return note_id;
}

RawReply list_notes(RequestContext& ctx) {
  // Pinned notes come first. Ties in order_index fall back to the latest update and then the
  // highest id, so the order is always total.
  auto rows = ctx.db().query(
      std::string(kSelectNote) + " WHERE owner_id = ? ORDER BY pinned DESC, order_index, updated_at DESC, id DESC",
      ctx.user_id());
  return list_answer(ctx, std::move(rows), json_rows(note_json));
}

// A new note comes first in its group.
Reply create_note(RequestContext& ctx) {
  auto body = ctx.json_body({"content", "pinned"});
  std::string content = checked_content(body);
  bool pinned = body.flag("pinned", "置顶状态").value_or(false);
  std::string now = iso_now();
  Transaction transaction(ctx.db());
  // The whole group shifts by one before the insert at index 1, keeping its order: indexes 1, 2, 3
  // become 2, 3, 4 and the new note takes 1. The transaction keeps the shift and the insert
  // together.
  ctx.db().execute("UPDATE notes SET order_index = order_index + 1 WHERE owner_id = ? AND pinned = ?", ctx.user_id(),
                   pinned);
  ctx.db().execute(
      "INSERT INTO notes (owner_id, content, pinned, order_index, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)",
      ctx.user_id(), content, pinned, now, now);
  // The new id is read on the same connection before commit, so no other insert can come in
  // between.
  std::int64_t note_id = ctx.db().last_insert_id();
  transaction.commit();
  return {load_note(ctx.db(), note_id), "便签已保存", 201};
}

// A pinned change moves the note to the other group, where it keeps its order_index.
Reply update_note(RequestContext& ctx) {
  auto body = ctx.json_body({"content", "pinned"});
  std::optional<std::string> content;
  // Once the key is present, a null or blank value is refused rather than read as no change.
  if (body.has("content")) content = checked_content(body);
  auto pinned = body.flag("pinned", "置顶状态");
  // Body checks come before the ownership check, so a malformed body gets 400 even for an unknown
  // note.
  if (!content && !pinned) bad_request("请提供便签内容或置顶状态");
  std::int64_t note_id = owned_note_id(ctx);
  // COALESCE keeps the stored value of a field that was not sent. updated_at changes even when
  // only the pinned flag does.
  ctx.db().execute(
      "UPDATE notes SET content = COALESCE(?, content), pinned = COALESCE(?, pinned), updated_at = ?"
      " WHERE id = ? AND owner_id = ?",
      content, pinned, iso_now(), note_id, ctx.user_id());
  return {load_note(ctx.db(), note_id), "便签已更新"};
}

Reply delete_note(RequestContext& ctx) {
  std::int64_t note_id = parse_id(ctx.param("id"), kNoteNotFound);
  // The owner filter in the delete makes another user's note look the same as a missing one: zero
  // changed rows gives 404.
  if (ctx.db().execute("DELETE FROM notes WHERE id = ? AND owner_id = ?", note_id, ctx.user_id()) == 0) {
    not_found(kNoteNotFound);
  }
  return {nullptr, "便签已删除"};
}

struct NoteOrder {
  std::int64_t id;
  std::int64_t order;
};

std::vector<NoteOrder> checked_orders(const json& list) {
  if (list.empty()) bad_request("排序列表不能为空");
  if (list.size() > kMaxReorderedNotes) bad_request("排序列表过长");
  std::vector<NoteOrder> orders;
  std::set<std::int64_t> seen;
  for (const json& item : list) {
    if (!item.is_object() || !item.contains("id") || !item.contains("order")) bad_request("排序项格式不正确");
    const json& id = item["id"];
    // An id may come as text or as a non-negative JSON integer; anything else becomes empty text,
    // which parse_id rejects. Example: 7 becomes "7", while -7 or 7.5 becomes "".
    std::string id_text = id.is_string() ? id.get<std::string>() : id.is_number_unsigned() ? id.dump() : "";
    std::int64_t note_id = parse_id(id_text, kNoteNotFound);
    const json& order = item["order"];
    // Orders must be integers of 1 or more. Two notes given the same order are not refused.
    if (!order.is_number_integer() || order.get<std::int64_t>() < 1) bad_request("排序序号必须是正整数");
    // The set refuses a note listed twice, which would otherwise be updated twice with different
    // orders.
    if (!seen.insert(note_id).second) bad_request("排序列表中有重复的便签");
    orders.push_back({note_id, order.get<std::int64_t>()});
  }
  return orders;
}

// All or nothing: one note that is not the user's refuses the whole order.
Reply reorder_notes(RequestContext& ctx) {
  auto body = ctx.json_body({"notes"});
  std::vector<NoteOrder> orders = checked_orders(*body.array("notes", "排序列表"));
  Transaction transaction(ctx.db());
  for (const NoteOrder& item : orders) {
    // Zero changed rows means the note is missing or belongs to someone else. The throw leaves
    // before commit, so none of the earlier updates are committed.
    if (ctx.db().execute("UPDATE notes SET order_index = ? WHERE id = ? AND owner_id = ?", item.order, item.id,
                         ctx.user_id()) == 0) {
      not_found(kNoteNotFound);
    }
  }
  transaction.commit();
  return {nullptr, "排序已更新"};
}

}  // namespace

void register_note_routes(Api& api) {
  // The ":id" segment of the patterns is read back through ctx.param("id") in the handlers.
  api.raw_get("/notes", list_notes, Access::signed_in);
  api.post("/notes", create_note);
  api.post("/notes/reorder", reorder_notes);
  api.put("/notes/:id", update_note);
  api.del("/notes/:id", delete_note);
}

}  // namespace tarnwell
