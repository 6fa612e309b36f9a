// The notification-area icon. GtkStatusIcon speaks the XEmbed tray protocol and, unlike
// AppIndicator, reports double clicks, which the show-window gesture needs.
#pragma once

#include <gtk/gtk.h>

#include "shell/platform.hpp"

namespace tarnwell::platform::gtk {

class Tray {
 public:
  explicit Tray(shell::TrayOptions options);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // The X class name of the icon's window, so tests and tools can find it.
  static constexpr char kWindowName[] = "tarnwell-tray";

 private:
  static gboolean on_button_press(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
  static void on_popup_menu(GtkStatusIcon* icon, guint button, guint activate_time, gpointer self);

  shell::TrayOptions options_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace tarnwell::platform::gtk
