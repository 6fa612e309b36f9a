// What the document, category, storage and transfer routes share.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/http.hpp"
#include "documents/byte_range.hpp"
#include "documents/storage_store.hpp"

namespace tarnwell::documents {

inline const std::string kDocumentNotFound = "文档不存在";
inline const std::string kCategoryNotFound = "分类不存在";

// The space a category tree or document belongs to: the user's own, or a project's.
struct Space {
  std::optional<std::int64_t> project_id;
};

// A document's bytes ready to be streamed: headers, the range to send and a reader.
struct DocumentContent {
  int status = 200;
  std::string content_type;
  std::string content_disposition;
  std::uint64_t size = 0;
  ByteRange range;
  std::unique_ptr<ObjectReader> reader;
};

void register_storage_routes(Api& api, std::shared_ptr<const StorageStore> store);
void register_category_routes(Api& api);

// The space named by an optional "projectId", checked against the caller's role (editor to change it).
Space space_of(Connection& db, std::int64_t user_id, const std::optional<std::string>& project_id, bool to_change);
// A category of the space, or 404.
void require_category_in(Connection& db, std::int64_t user_id, std::int64_t category_id, const Space& space);

Reply create_document(RequestContext& ctx, const StorageStore& store, UploadedFile& file);
// Throws ApiError for unknown or hidden documents and for unsatisfiable ranges.
DocumentContent open_document_content(RequestContext& ctx, const StorageStore& store);

}  // namespace tarnwell::documents
