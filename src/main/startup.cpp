/*
 * Installs the main window's icon, the notification-area icon and the hide-on-close rule through
 * the Platform interface. The callbacks capture the Platform by reference, so it must outlive
 * them.
 */
#include "main/startup.hpp"

#include <cstdlib>

#include "shell/icon.hpp"

namespace tarnwell::app {

void show_main_window(shell::Platform& platform) {
  platform.show_window(shell::kMainWindowLabel);
  platform.unminimize_window(shell::kMainWindowLabel);
  platform.focus_window(shell::kMainWindowLabel);
}

void hide_on_close(shell::Platform& platform) {
  platform.set_close_request_handler([&platform](const std::string& label) {
    // The handler gets the label of whichever window is closing, so every window is hidden, not
    // only the main one.
    platform.hide_window(label);
    return true;
  });
}

bool run_startup_step(shell::Platform& platform, const shell::AppConfig& config, std::string& error) {
  auto icon = shell::application_icon(config.icon_png, config.default_icon_rgba);
  // Without an icon the window keeps its default, and the tray receives the empty optional.
  if (icon) platform.set_window_icon(shell::kMainWindowLabel, *icon);

  shell::TrayOptions tray{
      .tooltip = kTrayTooltip,
      .icon = std::move(icon),
      .menu = {{kMenuShow, "显示窗口"}, {kMenuQuit, "退出"}},
      .on_menu =
          [&platform](const std::string& id) {
            if (id == kMenuShow) show_main_window(platform);
            // Quit ends the process with std::exit, without returning from the event loop.
            if (id == kMenuQuit) std::exit(0);
          },
      .on_left_double_click = [&platform] { show_main_window(platform); },
  };
  return platform.create_tray(tray, error);
}

}  // namespace tarnwell::app
