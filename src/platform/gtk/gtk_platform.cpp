/*
 * Implements the GTK platform layer. One shared WebKit web context backs every window, and each
 * window pairs a toplevel GtkWindow with one web view and that view's own content manager. The
 * constructor builds the context with persistent storage, the embedded-asset scheme, downloads and
 * optional automation. Windows are kept in windows_ and looked up by label; the public methods
 * return false, or do nothing, when the label is unknown. GTK and WebKit signals arrive in static
 * handlers whose data is the owning Window, and they reach the platform through Window::platform.
 * Destroying a GtkWindow always ends in on_destroy, which erases its Window; post_to_ui queues
 * work onto the main loop that run enters.
 */
#include "platform/gtk/gtk_platform.hpp"

#include <glib/gstdio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gtk/download_folder.hpp"
#include "platform/gtk/footprint.hpp"
#include "platform/gtk/pixbuf.hpp"
#include "shell/bridge.hpp"

namespace tarnwell::platform::gtk {

namespace {

// The script message handler pages post to the host through (see page_message_poster).
constexpr char kMessageHandler[] = "tarnwell";

// Deleter for strings that GLib returns for the caller to free, such as the results of
// g_build_filename.
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
// A string GLib allocated, released with g_free.
using GCharPtr = std::unique_ptr<gchar, GFree>;

// "index.html" is the interface's entry: it is loaded as the origin's root, so the router
// starts on "/". Any other url is a path of the embedded origin.
std::string page_uri(const std::string& url) {
  // An empty url, "index.html" and "/index.html" all map to the origin root. Otherwise a slash is
  // added only when one is missing, e.g. "settings" becomes kOrigin + "/settings" and "/about"
  // becomes kOrigin + "/about".
  if (url.empty() || url == "index.html" || url == "/index.html") return std::string(kOrigin) + "/";
  return std::string(kOrigin) + (url.starts_with('/') ? "" : "/") + url;
}

// GDK gives geometry in logical units, so every field is multiplied by the integer scale factor to
// get device pixels. For example, a 1920x1080 monitor at scale 2 is reported as 3840x2160. A
// monitor without a model gets an empty name.
shell::Monitor to_monitor(GdkMonitor* monitor) {
  GdkRectangle geometry;
  GdkRectangle work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {
      .name = model ? model : "",
      .scale_factor = static_cast<double>(scale),
      .position = {geometry.x * scale, geometry.y * scale},
      .size = {geometry.width * scale, geometry.height * scale},
      .work_area = {{work_area.x * scale, work_area.y * scale}, {work_area.width * scale, work_area.height * scale}},
  };
}

// Falls back to the first monitor when the display names no primary one. Returns null when there
// is no display or no monitor at all.
GdkMonitor* primary_gdk_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

// Creates the folder if needed and proves a file can be written in it.
bool is_writable_directory(const char* path) {
  // Mode 0700 keeps a newly made folder private to the user. The call also succeeds when the
  // folder already exists.
  if (g_mkdir_with_parents(path, 0700) != 0) return false;
  // g_mkstemp writes the created file name over the XXXXXX in this buffer, so the same buffer
  // names the probe file to delete.
  const GCharPtr probe(g_build_filename(path, ".write-test-XXXXXX", nullptr));
  const int fd = g_mkstemp(probe.get());
  if (fd < 0) return false;
  close(fd);
  g_unlink(probe.get());
  return true;
}

// `text` inside a single-quoted HTML attribute.
std::string attribute_text(const std::string& text) {
  // Only &, ' and < are replaced. That is what the single quotes delimiting the attribute need; a
  // double quote is left as it is.
  std::string escaped;
  for (const char c : text) {
    if (c == '&')
      escaped += "&amp;";
    else if (c == '\'')
      escaped += "&#39;";
    else if (c == '<')
      escaped += "&lt;";
    else
      escaped += c;
  }
  return escaped;
}

// Shown instead of the interface once its web process ended too often in a short time.
std::string crash_page(const std::string& uri) {
  // The uri is first turned into a JSON string literal, which makes it a JavaScript argument for
  // location.replace. It is then escaped so its quotes and ampersands stay inside the onclick
  // value.
  return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>页面已停止</title><style>"
         "body{font:15px sans-serif;display:flex;flex-direction:column;align-items:center;justify-content:center;"
         "height:90vh;color:#303133;background:#fff}"
         "button{font:inherit;padding:8px 20px;border:1px solid #3a5ccc;border-radius:4px;background:#3a5ccc;"
         "color:#fff;cursor:pointer}button:focus-visible{outline:3px solid #1d2f6b;outline-offset:2px}"
         "</style></head><body><p>页面多次意外停止运行。</p><button id=\"reload\" autofocus "
         "onclick='location.replace(" +
         attribute_text(shell::Json(uri).dump()) + ")'>重新加载</button></body></html>";
}

// Sizes arrive as doubles and are rounded to the nearest pixel, and skip_taskbar also hides the
// window from the pager. Transparency uses the screen's RGBA visual only when the screen has one;
// app-paintable is set either way.
void apply_window_options(GtkWindow* window, const shell::WindowOptions& options) {
  gtk_window_set_title(window, options.title.c_str());
  if (options.size) {
    gtk_window_set_default_size(window, static_cast<int>(std::lround(options.size->width)),
                                static_cast<int>(std::lround(options.size->height)));
  }
  if (options.min_size) {
    // Zero-initialised, because only the minimum-size fields are read under GDK_HINT_MIN_SIZE.
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(options.min_size->width));
    hints.min_height = static_cast<int>(std::lround(options.min_size->height));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, options.resizable);
  gtk_window_set_decorated(window, options.decorations);
  gtk_window_set_deletable(window, options.closable);
  gtk_window_set_keep_above(window, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, options.skip_taskbar);
  gtk_window_set_focus_on_map(window, options.focus);
  if (options.transparent) {
    GdkScreen* screen = gtk_window_get_screen(window);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
}

}  // namespace

// Order matters here. The data folder is probed and the network-process limits are set before the
// data manager exists. The context is then built from the manager and the memory settings, and the
// asset scheme and downloads are attached to that finished context.
GtkPlatform::GtkPlatform(PlatformOptions options) : options_(std::move(options)) {
  const GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), options_.data_directory_name.c_str(), nullptr));
  const GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), options_.data_directory_name.c_str(), nullptr));
  // A failed probe does not stop start-up; it only arms the warning that the next create_window
  // shows.
  if (!is_writable_directory(data_dir.get())) {
    shell::log(std::string("cannot write the data folder ") + data_dir.get() + "; local storage stays in memory");
    storage_warning_due_ = true;
  }
  limit_network_process_memory();
  // Local storage, cookies and caches live here, so a signed-in session survives a restart.
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  // These settings are only needed as a construct property, so they are freed once the context has
  // been built with them.
  WebKitMemoryPressureSettings* memory = new_web_process_memory_settings();
  // context_ holds the one reference this class owns; it is released last, in the destructor.
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                             "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  // Built after context_ because it is given that context together with the embedded assets.
  scheme_ = std::make_unique<AssetScheme>(context_, options_.assets);
  place_downloads(context_);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    // Each automation session is passed to on_automation_started, with this platform as the data.
    g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkPlatform::on_automation_started), this);
  }
}

