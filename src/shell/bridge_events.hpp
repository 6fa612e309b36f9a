// Event listeners registered by pages, and which of them an emitted event reaches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::shell {

// Where an event is addressed, or which events a listener wants: a window label, or any.
struct EventTarget {
  std::optional<std::string> label;  // none: "Any"

  static EventTarget any() { return {}; }
  static EventTarget window(std::string label) { return {std::move(label)}; }
};

struct EventListener {
  std::uint64_t id = 0;
  std::string window;  // the window whose page listens
  std::string event;
  EventTarget target;
  std::uint64_t handler = 0;  // the page callback to call
};

// Delivery rule: an event emitted to any target reaches every listener of its name; an
// event addressed to label L reaches the listeners that asked for L by label, and the
// listeners with target "Any" that live in the window L.
class EventListeners {
 public:
  std::uint64_t add(std::string window, std::string event, EventTarget target, std::uint64_t handler);
  // Only the window that registered a listener can remove it.
  bool remove(std::string_view window, std::string_view event, std::uint64_t id);
  void remove_window(std::string_view window);
  std::vector<EventListener> matching(const EventTarget& to, std::string_view event) const;

 private:
  std::uint64_t next_id_ = 1;
  std::vector<EventListener> listeners_;
};

}  // namespace tarnwell::shell
