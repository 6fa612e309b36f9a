// The seam between the platform-neutral host core and one platform layer
// (src/platform/gtk today). Nothing here names a toolkit type.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

struct WorkArea {
  PhysicalPosition position;
  PhysicalSize size;
};

struct Monitor {
  std::string name;
  double scale_factor = 1.0;
  PhysicalPosition position;
  PhysicalSize size;
  WorkArea work_area;
};

// Options of a window hosting one web view, as the interface and the configuration give them.
struct WindowOptions {
  std::string label;
  std::string url = "index.html";  // a path of the embedded origin
  std::string title;
  std::optional<LogicalSize> size;
  std::optional<LogicalSize> min_size;
  std::optional<LogicalPosition> position;
  bool visible = true;
  bool focus = true;
  bool resizable = true;
  bool minimizable = true;
  bool maximizable = true;
  bool closable = true;
  bool decorations = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool prevent_overflow = false;  // keep the window inside the screen
};

// 8-bit RGBA pixels, rows top to bottom, no padding.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

struct MenuEntry {
  std::string id;
  std::string text;
};

// The notification-area icon: its menu opens on a right click; a left click opens nothing.
struct TrayOptions {
  std::string tooltip;
  std::optional<RgbaImage> icon;
  std::vector<MenuEntry> menu;
  std::function<void(const std::string& entry_id)> on_menu;
  std::function<void()> on_left_double_click;
};

// A message a page sent to the host: the sending window's label and the raw JSON text.
using PageMessageHandler = std::function<void(const std::string& label, const std::string& json)>;

// Called when a window is asked to close (title-bar button, Alt+F4, the page's window.close());
// returns true to cancel the close.
using CloseRequestHandler = std::function<bool(const std::string& label)>;

// What the host core needs from a platform layer. Every call runs on the UI thread.
class Platform {
 public:
  virtual ~Platform() = default;

  // Creates a window with its web view; false with an error text when it cannot.
  virtual bool create_window(const WindowOptions& options, std::string& error) = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual bool show_window(const std::string& label) = 0;
  virtual bool hide_window(const std::string& label) = 0;
  virtual bool set_window_size(const std::string& label, LogicalSize size) = 0;
  virtual bool set_window_position(const std::string& label, LogicalPosition position) = 0;
  virtual bool unminimize_window(const std::string& label) = 0;
  virtual bool focus_window(const std::string& label) = 0;
  virtual bool set_window_icon(const std::string& label, const RgbaImage& icon) = 0;
  virtual void set_close_request_handler(CloseRequestHandler handler) = 0;
  virtual std::optional<Monitor> current_monitor(const std::string& label) const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;

  // Runs script in the page of the window with that label (the host's way to answer the page).
  virtual void run_script(const std::string& label, const std::string& script) = 0;
  // A page-side script expression for the object whose postMessage(text) reaches the page
  // message handler; it evaluates to a falsy value where that object is missing.
  virtual std::string page_message_poster() const = 0;
  // Receives every message the pages post to the host.
  virtual void set_page_message_handler(PageMessageHandler handler) = 0;
  // Script injected at document start into every page, before the interface runs.
  virtual void add_document_start_script(std::function<std::string(const std::string& label)> script) = 0;

  // Puts the icon in the notification area; false with an error text when it cannot.
  virtual bool create_tray(const TrayOptions& options, std::string& error) = 0;
  // Runs the event loop on the calling (main) thread; returns when the loop stops.
  virtual void run() = 0;

  // Queues a task to run on the UI thread; callable from any thread (services that work in
  // the background, such as the update download, answer the page through it).
  virtual void post_to_ui(std::function<void()> task) = 0;
};

}  // namespace tarnwell::shell