GtkPlatform::~GtkPlatform() {
  // The tray goes first. Each gtk_widget_destroy runs on_destroy, which erases the last element,
  // so the loop ends once every window is gone; only then is the shared context released.
  tray_.reset();
  while (!windows_.empty()) gtk_widget_destroy(GTK_WIDGET(windows_.back()->window));  // on_destroy erases it
  g_object_unref(context_);
}

GtkPlatform::Window* GtkPlatform::find(const std::string& label) const {
  // Linear search by label; returns null when no window has it.
  const auto it = std::ranges::find(windows_, label, [](const auto& window) { return window->options.label; });
  return it == windows_.end() ? nullptr : it->get();
}

bool GtkPlatform::create_window(const shell::WindowOptions& options, std::string& error) {
  // Labels are the key of every lookup, so an empty label or a duplicate one is refused with an
  // error text.
  if (options.label.empty()) {
    error = "a window needs a label";
    return false;
  }
  if (find(options.label)) {
    error = "a window labelled \"" + options.label + "\" already exists";
    return false;
  }
  // The Window lives on the heap, so its address, used below as signal data, stays the same when
  // windows_ grows.
  auto owned = std::make_unique<Window>();
  Window& window = *owned;
  window.platform = this;
  window.options = options;

  // One content manager per view, so each page gets the scripts made for its own label.
  window.content = webkit_user_content_manager_new();
  // The detailed signal name carries the handler name, so only messages posted to kMessageHandler
  // reach on_script_message.
  g_signal_connect(window.content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(&GtkPlatform::on_script_message), &window);
  webkit_user_content_manager_register_script_message_handler(window.content, kMessageHandler);
  // Scripts added earlier through add_document_start_script are replayed, so a window created
  // later still gets every one of them.
  for (const auto& script : start_scripts_) add_start_script(window, script);

  // Under automation every view is WebDriver's: the main window is the session's first
  // view, and later windows (the reminder popup) can be switched to like browser windows.
  const gboolean automated = options_.automation;
  // Each view has its own settings object.
  GObjectPtr<WebKitSettings> settings(new_view_settings());
  // The local settings reference is dropped by GObjectPtr when this function returns.
  window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                             window.content, "settings", settings.get(), "is-controlled-by-automation",
                                             automated, nullptr));
  window.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_options(window.window, options);
  if (options.transparent) {
    // A fully transparent page background lets the RGBA window show through.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(window.view, &clear);
  }
  gtk_container_add(GTK_CONTAINER(window.window), GTK_WIDGET(window.view));
  gtk_widget_show(GTK_WIDGET(window.view));

  // The interface has its own menus; the browser's context menu would only offer reload and inspect.
  g_signal_connect(
      window.view, "context-menu",
      G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) { return TRUE; }),
      nullptr);
  // A page calling window.close() is routed through the same close handler as the window manager's
  // close button.
  g_signal_connect(window.view, "close", G_CALLBACK(&GtkPlatform::on_view_close), &window);
  g_signal_connect(window.view, "web-process-terminated", G_CALLBACK(&GtkPlatform::on_web_process_terminated), &window);
  g_signal_connect_after(window.window, "realize", G_CALLBACK(&GtkPlatform::on_realize), &window);
  g_signal_connect(window.window, "delete-event", G_CALLBACK(&GtkPlatform::on_delete_event), &window);
  g_signal_connect(window.window, "destroy", G_CALLBACK(&GtkPlatform::on_destroy), &window);

  // Stored before set_window_position, which finds the window by its label.
  windows_.push_back(std::move(owned));
  if (options.position) set_window_position(options.label, *options.position);
  webkit_web_view_load_uri(window.view, page_uri(options.url).c_str());
  if (options.visible) gtk_widget_show(GTK_WIDGET(window.window));
  // The storage warning appears only once, parented to the first window created after the failed
  // probe.
  if (storage_warning_due_) warn_about_storage(window.window);
  return true;
}

