// How WebKit is tuned for this program: every asset is in memory already, one page per
// window, and GPU rendering only where a GPU really draws.
#pragma once

#include <webkit2/webkit2.h>

namespace tarnwell::platform::gtk {

// False where WebGL and compositing would be drawn by the CPU (no render node, or Mesa told
// to render in software): compositing in software costs memory and time for nothing.
bool rendering_is_accelerated();

// Memory-pressure limits of the network process; must run before the first data manager.
void limit_network_process_memory();

// The memory-pressure settings of the shared web context (a construct property).
WebKitMemoryPressureSettings* new_web_process_memory_settings();

// The settings of one web view (a new reference).
WebKitSettings* new_view_settings();

}  // namespace tarnwell::platform::gtk
