// A space's category tree built from parent links: levels, path labels, depth limits and the nested answer.
#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnwell::documents {

inline constexpr int kMaxCategoryLevels = 5;
inline constexpr std::string_view kPathSeparator = " / ";

struct CategoryRow {
  std::int64_t id = 0;
  std::optional<std::int64_t> parent_id;
  std::string name;
};

class CategoryTree {
 public:
  // Rows in the order siblings are shown; a row whose parent is missing counts as top level.
  explicit CategoryTree(std::vector<CategoryRow> rows);

  bool contains(std::int64_t id) const { return index_.contains(id); }
  int level(std::int64_t id) const;   // 1 at the top
  int height(std::int64_t id) const;  // levels from the node down to its deepest descendant, 1 for a leaf
  bool is_within(std::int64_t node, std::int64_t root) const;  // node is root or below it
  std::string path_label(std::int64_t id) const;

  // Whether a subtree of the given height may hang under parent (none: the top level).
  bool fits_under(std::optional<std::int64_t> parent, int subtree_height) const;

  // The nested tree as the interface reads it, and one node with its sub-categories.
  nlohmann::json to_json() const;
  nlohmann::json node_json(std::int64_t id) const;

 private:
  const CategoryRow& row(std::int64_t id) const { return rows_[index_.at(id)]; }
  std::optional<std::int64_t> parent_of(std::int64_t id) const;

  std::vector<CategoryRow> rows_;
  std::unordered_map<std::int64_t, std::size_t> index_;
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> children_;
  std::vector<std::int64_t> roots_;
};

}  // namespace tarnwell::documents
