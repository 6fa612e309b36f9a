#include "platform/gtk/download_folder.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "shell/bridge.hpp"
#include "shell/downloads.hpp"

namespace tarnwell::platform::gtk {

namespace {

std::filesystem::path download_folder() {
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  return folder ? folder : g_get_home_dir();
}

gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
  const std::optional<std::filesystem::path> path =
      shell::reserve_download_path(download_folder(), shell::safe_download_name(suggested ? suggested : ""));
  if (!path) {
    shell::log("no free file name for a download in the download folder");
    webkit_download_cancel(download);
    return TRUE;
  }
  // The file was just created empty to claim its name; the download fills it.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, path->c_str());
  return TRUE;
}

// A failed transfer leaves no empty or partial file behind under the claimed name.
void on_failed(WebKitDownload* download, GError*, gpointer) {
  if (const gchar* destination = webkit_download_get_destination(download)) {
    std::error_code ignored;
    std::filesystem::remove(destination, ignored);
  }
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

void place_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace tarnwell::platform::gtk