void GtkPlatform::warn_about_storage(GtkWindow* parent) {
  // Cleared first, so no later window shows a second dialog.
  storage_warning_due_ = false;
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                             GTK_BUTTONS_OK, "无法写入数据目录");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "本次的登录状态和设置在退出后不会保留。");
  gtk_window_set_title(GTK_WINDOW(dialog), "数据目录不可写");
  // Any response, including OK or closing the dialog, destroys it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

std::vector<std::string> GtkPlatform::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_) labels.push_back(window->options.label);
  return labels;
}

bool GtkPlatform::show_window(const std::string& label) {
  Window* window = find(label);
  if (!window) return false;
  // GTK remembers a minimize across hide and would map the window iconified again.
  gtk_window_deiconify(window->window);
  gtk_widget_show(GTK_WIDGET(window->window));
  // A focusable window is presented with the current event time; any other window is only raised.
  if (window->options.focus) {
    gtk_window_present_with_time(window->window, gtk_get_current_event_time());
  } else if (GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window->window))) {
    gdk_window_raise(surface);  // in front, without taking the keyboard from the user's work
  }
  return true;
}

bool GtkPlatform::hide_window(const std::string& label) {
  Window* window = find(label);
  if (!window) return false;
  gtk_widget_hide(GTK_WIDGET(window->window));
  return true;
}

bool GtkPlatform::set_window_size(const std::string& label, shell::LogicalSize size) {
  Window* window = find(label);
  // Sizes below one pixel are refused. Other sizes are rounded, e.g. 799.6x600.2 becomes 800x600.
  if (!window || size.width < 1 || size.height < 1) return false;
  // GTK keeps the result within the window's minimum size hints.
  gtk_window_resize(window->window, static_cast<int>(std::lround(size.width)),
                    static_cast<int>(std::lround(size.height)));
  return true;
}

// Clamps the top-left corner into the work area of the monitor under that point, using the
// window's current size. For example, with a work area starting at 0 and 1920 wide and an 800-wide
// window, x=1500 becomes 1120. When the window is wider than the area, the upper bound falls back
// to area.x, so the left edge stays in view. Without a display, or without a monitor at that
// point, nothing changes.
void GtkPlatform::keep_inside_screen(Window& window, int& x, int& y) const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0;
  int height = 0;
  gtk_window_get_size(window.window, &width, &height);
  x = std::clamp(x, area.x, std::max(area.x, area.x + area.width - width));
  y = std::clamp(y, area.y, std::max(area.y, area.y + area.height - height));
}

