// Event commands: listen, unlisten, emit (to every listener) and emit_to (to one label).
#pragma once

#include "shell/bridge.hpp"

namespace tarnwell::shell {

// {"kind": "Any"} or {"kind": "AnyLabel" | "Window" | "Webview" | "WebviewWindow", "label": L};
// a bare text is a label. Missing or null means "Any".
EventTarget event_target_from_json(const Json& target);

void register_event_commands(Bridge& bridge);

}  // namespace tarnwell::shell
