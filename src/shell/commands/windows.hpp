// Window and web-view commands: create (with created/error events), show, hide, size,
// place, list, and the monitors.
#pragma once

#include "shell/bridge.hpp"

namespace tarnwell::shell {

// Events addressed to a new window's label once its creation succeeded or failed.
inline constexpr char kWindowCreatedEvent[] = "tarnwell://created";
inline constexpr char kWindowErrorEvent[] = "tarnwell://error";

// The window options a page passes: {label, url, title, width, height, minWidth, minHeight,
// x, y, visible, focus, resizable, minimizable, maximizable, closable, decorations,
// transparent, alwaysOnTop, skipTaskbar, shadow, preventOverflow}.
WindowOptions window_options_from_json(const Json& options);

void register_window_commands(Bridge& bridge);

}  // namespace tarnwell::shell