bool GtkPlatform::set_window_position(const std::string& label, shell::LogicalPosition position) {
  Window* window = find(label);
  if (!window) return false;
  int x = static_cast<int>(std::lround(position.x));
  int y = static_cast<int>(std::lround(position.y));
  // Only windows created with prevent_overflow are kept on screen; the others move to the exact
  // rounded point.
  if (window->options.prevent_overflow) keep_inside_screen(*window, x, y);
  gtk_window_move(window->window, x, y);
  return true;
}

bool GtkPlatform::unminimize_window(const std::string& label) {
  Window* window = find(label);
  if (!window) return false;
  gtk_window_deiconify(window->window);
  return true;
}

bool GtkPlatform::focus_window(const std::string& label) {
  Window* window = find(label);
  if (!window) return false;
  // The time of the click that asked for it lets the window manager grant the focus.
  gtk_window_present_with_time(window->window, gtk_get_current_event_time());
  // After presenting, keyboard focus goes to the web view rather than staying on the window.
  gtk_widget_grab_focus(GTK_WIDGET(window->view));
  return true;
}

bool GtkPlatform::set_window_icon(const std::string& label, const shell::RgbaImage& icon) {
  Window* window = find(label);
  if (!window) return false;
  const auto pixbuf = to_pixbuf(icon);
  // A pixbuf that could not be built is reported as a failure.
  if (!pixbuf) return false;
  gtk_window_set_icon(window->window, pixbuf.get());
  return true;
}

void GtkPlatform::set_close_request_handler(shell::CloseRequestHandler handler) { close_handler_ = std::move(handler); }

std::optional<shell::Monitor> GtkPlatform::current_monitor(const std::string& label) const {
  const Window* window = find(label);
  // Needs a realized window. Before it has a GDK window, or for an unknown label, the result is
  // empty.
  GdkWindow* surface = window ? gtk_widget_get_window(GTK_WIDGET(window->window)) : nullptr;
  if (!surface) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface);
  return monitor ? std::optional(to_monitor(monitor)) : std::nullopt;
}

std::optional<shell::Monitor> GtkPlatform::primary_monitor() const {
  GdkMonitor* monitor = primary_gdk_monitor();
  return monitor ? std::optional(to_monitor(monitor)) : std::nullopt;
}

void GtkPlatform::run_script(const std::string& label, const std::string& script) {
  Window* window = find(label);
  if (!window) return;
  // Runs without a cancellable or a callback, so the result and any script error are dropped; an
  // unknown label is ignored.
  webkit_web_view_evaluate_javascript(window->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkPlatform::set_page_message_handler(shell::PageMessageHandler handler) { message_handler_ = std::move(handler); }

void GtkPlatform::add_start_script(Window& window, const std::function<std::string(const std::string&)>& script) {
  // The generator is called with this window's label, so each window can get its own script text.
  const std::string source = script(window.options.label);
  // Only our own pages get the desktop globals, never a page of another origin.
  const std::string own_pages = std::string(kOrigin) + "/*";
  const gchar* const allow_list[] = {own_pages.c_str(), nullptr};
  // Injected only into the top frame, at document start, and only on urls that match own_pages.
  WebKitUserScript* user_script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(window.content, user_script);
  // The manager now holds the script, so the local reference is dropped.
  webkit_user_script_unref(user_script);
}

void GtkPlatform::add_document_start_script(std::function<std::string(const std::string& label)> script) {
  // Existing windows get the script now, and it is stored for windows created later.
  for (const auto& window : windows_) add_start_script(*window, script);
  start_scripts_.push_back(std::move(script));
}

bool GtkPlatform::create_tray(const shell::TrayOptions& options, std::string& error) {
  // Only one tray can exist per platform.
  if (tray_) {
    error = "the notification-area icon exists already";
    return false;
  }
  tray_ = std::make_unique<Tray>(options);
  return true;
}

std::string GtkPlatform::page_message_poster() const {
  // Builds a JavaScript expression. It evaluates to the handler object in these views and to a
  // falsy value where window.webkit or the handler is missing, so page code can test it before
  // calling postMessage on it.
  return std::string("window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.") +
         kMessageHandler;
}

// Blocks in the GTK main loop until gtk_main_quit is called.
void GtkPlatform::run() { gtk_main(); }

void GtkPlatform::post_to_ui(std::function<void()> task) {
  using Task = std::function<void()>;
  // The task is moved to the heap, and the callback runs it once on the main context that gtk_main
  // iterates. G_SOURCE_REMOVE ends the source after that single run. The destroy notify then
  // deletes the task, and it does so even when the source is removed before the task runs.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer queued) -> gboolean {
        (*static_cast<Task*>(queued))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer queued) { delete static_cast<Task*>(queued); });
}

