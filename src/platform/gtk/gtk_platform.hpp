// The Linux platform layer: GTK 3 windows, each hosting one WebKitGTK web view; all views
// share one web context with persistent storage and the embedded-asset scheme.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/asset_scheme.hpp"
#include "platform/gtk/tray.hpp"
#include "platform/start.hpp"
#include "shell/crash_budget.hpp"
#include "shell/platform.hpp"

namespace tarnwell::platform::gtk {

// Owns the shared web context, every window and the tray. Windows are addressed by their unique,
// non-empty label.
class GtkPlatform final : public shell::Platform {
 public:
  // gtk_init must have run on this thread.
  explicit GtkPlatform(PlatformOptions options);
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  bool create_window(const shell::WindowOptions& options, std::string& error) override;
  std::vector<std::string> window_labels() const override;
  bool show_window(const std::string& label) override;
  bool hide_window(const std::string& label) override;
  bool set_window_size(const std::string& label, shell::LogicalSize size) override;
  bool set_window_position(const std::string& label, shell::LogicalPosition position) override;
  bool unminimize_window(const std::string& label) override;
  bool focus_window(const std::string& label) override;
  bool set_window_icon(const std::string& label, const shell::RgbaImage& icon) override;
  void set_close_request_handler(shell::CloseRequestHandler handler) override;
  std::optional<shell::Monitor> current_monitor(const std::string& label) const override;
  std::optional<shell::Monitor> primary_monitor() const override;
  void run_script(const std::string& label, const std::string& script) override;
  std::string page_message_poster() const override;
  void set_page_message_handler(shell::PageMessageHandler handler) override;
  void add_document_start_script(std::function<std::string(const std::string& label)> script) override;
  bool create_tray(const shell::TrayOptions& options, std::string& error) override;
  void run() override;
  void post_to_ui(std::function<void()> task) override;

 private:
  // One toplevel with its view. Its address is the data of all its signal handlers, so it stays in
  // a unique_ptr until on_destroy erases it.
  struct Window {
    // Lets the static signal handlers reach the platform that owns this window.
    GtkPlatform* platform;
    shell::WindowOptions options;
    GtkWindow* window;
    WebKitWebView* view;
    // One reference, released in on_destroy.
    WebKitUserContentManager* content;
    // Set once the automation session has been given this view, so it is never handed out twice.
    bool handed_to_automation = false;
    // Consulted on every unexpected web-process end; it is built with 3 and one minute.
    shell::CrashBudget crashes{3, std::chrono::minutes(1)};
  };

  Window* find(const std::string& label) const;
  void add_start_script(Window& window, const std::function<std::string(const std::string&)>& script);
  void keep_inside_screen(Window& window, int& x, int& y) const;
  bool is_own_page(const Window& window) const;

  static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer window);
  static void on_view_close(WebKitWebView*, gpointer window);
  static void on_destroy(GtkWidget*, gpointer window);
  static void on_realize(GtkWidget*, gpointer window);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer window);
  void warn_about_storage(GtkWindow* parent);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer window);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  PlatformOptions options_;
  // The owned reference; it is released in the destructor after every window is gone.
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<AssetScheme> scheme_;
  // The data folder could not be written: storage lives in memory only, and the user is told once.
  bool storage_warning_due_ = false;
  std::vector<std::unique_ptr<Window>> windows_;
  // Every generator added so far, replayed for each new window.
  std::vector<std::function<std::string(const std::string&)>> start_scripts_;
  // When empty, page messages are dropped.
  shell::PageMessageHandler message_handler_;
  // When empty, every close request destroys the window.
  shell::CloseRequestHandler close_handler_;
  // Reset first in the destructor, before the windows are destroyed.
  std::unique_ptr<Tray> tray_;
};

}  // namespace tarnwell::platform::gtk
