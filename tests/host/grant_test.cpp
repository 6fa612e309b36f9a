// Which window may run which bridge command.
#include <gtest/gtest.h>

#include "shell/grant.hpp"

namespace tarnwell::shell {
namespace {

TEST(Grant, BothWindowsHoldExactlyTheGrantedCommands) {
  const std::vector<std::string> granted = {
      "plugin:app|version",
      "plugin:process|restart",
      "plugin:process|exit",
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:updater|download",
      "plugin:updater|install",
      "plugin:resources|close",
      "plugin:autostart|is_enabled",
      "plugin:autostart|enable",
      "plugin:autostart|disable",
      "plugin:window|get_all_windows",
      "plugin:webview|create_webview_window",
      "plugin:window|create",
      "plugin:window|set_size",
      "plugin:window|set_position",
      "plugin:window|show",
      "plugin:window|hide",
      "plugin:window|current_monitor",
      "plugin:window|primary_monitor",
      "plugin:event|emit_to",
      "plugin:event|emit",
      "plugin:event|listen",
      "plugin:event|unlisten",
  };
  const std::vector<std::string> refused = {
      "plugin:window|set_always_on_top",
      "plugin:window|set_focus",
      "plugin:window|close",
      "plugin:window|destroy",
      "plugin:window|set_decorations",
      "plugin:shell|open",
      "plugin:fs|read_file",
      "plugin:updater|check ",
      "PLUGIN:APP|VERSION",
      "",
  };
  const Grant grant = default_grant();
  for (const std::string window : {"main", "task-reminder-popup"}) {
    for (const auto& command : granted) EXPECT_TRUE(grant.allows(window, command)) << window << " " << command;
    for (const auto& command : refused) EXPECT_FALSE(grant.allows(window, command)) << window << " " << command;
  }
}

TEST(Grant, OtherWindowsHoldNothing) {
  const Grant grant = default_grant();
  for (const std::string window : {"", "Main", "task-reminder-popup-2", "automation"}) {
    EXPECT_FALSE(grant.allows(window, "plugin:app|version")) << window;
    EXPECT_FALSE(grant.allows(window, "plugin:window|show")) << window;
  }
}

}  // namespace
}  // namespace tarnwell::shell