bool GtkPlatform::is_own_page(const Window& window) const {
  const char* uri = webkit_web_view_get_uri(window.view);
  // The trailing slash keeps an origin that merely begins with the same text from matching. A view
  // with no uri yet is not counted as an own page.
  return uri && std::string_view(uri).starts_with(std::string(kOrigin) + "/");
}

gboolean GtkPlatform::on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  const auto& handler = window->platform->close_handler_;
  // TRUE tells GTK that the close was handled and stops the default destroy. With no handler, or a
  // false answer, the window is destroyed and on_destroy removes it.
  return handler && handler(window->options.label) ? TRUE : FALSE;
}

void GtkPlatform::on_view_close(WebKitWebView*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  const auto& handler = window->platform->close_handler_;
  // A handled request leaves the window alone; otherwise it is destroyed exactly as the
  // delete-event path would destroy it.
  if (handler && handler(window->options.label)) return;
  gtk_widget_destroy(GTK_WIDGET(window->window));
}

void GtkPlatform::on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<Window*>(data);
  auto& windows = window->platform->windows_;
  // The content manager created in create_window is released before the erase, because the erase
  // frees the Window that data points to.
  g_object_unref(window->content);
  std::erase_if(windows, [window](const auto& owned) { return owned.get() == window; });
}

void GtkPlatform::on_realize(GtkWidget* widget, gpointer data) {
  const shell::WindowOptions& options = static_cast<Window*>(data)->options;
  // With GDK_FUNC_ALL set, the functions named beside it are the ones taken away.
  int removed = 0;
  if (!options.minimizable) removed |= GDK_FUNC_MINIMIZE;
  if (!options.maximizable) removed |= GDK_FUNC_MAXIMIZE;
  if (!options.resizable) removed |= GDK_FUNC_RESIZE;
  if (!options.closable) removed |= GDK_FUNC_CLOSE;
  if (removed != 0) {
    gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(GDK_FUNC_ALL | removed));
  }
}

void GtkPlatform::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                            gpointer data) {
  // A termination asked for through the API is expected and needs no reload or crash page.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<Window*>(data);
  shell::log("the page of window \"" + window->options.label + "\" stopped (web process " +
             (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "exceeded its memory limit") + ")");
  // The window's crash budget decides what happens. While the budget allows, the view reloads.
  // Otherwise the crash page is loaded in place, with the real page uri as its base, so its button
  // can replace it with that uri.
  if (window->crashes.reload_allowed(shell::CrashBudget::Clock::now())) {
    webkit_web_view_reload(view);  // the same route the user was on
  } else {
    const std::string uri = page_uri(window->options.url);
    webkit_web_view_load_alternate_html(view, crash_page(uri).c_str(), uri.c_str(), nullptr);
    gtk_widget_grab_focus(GTK_WIDGET(view));  // the page's button answers the keyboard at once
  }
}

void GtkPlatform::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* window = static_cast<Window*>(data);
  GtkPlatform& platform = *window->platform;
  // Only our own pages may talk to the host; a foreign page in the view is ignored.
  if (!platform.message_handler_ || !platform.is_own_page(*window)) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A string message is passed through unchanged; any other value is serialised to compact JSON
  // (indent 0). A null text is dropped.
  const GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0));
  if (text) platform.message_handler_(window->options.label, text.get());
}

void GtkPlatform::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, platform->options_.application_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are missing or cannot be parsed stay 0, e.g. "2.5" gives 2.5.0 and "v2" gives
  // 0.0.0.
  std::sscanf(platform->options_.application_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Each session asks for its views through on_automation_create_view.
  g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkPlatform::on_automation_create_view), self);
}

// WebDriver drives the real main window: its first browsing context is that window's view.
WebKitWebView* GtkPlatform::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  // Windows are walked in creation order, and each automation-controlled view is handed out only
  // once. Null is returned when every such view is already taken.
  for (const auto& window : platform->windows_) {
    if (webkit_web_view_is_controlled_by_automation(window->view) && !window->handed_to_automation) {
      window->handed_to_automation = true;
      return window->view;
    }
  }
  return nullptr;
}

}  // namespace tarnwell::platform::gtk
