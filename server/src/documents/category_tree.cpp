/*
 * Builds an in-memory tree from category rows. The constructor indexes rows by id and groups
 * children under their parents in row order, and every upward walk through parent_of is capped by
 * the row count. level, height and is_within feed the depth and loop checks, while node_json and
 * to_json nest the rows recursively.
 */
#include "documents/category_tree.hpp"

#include <algorithm>

namespace tarnwell::documents {

CategoryTree::CategoryTree(std::vector<CategoryRow> rows) : rows_(std::move(rows)) {
  for (std::size_t i = 0; i < rows_.size(); ++i) index_.emplace(rows_[i].id, i);
  for (const auto& r : rows_) {
    auto parent = parent_of(r.id);
    if (parent) {
      children_[*parent].push_back(r.id);
    } else {
      roots_.push_back(r.id);
    }
  }
}

std::optional<std::int64_t> CategoryTree::parent_of(std::int64_t id) const {
  const auto& parent = row(id).parent_id;
  // A parent id that is not among the rows counts as none, so such a row becomes a root.
  return parent && contains(*parent) ? parent : std::nullopt;
}

int CategoryTree::level(std::int64_t id) const {
  int level = 1;
  // Bounded by the row count, so even a corrupt cycle cannot loop forever.
  for (auto parent = parent_of(id); parent && level <= static_cast<int>(rows_.size()); parent = parent_of(*parent)) {
    ++level;
  }
  return level;
}

int CategoryTree::height(std::int64_t id) const {
  int deepest = 0;
  for (const auto& r : rows_) {
    // Scans every row. For a node at level 2 with a grandchild at level 4, height is 4-2+1=3; a
    // leaf gives 1.
    if (is_within(r.id, id)) deepest = std::max(deepest, level(r.id) - level(id) + 1);
  }
  return deepest;
}

bool CategoryTree::is_within(std::int64_t node, std::int64_t root) const {
  std::optional<std::int64_t> current = node;
  for (std::size_t steps = 0; current && steps <= rows_.size(); ++steps, current = parent_of(*current)) {
    if (*current == root) return true;
  }
  return false;
}

std::string CategoryTree::path_label(std::int64_t id) const {
  std::vector<const std::string*> names;
  std::optional<std::int64_t> current = id;
  for (std::size_t steps = 0; current && steps <= rows_.size(); ++steps, current = parent_of(*current)) {
    // Collects names from the node up to its root, then joins them in reverse, giving "A / B / C"
    // for C under B under A.
    names.push_back(&row(*current).name);
  }
  std::string label;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!label.empty()) label += kPathSeparator;
    label += **it;
  }
  return label;
}

bool CategoryTree::fits_under(std::optional<std::int64_t> parent, int subtree_height) const {
  // The top level counts as level 0, so a subtree of height 5 fits there and under no parent.
  int parent_level = parent ? level(*parent) : 0;
  return parent_level + subtree_height <= kMaxCategoryLevels;
}

nlohmann::json CategoryTree::node_json(std::int64_t id) const {
  auto parent = parent_of(id);
  nlohmann::json children = nlohmann::json::array();
  if (auto found = children_.find(id); found != children_.end()) {
    for (std::int64_t child : found->second) children.push_back(node_json(child));
  }
  // Ids are sent as strings; an id not in the tree throws from index_.at.
  return {{"id", std::to_string(id)},
          {"name", row(id).name},
          {"parent_id", parent ? nlohmann::json(std::to_string(*parent)) : nlohmann::json(nullptr)},
          {"level", level(id)},
          {"path_label", path_label(id)},
          {"children", std::move(children)}};
}

nlohmann::json CategoryTree::to_json() const {
  nlohmann::json tree = nlohmann::json::array();
  for (std::int64_t root : roots_) tree.push_back(node_json(root));
  return tree;
}

}  // namespace tarnwell::documents
