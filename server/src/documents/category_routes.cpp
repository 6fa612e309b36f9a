// GET/POST /documents/categories and PUT/DELETE /documents/categories/:id.
#include <vector>

#include "core/access.hpp"
#include "core/timefmt.hpp"
#include "documents/category_tree.hpp"
#include "documents/document_routes.hpp"

namespace tarnwell::documents {

namespace {

const TextRule kNameRule{"分类名称", 1, 120};
const std::string kTooDeep = "分类最多 5 级";

// Loads every category of the project, or the user's personal ones when the space has no project,
// in id order.
CategoryTree tree_of(Connection& db, std::int64_t user_id, const Space& space) {
  std::vector<CategoryRow> rows;
  auto query =
      space.project_id
          ? db.query("SELECT id, parent_id, name FROM document_categories WHERE project_id = ? ORDER BY id",
                     *space.project_id)
          : db.query("SELECT id, parent_id, name FROM document_categories WHERE owner_id = ? ORDER BY id", user_id);
  while (query.step()) rows.push_back({query.integer("id"), query.optional_integer("parent_id"), query.text("name")});
  return CategoryTree(std::move(rows));
}

// The category of the path with its space; 404 when the caller cannot see it.
std::pair<std::int64_t, Space> category_of_path(RequestContext& ctx) {
  std::int64_t id = parse_id(ctx.param("id"), kCategoryNotFound);
  auto row = ctx.db().query("SELECT owner_id, project_id FROM document_categories WHERE id = ?", id);
  if (!row.step()) not_found(kCategoryNotFound);
  Space space{row.optional_integer("project_id")};
  // A personal category of another user gives the same 404 as a missing one, while a project
  // category instead requires the editor role.
  if (!space.project_id && row.optional_integer("owner_id") != ctx.user_id()) not_found(kCategoryNotFound);
  if (space.project_id) space_of(ctx.db(), ctx.user_id(), id_text(*space.project_id), true);
  return {id, space};
}

std::optional<std::int64_t> parent_of(const JsonBody& body, const CategoryTree& tree) {
  auto parent = body.identifier("parentId", "父级分类");
  // An absent or empty parentId means the top level. A parent outside this space's tree is
  // reported as not found.
  if (!parent.value || parent.value->empty()) return std::nullopt;
  std::int64_t id = parse_id(*parent.value, "父级分类不存在");
  if (!tree.contains(id)) not_found("父级分类不存在");
  return id;
}

Reply list(RequestContext& ctx) {
  Space space = space_of(ctx.db(), ctx.user_id(), ctx.query("projectId"), false);
  return Reply{tree_of(ctx.db(), ctx.user_id(), space).to_json()};
}

Reply create(RequestContext& ctx) {
  JsonBody body = ctx.json_body({"name", "parentId", "projectId"});
  std::string name = body.required_text("name", kNameRule);
  auto project = body.identifier("projectId", "项目");
  // The space check, depth check and write all run in one transaction, which is committed only
  // after the answer node is built.
  Transaction tx(ctx.db());
  Space space = space_of(ctx.db(), ctx.user_id(), project.value, true);
  CategoryTree tree = tree_of(ctx.db(), ctx.user_id(), space);
  auto parent = parent_of(body, tree);
  // A new category is a leaf of height 1. Under a level-4 parent, 4+1=5 is allowed; under a
  // level-5 parent it is refused.
  if (!tree.fits_under(parent, 1)) bad_request(kTooDeep);
  std::string now = iso_now();
  ctx.db().execute(
      "INSERT INTO document_categories (owner_id, project_id, parent_id, name, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?)",
      space.project_id ? std::optional<std::int64_t>() : ctx.user_id(), space.project_id, parent, name, now, now);
  std::int64_t id = ctx.db().last_insert_id();
  // The tree is rebuilt after the insert so the answer has the node's level and path label.
  json node = tree_of(ctx.db(), ctx.user_id(), space).node_json(id);
  tx.commit();
  return Reply{node, "分类已创建", 201};
}

Reply update(RequestContext& ctx) {
  JsonBody body = ctx.json_body({"name", "parentId"});
  std::string name = body.required_text("name", kNameRule);
  Transaction tx(ctx.db());
  auto [id, space] = category_of_path(ctx);
  CategoryTree tree = tree_of(ctx.db(), ctx.user_id(), space);
  // With parentId absent, the update sets parent_id to NULL, moving the category to the top level.
  auto parent = parent_of(body, tree);
  // Refuses a move under the category itself or one of its descendants, which would close a loop
  // of parent links.
  if (parent && tree.is_within(*parent, id)) bad_request("不能把分类移动到它自己或它的下级分类下");
  // The whole subtree moves, so its height counts: a subtree of height 3 under a level-3 parent
  // would reach 6 and is refused.
  if (!tree.fits_under(parent, tree.height(id))) bad_request(kTooDeep);
  ctx.db().execute("UPDATE document_categories SET name = ?, parent_id = ?, updated_at = ? WHERE id = ?", name, parent,
                   iso_now(), id);
  json node = tree_of(ctx.db(), ctx.user_id(), space).node_json(id);
  tx.commit();
  return Reply{node, "分类已更新"};
}

// Documents of the category stay, uncategorised; a category with sub-categories is refused.
Reply remove(RequestContext& ctx) {
  Transaction tx(ctx.db());
  auto [id, space] = category_of_path(ctx);
  if (ctx.db().query("SELECT 1 FROM document_categories WHERE parent_id = ?", id).step()) {
    bad_request("该分类下还有子分类，请先删除或移走子分类");
  }
  ctx.db().execute("DELETE FROM document_categories WHERE id = ?", id);
  tx.commit();
  return Reply{nullptr, "分类已删除"};
}

}  // namespace

Space space_of(Connection& db, std::int64_t user_id, const std::optional<std::string>& project_id, bool to_change) {
  // An absent or empty project id selects the caller's personal space. Otherwise membership is
  // required: at least editor to change, viewer to read.
  if (!project_id || project_id->empty()) return {};
  std::int64_t id = parse_id(*project_id, kProjectNotFound);
  require_project_role(db, id, user_id, to_change ? Role::editor : Role::viewer,
                       "只有项目成员（编辑及以上）可以执行此操作");
  return {id};
}

void require_category_in(Connection& db, std::int64_t user_id, std::int64_t category_id, const Space& space) {
  auto row = db.query("SELECT owner_id, project_id FROM document_categories WHERE id = ?", category_id);
  if (!row.step()) not_found(kCategoryNotFound);
  // Matches by project when the space has one and by owner otherwise. A category from another
  // space gives the same 404 as a missing id.
  bool same = space.project_id ? row.optional_integer("project_id") == space.project_id
                               : row.optional_integer("owner_id") == user_id;
  if (!same) not_found(kCategoryNotFound);
}

void register_category_routes(Api& api) {
  api.get("/documents/categories", list);
  api.post("/documents/categories", create);
  api.put("/documents/categories/:id", update);
  api.del("/documents/categories/:id", remove);
}

}  // namespace tarnwell::documents
