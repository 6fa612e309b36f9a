// WebKitGTK with nothing in it: one window, one web view tuned as the host tunes its views, on
// about:blank, until killed; prints "loaded" once the page has loaded. The footprint benchmark
// measures it beside Chromium on the same blank page, so the engine's own floor is known apart
// from what the interface adds.
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/gtk/footprint.hpp"

namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::puts("loaded");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  namespace footprint = tarnwell::platform::gtk;
  footprint::limit_network_process_memory();
  WebKitMemoryPressureSettings* memory = footprint::new_web_process_memory_settings();
  WebKitWebContext* context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  WebKitSettings* settings = footprint::new_view_settings();
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
}
