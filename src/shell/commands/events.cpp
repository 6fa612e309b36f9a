/*
 * Turns page requests into operations on the bridge's listener table and into event emission. Each
 * command validates the event name, and targets are parsed through event_target_from_json. listen
 * returns the id the listener table assigned, which unlisten later needs as eventId, together with
 * the same calling label and event name, to remove that entry.
 */
#include "shell/commands/events.hpp"

namespace tarnwell::shell {
namespace {

std::string event_name(const Invocation& invocation) {
  std::string name = string_argument(invocation, "event");
  if (!is_valid_name(name)) throw CommandError("event names use only letters, digits, -, /, : and _");
  return name;
}

// The argument as the page sent it; null when absent.
Json optional_argument(const Invocation& invocation, const char* name) {
  const auto it = invocation.args.find(name);
  return it == invocation.args.end() ? Json(nullptr) : *it;
}

}  // namespace

EventTarget event_target_from_json(const Json& target) {
  // Null and a bare string are shortcuts: null targets every window, and "main" targets the window
  // labelled main.
  if (target.is_null()) return EventTarget::any();
  if (target.is_string()) return EventTarget::window(target.get<std::string>());
  if (!target.is_object() || !target.contains("kind") || !target["kind"].is_string()) {
    throw CommandError("event target must be {kind, label}");
  }
  const std::string kind = target["kind"].get<std::string>();
  if (kind == "Any") return EventTarget::any();
  // All four label-bearing kinds map to the same window target; the kind only decides that a label
  // is required.
  if (kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow") {
    if (!target.contains("label") || !target["label"].is_string()) throw CommandError("event target needs a label");
    return EventTarget::window(target["label"].get<std::string>());
  }
  throw CommandError("unsupported event target kind " + kind);
}

void register_event_commands(Bridge& bridge) {
  bridge.add_command("plugin:event|listen", [&bridge](const Invocation& invocation) {
    // The listener is stored under the calling window's label together with the page's handler id,
    // and the returned id is what unlisten later expects as eventId.
    const std::uint64_t id = bridge.listeners().add(invocation.label, event_name(invocation),
                                                    event_target_from_json(optional_argument(invocation, "target")),
                                                    id_argument(invocation, "handler"));
    return Json(id);
  });
  bridge.add_command("plugin:event|unlisten", [&bridge](const Invocation& invocation) {
    bridge.listeners().remove(invocation.label, event_name(invocation), id_argument(invocation, "eventId"));
    return Json(nullptr);
  });
  bridge.add_command("plugin:event|emit", [&bridge](const Invocation& invocation) {
    bridge.emit(EventTarget::any(), event_name(invocation), optional_argument(invocation, "payload"));
    return Json(nullptr);
  });
  bridge.add_command("plugin:event|emit_to", [&bridge](const Invocation& invocation) {
    // Unlike listen, emit_to needs its target: an absent one would mean every window.
    if (!invocation.args.contains("target")) throw CommandError("missing or invalid argument target");
    const EventTarget target = event_target_from_json(invocation.args.at("target"));
    bridge.emit(target, event_name(invocation), optional_argument(invocation, "payload"));
    return Json(nullptr);
  });
}

}  // namespace tarnwell::shell
