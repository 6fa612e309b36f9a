/*
 * Builds the tray's menu and status icon from TrayOptions and routes their events back to its
 * callbacks. Each menu entry gets one item carrying a MenuItemData with the entry id, so
 * activating the item calls on_menu with that id. A left double click on the icon calls
 * on_left_double_click, and the popup-menu signal shows the menu beside the icon. The destructor
 * releases the icon, then destroys and unrefs the menu.
 */
#include "platform/gtk/tray.hpp"

#include "platform/gtk/pixbuf.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is the one tray API here with click events.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tarnwell::platform::gtk {

namespace {

struct MenuItemData {
  // Points at the Tray's own options_, which keep one address because a Tray cannot be copied.
  const shell::TrayOptions* options;
  std::string id;
};

}  // namespace

Tray::Tray(shell::TrayOptions options) : options_(std::move(options)) {
  menu_ = gtk_menu_new();
  // The sink turns the floating reference into one the Tray owns; it is released in the destructor
  // after the menu is destroyed.
  g_object_ref_sink(menu_);
  for (const auto& entry : options_.menu) {
    GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto* item_data = static_cast<MenuItemData*>(data);
          if (item_data->options->on_menu) item_data->options->on_menu(item_data->id);
        }),
        new MenuItemData{&options_, entry.id},
        [](gpointer data, GClosure*) { delete static_cast<MenuItemData*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  gtk_widget_show_all(menu_);

  icon_ = options_.icon ? gtk_status_icon_new_from_pixbuf(to_pixbuf(*options_.icon).get()) : gtk_status_icon_new();
  gtk_status_icon_set_name(icon_, kWindowName);
  gtk_status_icon_set_title(icon_, options_.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(icon_, options_.tooltip.c_str());
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(&Tray::on_button_press), this);
  g_signal_connect(icon_, "popup-menu", G_CALLBACK(&Tray::on_popup_menu), this);
  gtk_status_icon_set_visible(icon_, TRUE);
}

Tray::~Tray() {
  g_object_unref(icon_);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

gboolean Tray::on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer self) {
  const auto* tray = static_cast<Tray*>(self);
  if (event->type == GDK_2BUTTON_PRESS && event->button == 1 && tray->options_.on_left_double_click) {
    tray->options_.on_left_double_click();
  }
  return FALSE;  // the right button still reaches "popup-menu"
}

void Tray::on_popup_menu(GtkStatusIcon* icon, guint button, guint activate_time, gpointer self) {
  auto* tray = static_cast<Tray*>(self);
  // With no menu entries, no popup is shown.
  if (tray->options_.menu.empty()) return;
  gtk_menu_popup(GTK_MENU(tray->menu_), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, activate_time);
}

}  // namespace tarnwell::platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
