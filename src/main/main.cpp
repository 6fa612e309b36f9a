// Entry of the desktop host: configuration on a large-stack thread, then the platform's event
// loop on the main thread with the main window, its icon and the notification-area icon.
#include <iostream>
#include <memory>
#include <vector>

#include "main/command_line.hpp"
#include "main/config_thread.hpp"
#include "main/fatal.hpp"
#include "main/startup.hpp"
#include "platform/start.hpp"
#include "shell/bridge.hpp"
#include "shell/commands/all_commands.hpp"
#include "shell/single_instance.hpp"

namespace {

constexpr char kStartFailed[] = "启动应用程序失败: ";
constexpr char kDataDirectoryName[] = "tarnwell";

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnwell;

  // --help and --version work without a display, so they are read before the toolkit starts.
  const auto early = app::parse_command_line({argv + 1, argv + argc});
  const shell::Identity identity = shell::application_identity();
  if (early.help) {
    std::cout << app::usage_text();
    return 0;
  }
  if (early.version) {
    std::cout << identity.product_name << ' ' << identity.version << '\n';
    return 0;
  }

  // Read before anything can replace the program file (self-update renames over it).
  const shell::ExecutableInfo executable = shell::current_executable();
  const shell::AppConfig config = app::build_config_on_large_stack();

  if (!platform::init_toolkit(argc, argv)) app::fatal(std::string(kStartFailed) + "cannot open the display");
  const auto command_line = app::parse_command_line({argv + 1, argv + argc});  // the toolkit's own options removed
  if (!command_line.unknown.empty()) {
    std::cerr << "tarnwell: unknown option " << command_line.unknown.front() << "\n\n" << app::usage_text();
    return 2;
  }

  // Two hosts on one data folder would each keep their own copy of local storage, and the
  // later writes of one would be lost: a second start shows the first one's window instead.
  const auto data_directory = platform::data_directory(kDataDirectoryName);
  std::unique_ptr<shell::SingleInstance> instance = shell::SingleInstance::acquire(data_directory);
  if (!instance) {
    if (shell::SingleInstance::ask_running_to_show(data_directory)) return 0;
    std::cerr << "tarnwell: another instance holds " << data_directory << " but does not answer\n";
    return 1;
  }

  const std::unique_ptr<shell::Platform> owned_platform = platform::make_platform({
      .assets = config.assets,
      .application_name = identity.product_name,
      .application_version = identity.version,
      .data_directory_name = kDataDirectoryName,
      .automation = command_line.automation,
  });
  shell::Platform& platform = *owned_platform;
  app::hide_on_close(platform);
  // The bridge adds its page script, so it comes before the first window.
  shell::Bridge bridge(platform, shell::default_grant());
  shell::register_all_commands(bridge, config, executable);

  for (const auto& window : config.windows) {
    std::string error;
    if (!platform.create_window(window, error)) app::fatal(kStartFailed + error);
  }
  std::string error;
  if (!app::run_startup_step(platform, config, error)) app::fatal(kStartFailed + error);

  instance->listen([&platform] { platform.post_to_ui([&platform] { app::show_main_window(platform); }); });

  platform.run();
  instance.reset();  // no request may reach the platform after this
  return 0;
}
