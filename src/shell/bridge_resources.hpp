// Numbered handles for host objects a page holds (an Update between check and install).
// Handles belong to the window that received them; numbers are never reused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tarnwell::shell {

class Resource {
 public:
  virtual ~Resource() = default;
  // Called when the page releases the handle; work still holding the object sees it.
  virtual void released() {}
};

class ResourceTable {
 public:
  std::uint32_t add(std::string window, std::shared_ptr<Resource> resource) {
    const std::uint32_t rid = next_rid_++;
    entries_.emplace(Key{std::move(window), rid}, std::move(resource));
    return rid;
  }

  // The object behind a handle of that window, or null when unknown, released or of another type.
  template <typename T>
  std::shared_ptr<T> get(const std::string& window, std::uint32_t rid) const {
    const auto it = entries_.find(Key{window, rid});
    return it == entries_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

  bool close(const std::string& window, std::uint32_t rid) {
    const auto it = entries_.find(Key{window, rid});
    if (it == entries_.end()) return false;
    it->second->released();
    entries_.erase(it);
    return true;
  }

  void close_window(std::string_view window) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->first.first == window) {
        it->second->released();
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

 private:
  using Key = std::pair<std::string, std::uint32_t>;
  std::uint32_t next_rid_ = 1;
  std::map<Key, std::shared_ptr<Resource>> entries_;
};

}  // namespace tarnwell::shell
