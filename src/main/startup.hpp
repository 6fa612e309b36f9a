// What the host does once the main window exists: the icon, the notification-area icon
// with its menu, and the rule that closing a window only hides it.
#pragma once

#include <string>

#include "shell/app_config.hpp"
#include "shell/platform.hpp"

namespace tarnwell::app {

inline constexpr char kTrayTooltip[] = "项目Tarnwell";
inline constexpr char kMenuShow[] = "show";
inline constexpr char kMenuQuit[] = "quit";

// Show, restore from minimized, focus; each step's failure is ignored.
void show_main_window(shell::Platform& platform);

// Every close request hides the window instead; the process lives on in the notification area.
void hide_on_close(shell::Platform& platform);

// Sets the window icon and creates the notification-area icon; false with an error text
// when the notification-area icon cannot be created.
bool run_startup_step(shell::Platform& platform, const shell::AppConfig& config, std::string& error);

}  // namespace tarnwell::app
