#include "platform/gtk/footprint.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tarnwell::platform::gtk {
namespace {

// The web process counts as under pressure from a third of this limit, strictly from half;
// the interface needs well under 300 MB, so these bound a leak, not normal use.
constexpr guint kWebProcessLimitMb = 1024;
constexpr guint kNetworkProcessLimitMb = 256;

WebKitMemoryPressureSettings* new_settings(guint limit_mb) {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, limit_mb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.33);
  webkit_memory_pressure_settings_set_strict_threshold(settings, 0.5);
  return settings;
}

bool software_rendering_requested() {
  const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
  return value && *value && std::string_view(value) != "0" && std::string_view(value) != "false";
}

bool has_render_node() {
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace

bool rendering_is_accelerated() { return has_render_node() && !software_rendering_requested(); }

void limit_network_process_memory() {
  WebKitMemoryPressureSettings* settings = new_settings(kNetworkProcessLimitMb);
  webkit_website_data_manager_set_memory_pressure_settings(settings);
  webkit_memory_pressure_settings_free(settings);
}

WebKitMemoryPressureSettings* new_web_process_memory_settings() { return new_settings(kWebProcessLimitMb); }

WebKitSettings* new_view_settings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, rendering_is_accelerated()
                                                                 ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // A single-page interface never goes back to a previous document.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  return settings;
}

}  // namespace tarnwell::platform::gtk
