/*
 * Supplies the GTK versions of the platform-neutral start functions: gtk_init_check, the folder
 * below the user data directory, and a GtkPlatform.
 */
#include "platform/start.hpp"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_platform.hpp"

namespace tarnwell::platform {

bool init_toolkit(int& argc, char**& argv) { return gtk_init_check(&argc, &argv); }

std::filesystem::path data_directory(const std::string& name) {
  return std::filesystem::path(g_get_user_data_dir()) / name;
}

std::unique_ptr<shell::Platform> make_platform(PlatformOptions options) {
  return std::make_unique<gtk::GtkPlatform>(std::move(options));
}

}  // namespace tarnwell::platform
