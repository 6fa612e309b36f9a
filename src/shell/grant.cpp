#include "shell/grant.hpp"

namespace tarnwell::shell {

bool Grant::allows(std::string_view label, std::string_view command) const {
  return windows.contains(label) && commands.contains(command);
}

Grant default_grant() {
  return Grant{
      .windows = {"main", "task-reminder-popup"},
      .commands =
          {
              // Default query and event sets, as far as this host implements them.
              "plugin:app|version",
              "plugin:event|listen",
              "plugin:event|unlisten",
              "plugin:event|emit",
              "plugin:event|emit_to",
              "plugin:resources|close",
              "plugin:window|get_all_windows",
              "plugin:window|current_monitor",
              "plugin:window|primary_monitor",
              "plugin:webview|get_all_webviews",
              // Windows: create, show, hide, size and place; never focus, close or pin on top.
              "plugin:window|create",
              "plugin:window|show",
              "plugin:window|hide",
              "plugin:window|set_size",
              "plugin:window|set_position",
              "plugin:webview|create_webview_window",
              // Start with the system.
              "plugin:autostart|enable",
              "plugin:autostart|disable",
              "plugin:autostart|is_enabled",
              // Process control.
              "plugin:process|exit",
              "plugin:process|restart",
              // Self-update.
              "plugin:updater|check",
              "plugin:updater|download",
              "plugin:updater|install",
              "plugin:updater|download_and_install",
          },
  };
}

}  // namespace tarnwell::shell
