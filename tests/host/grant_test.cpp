// Which window may run which bridge command.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "fake_platform.hpp"
#include "shell/bridge.hpp"
#include "shell/commands/all_commands.hpp"
#include "shell/grant.hpp"

namespace tarnwell::shell {
namespace {

// Each window is checked against both lists, so the grant is pinned from both sides: adding a
// command to the grant or dropping one from it breaks one of the two loops.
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
  // The near misses show that matching is exact: a trailing space, upper case and the empty string
  // are all refused, as are other window commands and other plugins.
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
  // The loop variable is a std::string built from each literal, and a failing check prints the
  // window and the command through the streamed message.
  for (const std::string window : {"main", "task-reminder-popup"}) {
    for (const auto& command : granted) EXPECT_TRUE(grant.allows(window, command)) << window << " " << command;
    for (const auto& command : refused) EXPECT_FALSE(grant.allows(window, command)) << window << " " << command;
  }
}

TEST(Grant, OtherWindowsHoldNothing) {
  const Grant grant = default_grant();
  // Labels are compared exactly, so a change of case, a suffix on a granted label and the empty
  // label get nothing, even for commands that both granted windows hold.
  for (const std::string window : {"", "Main", "task-reminder-popup-2", "automation"}) {
    EXPECT_FALSE(grant.allows(window, "plugin:app|version")) << window;
    EXPECT_FALSE(grant.allows(window, "plugin:window|show")) << window;
  }
}

// Every command the host registers, as the program registers them.
std::set<std::string, std::less<>> registered_commands() {
  // Builds a bridge on the fake platform with the real grant and configuration and registers every
  // command, so command_names lists what the host exposes.
  testing::FakePlatform platform;
  Bridge bridge(platform, default_grant());
  register_all_commands(bridge, build_app_config(), ExecutableInfo{.path = "/usr/bin/tarnwell", .argv = {}});
  return bridge.command_names();
}

// Set equality catches both a granted command that has no handler and a registered command that
// was left out of the grant.
TEST(Grant, GrantsExactlyTheRegisteredCommands) { EXPECT_EQ(default_grant().commands, registered_commands()); }

TEST(Grant, CoversEveryCommandThePageBridgeCalls) {
  std::ifstream file(TARNWELL_PAGE_BRIDGE_SOURCE);
  ASSERT_TRUE(file) << TARNWELL_PAGE_BRIDGE_SOURCE;
  const std::string source{std::istreambuf_iterator<char>(file), {}};
  // Group 1 captures a name written in single quotes, such as 'plugin:window|show', without the
  // quotes. Names in double quotes, or with digits or upper case, are not matched.
  const std::regex command(R"('(plugin:[a-z_]+\|[a-z_]+)')");
  const auto granted = default_grant().commands;
  std::size_t found = 0;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), command); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(granted.contains((*it)[1].str())) << (*it)[1];
    ++found;
  }
  // Without this check, a change of quoting style in the page source would match nothing, and the
  // loop would pass without checking anything.
  EXPECT_GT(found, 0u) << "no command names found in " << TARNWELL_PAGE_BRIDGE_SOURCE;
}

}  // namespace
}  // namespace tarnwell::shell
