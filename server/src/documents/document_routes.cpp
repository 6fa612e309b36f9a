// GET /documents, PUT/DELETE /documents/:id, and the business side of uploads and content.
#include "documents/document_routes.hpp"

#include <cstdio>

#include "core/list_answer.hpp"
#include "core/timefmt.hpp"
#include "documents/content_headers.hpp"
#include "documents/documents.hpp"
#include "documents/file_names.hpp"
#include "documents/object_keys.hpp"

namespace tarnwell::documents {

namespace {

// TextRule holds a label, a minimum and a maximum length in characters. The title needs 1 to 200;
// the description may be empty and up to 2000. Both JSON updates and multipart uploads use these
// rules.
const TextRule kTitleRule{"文档标题", 1, 200};
const TextRule kDescriptionRule{"文档说明", 0, 2000};
// Sent with status 502 whenever a backend throws StorageError while storing or opening bytes; the
// detail goes only to stderr.
const std::string kStorageUnavailable = "存储服务暂不可用，请稍后重试";
// Caps the backend removals one delete request performs; older queued rows wait for later sweeps.
constexpr int kGarbageBatch = 100;

// Every document the caller may see, with what the list shows; the caller's id binds three times.
constexpr const char* kVisibleDocuments =
    "SELECT d.id, d.title, d.description, d.file_name, d.file_type, d.file_extension, d.file_size, d.project_id, "
    "d.category_id, d.uploader_id, d.storage_provider, d.storage_bucket, d.storage_region, d.storage_endpoint, "
    "d.storage_path, d.storage_domain, d.updated_at, u.nickname AS owner_name, p.name AS project_name, "
    "c.name AS category_name, "
    "(d.uploader_id = ? OR m.role IN ('owner', 'admin')) AS can_manage "
    "FROM documents d JOIN users u ON u.id = d.uploader_id "
    "LEFT JOIN projects p ON p.id = d.project_id "
    "LEFT JOIN document_categories c ON c.id = d.category_id "
    "LEFT JOIN project_members m ON m.project_id = d.project_id AND m.user_id = ? "
    "WHERE ((d.project_id IS NULL AND d.uploader_id = ?) OR (d.project_id IS NOT NULL AND m.user_id IS NOT NULL))";

// Maps one kVisibleDocuments row to the API shape. A null project_id marks a personal document
// ("personal", empty project fields); otherwise "project". Null category and joined names become
// empty strings, so every field is always present.
json document_json(const Statement& row) {
  auto project_id = row.optional_integer("project_id");
  auto category_id = row.optional_integer("category_id");
  return {{"id", id_text(row.integer("id"))},
          {"title", row.text("title")},
          {"description", row.text("description")},
          {"file_name", row.text("file_name")},
          {"file_type", row.text("file_type")},
          {"file_extension", row.text("file_extension")},
          {"file_size", row.integer("file_size")},
          {"source_type", project_id ? "project" : "personal"},
          {"project_id", project_id ? id_text(*project_id) : ""},
          {"project_name", row.optional_text("project_name").value_or("")},
          {"owner_name", row.text("owner_name")},
          {"category_id", category_id ? id_text(*category_id) : ""},
          {"category_name", row.optional_text("category_name").value_or("")},
          {"can_manage", row.integer("can_manage") != 0},
          {"storage_provider", row.text("storage_provider")},
          {"storage_bucket", row.text("storage_bucket")},
          {"storage_region", row.text("storage_region")},
          {"storage_path", row.text("storage_path")},
          {"storage_domain", row.text("storage_domain")},
          {"updated_at", row.text("updated_at")}};
}

// Applies the same visibility filter as the list, so a document the caller may not see answers
// exactly like a missing id. The returned statement already stands on the row.
Statement visible_document(RequestContext& ctx, std::int64_t id) {
  std::int64_t me = ctx.user_id();
  auto row = ctx.db().query(std::string(kVisibleDocuments) + " AND d.id = ?", me, me, me, id);
  if (!row.step()) not_found(kDocumentNotFound);
  return row;
}

json document_by_id(RequestContext& ctx, std::int64_t id) { return document_json(visible_document(ctx, id)); }

// An id that does not parse answers as not found, like an unknown one.
std::int64_t document_id_from_path(RequestContext& ctx) { return parse_id(ctx.param("id"), kDocumentNotFound); }

// A "projectId" query narrows the list to that project after space_of checks the caller's role for
// reading (to_change is false). Without it, every personal and project document the caller may see
// is listed. Newest ids come first.
RawReply list(RequestContext& ctx) {
  std::int64_t me = ctx.user_id();
  Space space = space_of(ctx.db(), me, ctx.query("projectId"), false);
  auto rows = space.project_id
                  ? ctx.db().query(std::string(kVisibleDocuments) + " AND d.project_id = ? ORDER BY d.id DESC", me, me,
                                   me, *space.project_id)
                  : ctx.db().query(std::string(kVisibleDocuments) + " ORDER BY d.id DESC", me, me, me);
  return list_answer(ctx, std::move(rows), json_rows(document_json));
}

// The query sets can_manage for the uploader or a project owner or admin. For a personal document
// there is no membership row, so only the uploader qualifies.
void require_manage(const Statement& row) {
  if (row.integer("can_manage") == 0) forbidden("只有上传者或项目管理员可以修改该文档");
}

// The body is validated before the transaction opens. The visibility check, the rights check, the
// category check and the write then all run inside it, so they see one state. The answer is read
// back before commit.
Reply update(RequestContext& ctx) {
  JsonBody body = ctx.json_body({"title", "description", "categoryId"});
  std::string title = body.required_text("title", kTitleRule);
  std::string description = body.text("description", kDescriptionRule).value_or("");
  auto category = body.identifier("categoryId", "文档分类");
  Transaction tx(ctx.db());
  std::int64_t id = document_id_from_path(ctx);
  auto row = visible_document(ctx, id);
  require_manage(row);
  std::optional<std::int64_t> category_id;
  // An absent or empty categoryId leaves category_id empty, which writes NULL and clears any
  // category.
  if (category.value && !category.value->empty()) {
    category_id = parse_id(*category.value, kCategoryNotFound);
    // The category is checked in the document's own space with the uploader's id rather than the
    // caller's, so an admin editing a member's document is held to the same categories.
    require_category_in(ctx.db(), row.integer("uploader_id"), *category_id, {row.optional_integer("project_id")});
  }
  ctx.db().execute("UPDATE documents SET title = ?, description = ?, category_id = ?, updated_at = ? WHERE id = ?",
                   title, description, category_id, iso_now(), id);
  json updated = document_by_id(ctx, id);
  tx.commit();
  return Reply{updated, "文档已更新"};
}

// Removes stored objects whose records are gone; what fails stays queued for the next sweep.
void sweep_garbage(Connection& db, const StorageStore& store) {
  // The whole batch is collected first, so the query is finished before its rows are deleted.
  struct Garbage {
    std::int64_t id;
    ObjectPlace place;
  };
  std::vector<Garbage> batch;
  auto rows = db.query(
      "SELECT id, uploader_id, storage_provider, storage_bucket, storage_region, storage_endpoint, storage_path "
      "FROM storage_garbage ORDER BY id LIMIT ?",
      kGarbageBatch);
  while (rows.step()) {
    batch.push_back({rows.integer("id"),
                     {rows.integer("uploader_id"), rows.text("storage_provider"), rows.text("storage_bucket"),
                      rows.text("storage_region"), rows.text("storage_endpoint"), rows.text("storage_path")}});
  }
  for (const auto& garbage : batch) {
    try {
      // The backend is chosen from the row's own storage place, so the object is removed where it
      // was stored, not where new uploads go. Only after a successful removal is the row deleted;
      // deleting it first would lose track of an object whose removal failed.
      store.backend(db, garbage.place)->remove(garbage.place.path);
      db.execute("DELETE FROM storage_garbage WHERE id = ?", garbage.id);
    } catch (const StorageError& error) {
      std::fprintf(stderr, "stored object not removed yet: %s\n", error.what());
    }
  }
}

// The delete commits in its own scope before the sweep, so the queued row is committed and backend
// calls run outside the transaction. The sweep takes the oldest queued rows, which need not
// include this document's object. A failed removal does not change the reply.
Reply remove(RequestContext& ctx, const StorageStore& store) {
  {
    Transaction tx(ctx.db());
    std::int64_t id = document_id_from_path(ctx);
    require_manage(visible_document(ctx, id));
    // The trigger queues the stored object; it is removed once the record is gone for good.
    ctx.db().execute("DELETE FROM documents WHERE id = ?", id);
    tx.commit();
  }
  sweep_garbage(ctx.db(), store);
  return Reply{nullptr, "文档已删除"};
}

// Multipart fields are plain text: an absent field reads as empty and is trimmed. Length counts
// UTF-8 characters, so a two-character Chinese title is 6 bytes but length 2.
std::string checked_text(const UploadedFile& file, const std::string& name, const TextRule& rule) {
  std::string value = trimmed(file.field(name).value_or(""));
  std::size_t length = utf8_length(value);
  if (length < rule.min) bad_request("请输入" + rule.label);
  if (length > rule.max) bad_request(rule.label + "不能超过 " + std::to_string(rule.max) + " 个字符");
  return value;
}

// The checked values of one upload, passed to record_document as a single argument.
struct NewDocument {
  Space space;
  std::optional<std::int64_t> category_id;
  std::string title;
  std::string description;
  std::string file_name;
  std::string media_type;
  std::string extension;
};

// The insert and the read-back share one transaction, and created_at and updated_at share one
// timestamp. The answer has status 201.
Reply record_document(RequestContext& ctx, const UploadTarget& target, const NewDocument& doc, std::uint64_t size) {
  Transaction tx(ctx.db());
  std::string now = iso_now();
  ctx.db().execute(
      "INSERT INTO documents (uploader_id, project_id, category_id, title, description, file_name, file_type, "
      "file_extension, file_size, storage_provider, storage_bucket, storage_region, storage_endpoint, storage_path, "
      "storage_domain, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.user_id(), doc.space.project_id, doc.category_id, doc.title, doc.description, doc.file_name, doc.media_type,
      doc.extension, static_cast<std::int64_t>(size), target.place.provider, target.place.bucket, target.place.region,
      target.place.endpoint, target.place.path, target.domain, now, now);
  json created = document_by_id(ctx, ctx.db().last_insert_id());
  tx.commit();
  return Reply{created, "文档上传成功", 201};
}

// Owns the temporary upload path. Its destructor removes whatever is still there and ignores
// errors: nothing after a local move, the temporary file after a bucket copy, and either on an
// exception.
struct TakenFile {
  std::filesystem::path path;
  ~TakenFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

// Every answer carries nosniff, the sandboxing policy and no-store; a 206 adds Content-Range. A
// zero-length range sends headers only. A reader that yields a descriptor is sent from the file at
// offset first. Otherwise the callback shifts its offsets by first: for bytes=100-199, first is
// 100 and callback offset 10 reads object byte 110.
RawReply content_reply(DocumentContent content) {
  RawReply reply;
  reply.status = content.status;
  reply.content_type = content.content_type;
  reply.headers = {{"Content-Disposition", content.content_disposition},
                   {"X-Content-Type-Options", "nosniff"},
                   {"Content-Security-Policy", std::string(kContentSecurityPolicy)},
                   {"Accept-Ranges", "bytes"},
                   {"Cache-Control", "private, no-store"}};
  if (content.status == 206) reply.headers.emplace_back("Content-Range", content_range(content.range, content.size));
  if (content.range.length == 0) return reply;
  std::uint64_t first = content.range.first;
  reply.source_size = content.range.length;
  if (FileDescriptor file = content.reader->take_file()) {
    reply.file = std::make_shared<FileDescriptor>(std::move(file));
    reply.file_offset = first;
    return reply;
  }
  // The reader moves into a shared_ptr so the copyable callback can own it after content is gone.
  std::shared_ptr<ObjectReader> reader = std::move(content.reader);
  reply.source = [reader, first](std::uint64_t offset, char* out, std::size_t size) {
    return reader->read(first + offset, {out, size});
  };
  return reply;
}

}  // namespace

// The text fields, the space (to_change true, so editing rights are needed) and the category are
// all checked before storage is touched, so rejected input never stores bytes. The bytes are
// stored next and the record written last. If recording throws, the stored object is removed and
// the error rethrown.
Reply create_document(RequestContext& ctx, const StorageStore& store, UploadedFile& file) {
  std::string title = checked_text(file, "title", kTitleRule);
  std::string description = checked_text(file, "description", kDescriptionRule);
  std::int64_t me = ctx.user_id();
  Space space = space_of(ctx.db(), me, file.field("projectId"), true);
  std::optional<std::int64_t> category_id;
  if (auto category = file.field("categoryId"); category && !category->empty()) {
    category_id = parse_id(*category, kCategoryNotFound);
    require_category_in(ctx.db(), me, *category_id, space);
  }

  // The name is only display metadata. The extension comes from the cleaned name, so "Report.PDF"
  // gives "pdf".
  std::string file_name = display_file_name(file.file_name());
  std::string extension = file_extension(file_name);
  std::string media_type = media_type_essence(file.media_type());
  std::uint64_t size = file.size();
  // Storage moves (local) or copies (bucket) the file; whatever is left afterwards is removed here.
  TakenFile taken(file.take());
  // The target follows the caller's current storage settings. The object key is generated here and
  // never taken from the client.
  UploadTarget target = store.upload_target(ctx.db(), me);
  target.place.path = new_object_key(target.path_prefix, extension, std::chrono::system_clock::now());
  try {
    store.backend(ctx.db(), target.place)->put(target.place.path, taken.path, media_type);
  } catch (const StorageError& error) {
    std::fprintf(stderr, "upload not stored: %s\n", error.what());
    throw ApiError(502, kStorageUnavailable);
  }

  try {
    return record_document(ctx, target, {space, category_id, title, description, file_name, media_type, extension},
                           size);
  } catch (...) {
    // The record was not written: the stored bytes would belong to nothing.
    store.backend(ctx.db(), target.place)->remove(target.place.path);
    throw;
  }
}

DocumentContent open_document_content(RequestContext& ctx, const StorageStore& store) {
  auto row = visible_document(ctx, document_id_from_path(ctx));
  DocumentContent content;
  auto size = static_cast<std::uint64_t>(row.integer("file_size"));
  // Only the exact value "true" asks for download; anything else shows inline, unless
  // content_headers forces an attachment for active types.
  bool download = ctx.query("download").value_or("") == "true";
  ContentHeaders headers = content_headers(row.text("file_type"), row.text("file_name"), download);
  content.content_type = headers.content_type;
  content.content_disposition = headers.content_disposition;
  content.size = size;
  // The range is checked against the stored size, and a 416 is sent before storage is contacted.
  RangeRequest range = parse_range(ctx.header("Range").value_or(""), size);
  if (range.kind == RangeKind::unsatisfiable) throw ApiError(416, "请求的范围超出文件大小");
  content.status = range.kind == RangeKind::partial ? 206 : 200;
  content.range = range.range;
  ObjectPlace place{row.integer("uploader_id"), row.text("storage_provider"), row.text("storage_bucket"),
                    row.text("storage_region"), row.text("storage_endpoint"), row.text("storage_path")};
  try {
    // The stored size is passed on, so the bucket reader never asks for bytes past it.
    content.reader = store.backend(ctx.db(), place)->open(place.path, size);
  } catch (const StorageError& error) {
    std::fprintf(stderr, "stored object unreadable: %s\n", error.what());
    throw ApiError(502, kStorageUnavailable);
  }
  return content;
}

}  // namespace tarnwell::documents

namespace tarnwell {

// One StorageStore is shared by every handler through captured shared_ptr copies, so it lives as
// long as any route does. Uploads are capped at the configured upload_limit.
void register_document_routes(Api& api) {
  auto store = std::make_shared<const documents::StorageStore>(api.config(), api.secrets());
  documents::register_storage_routes(api, store);
  documents::register_category_routes(api);
  api.raw_get("/documents", documents::list, Access::signed_in);
  api.upload(
      "/documents/upload",
      [store](RequestContext& ctx, UploadedFile& file) { return documents::create_document(ctx, *store, file); },
      api.config().upload_limit);
  api.raw_get(
      "/documents/:id/content",
      [store](RequestContext& ctx) { return documents::content_reply(documents::open_document_content(ctx, *store)); },
      Access::signed_in);
  api.put("/documents/:id", documents::update);
  api.del("/documents/:id", [store](RequestContext& ctx) { return documents::remove(ctx, *store); });
}

}  // namespace tarnwell
