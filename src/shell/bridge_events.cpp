/*
 * Stores page event listeners in registration order and selects which of them an emitted event
 * reaches.
 */
#include "shell/bridge_events.hpp"

#include <algorithm>

namespace tarnwell::shell {

std::uint64_t EventListeners::add(std::string window, std::string event, EventTarget target, std::uint64_t handler) {
  // Ids start at 1 and only grow, so no id is handed out twice.
  const std::uint64_t id = next_id_++;
  listeners_.push_back({id, std::move(window), std::move(event), std::move(target), handler});
  return id;
}

bool EventListeners::remove(std::string_view window, std::string_view event, std::uint64_t id) {
  // id, window and event must all match, so a window cannot remove another window's listener even
  // if it knows the id.
  return std::erase_if(listeners_, [&](const EventListener& l) {
           return l.id == id && l.window == window && l.event == event;
         }) > 0;
}

void EventListeners::remove_window(std::string_view window) {
  std::erase_if(listeners_, [&](const EventListener& l) { return l.window == window; });
}

std::vector<EventListener> EventListeners::matching(const EventTarget& to, std::string_view event) const {
  std::vector<EventListener> found;
  for (const EventListener& l : listeners_) {
    if (l.event != event) continue;
    // Unlabelled events reach every listener of that name. Sent to "a", an event reaches listeners
    // targeting "a" by label in any window, and Any listeners in window "a"; an Any listener in
    // "b" is skipped.
    const bool reaches = !to.label || (l.target.label ? *l.target.label == *to.label : l.window == *to.label);
    if (reaches) found.push_back(l);
  }
  return found;
}

}  // namespace tarnwell::shell
