/*
 * Registers the page-facing event commands. listen and unlisten add and remove entries in the
 * bridge's listener table, and emit and emit_to send a payload through the bridge. Every command
 * validates the event name first. Targets are converted by event_target_from_json, where null
 * means any window.
 */
#include "shell/services/events.hpp"

#include <algorithm>

namespace tarnwell::shell {
namespace {

std::string event_name(const Invocation& invocation) {
  std::string name = string_argument(invocation, "event");
  // An empty name is refused; "app:ready" passes, while "a b" fails on its space.
  const bool valid = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
  if (!valid) throw CommandError("event names use only letters, digits, -, /, : and _");
  return name;
}

Json payload_of(const Invocation& invocation) {
  const auto it = invocation.args.find("payload");
  // A missing payload becomes JSON null, so emitting without one still succeeds.
  return it == invocation.args.end() ? Json(nullptr) : *it;
}

}  // namespace

EventTarget event_target_from_json(const Json& target) {
  if (target.is_null()) return EventTarget::any();
  // A bare string is taken as a window label.
  if (target.is_string()) return EventTarget::window(target.get<std::string>());
  if (!target.is_object() || !target.contains("kind") || !target["kind"].is_string()) {
    throw CommandError("event target must be {kind, label}");
  }
  const std::string kind = target["kind"].get<std::string>();
  if (kind == "Any") return EventTarget::any();
  // All four kinds map to the same window target by label, so windows and web views are not told
  // apart here.
  if (kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow") {
    if (!target.contains("label") || !target["label"].is_string()) throw CommandError("event target needs a label");
    return EventTarget::window(target["label"].get<std::string>());
  }
  throw CommandError("unsupported event target kind " + kind);
}

void register_event_commands(Bridge& bridge) {
  bridge.add_command("plugin:event|listen", [&bridge](const Invocation& invocation) {
    const auto target = invocation.args.find("target");
    // The target argument is optional for listen; when it is absent, the listener takes events
    // aimed at any window.
    const std::uint64_t id = bridge.listeners().add(
        invocation.label, event_name(invocation),
        event_target_from_json(target == invocation.args.end() ? Json(nullptr) : *target),
        id_argument(invocation, "handler"));
    // The id is returned to the page, which passes it back as eventId to unlisten.
    return Json(id);
  });
  bridge.add_command("plugin:event|unlisten", [&bridge](const Invocation& invocation) {
    bridge.listeners().remove(invocation.label, event_name(invocation), id_argument(invocation, "eventId"));
    return Json(nullptr);
  });
  bridge.add_command("plugin:event|emit", [&bridge](const Invocation& invocation) {
    bridge.emit(EventTarget::any(), event_name(invocation), payload_of(invocation));
    return Json(nullptr);
  });
  bridge.add_command("plugin:event|emit_to", [&bridge](const Invocation& invocation) {
    const auto target_json = invocation.args.find("target");
    // Unlike listen, emit_to needs a target argument, although an explicit null still reaches any
    // window.
    if (target_json == invocation.args.end()) throw CommandError("missing or invalid argument target");
    const EventTarget target = event_target_from_json(*target_json);
    bridge.emit(target, event_name(invocation), payload_of(invocation));
    return Json(nullptr);
  });
}

}  // namespace tarnwell::shell
