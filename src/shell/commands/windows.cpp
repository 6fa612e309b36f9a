/*
 * Window commands on top of the bridge's platform layer. Pages describe a new window as JSON,
 * which window_options_from_json validates field by field into WindowOptions. create_window then
 * checks that the label is free, asks the platform to build the window, and emits success or
 * failure as an event to that label. Other commands address an existing window by label,
 * defaulting to the caller's, and take sizes and positions only as logical values bounded by
 * kMaxWindowExtent. Monitor queries turn the platform's physical geometry into plain JSON, or null
 * when no monitor is known.
 */
#include "shell/commands/windows.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwell::shell {
namespace {

// X11 (and GTK with it) keeps window sizes and positions in 16 bits.
constexpr double kMaxWindowExtent = 32767;

// Only paths of the embedded origin: a window never loads another site with the bridge.
bool local_path(const std::string& url) {
  if (url.starts_with("//")) return false;
  const auto colon = url.find(':');
  return colon == std::string::npos || url.find_first_of("/?#") < colon;
}

double number_option(const Json& options, const char* name) {
  const auto value = options.find(name);
  // Only JSON numbers pass; a numeric string such as "800" is rejected.
  if (value == options.end() || !value->is_number()) {
    throw CommandError(std::string("window option ") + name + " must be a number");
  }
  return value->get<double>();
}

// A size or position given as two numbers; either one present requires both.
template <typename Pair>
std::optional<Pair> pair_option(const Json& options, const char* first, const char* second) {
  // With {"width": 800} alone, the missing height makes number_option throw; with neither key, the
  // option stays unset.
  if (!options.contains(first) && !options.contains(second)) return std::nullopt;
  return Pair{number_option(options, first), number_option(options, second)};
}

void flag_option(const Json& options, const char* name, bool& flag) {
  const auto it = options.find(name);
  // Null counts as absent and leaves the default from WindowOptions.
  if (it == options.end() || it->is_null()) return;
  if (!it->is_boolean()) throw CommandError(std::string("window option ") + name + " must be true or false");
  flag = it->get<bool>();
}

// A {"Logical": {a, b}} value; physical values are not part of what pages may send.
std::pair<double, double> logical_pair(const Invocation& invocation, const char* a, const char* b) {
  const Json& value = required_argument(invocation, "value", Json::value_t::object);
  const auto logical = value.find("Logical");
  // {"Logical": {"width": 800, "height": 600}} yields (800, 600), while a {"Physical": ...} value
  // fails here.
  if (logical == value.end() || !logical->is_object() || !logical->contains(a) || !logical->contains(b)) {
    throw CommandError(std::string("value must be {\"Logical\": {\"") + a + "\", \"" + b + "\"}}");
  }
  return {number_option(*logical, a), number_option(*logical, b)};
}

bool window_exists(Bridge& bridge, const std::string& label) {
  const auto labels = bridge.platform().window_labels();
  // The platform's list is fetched on each call, so a window closed since an earlier call is
  // reported as not found.
  return std::ranges::find(labels, label) != labels.end();
}

std::string existing_window(Bridge& bridge, const Invocation& invocation) {
  // Without a label the command applies to the calling window.
  std::string label = invocation.args.contains("label") ? string_argument(invocation, "label") : invocation.label;
  if (!window_exists(bridge, label)) throw CommandError("window not found: " + label);
  return label;
}

Json create_window(Bridge& bridge, const Invocation& invocation) {
  const WindowOptions options =
      window_options_from_json(required_argument(invocation, "options", Json::value_t::object));
  std::string error;
  // A taken label is reported like a platform failure: an error event goes to that label, then the
  // command fails. When the platform returns false without giving a reason, a generic text is
  // used.
  if (window_exists(bridge, options.label)) {
    error = "a window with the label " + options.label + " already exists";
  } else if (!bridge.platform().create_window(options, error) && error.empty()) {
    error = "the window " + options.label + " could not be created";
  }
  if (!error.empty()) {
    bridge.emit(EventTarget::window(options.label), kWindowErrorEvent, error);
    throw CommandError(error);
  }
  bridge.emit(EventTarget::window(options.label), kWindowCreatedEvent, nullptr);
  return nullptr;
}

Json physical_point(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
Json physical_size(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }

Json monitor_to_json(const std::optional<Monitor>& monitor) {
  if (!monitor) return nullptr;
  return {
      {"name", monitor->name},
      {"scaleFactor", monitor->scale_factor},
      {"position", physical_point(monitor->position)},
      {"size", physical_size(monitor->size)},
      {"workArea",
       {{"position", physical_point(monitor->work_area.position)}, {"size", physical_size(monitor->work_area.size)}}}};
}

}  // namespace

WindowOptions window_options_from_json(const Json& json) {
  WindowOptions options;
  const auto label = json.find("label");
  if (label == json.end() || !label->is_string() || !is_valid_name(label->get<std::string>())) {
    throw CommandError("window label must be a non-empty text of letters, digits, -, /, : and _");
  }
  options.label = label->get<std::string>();
  // url and title are optional but must have the right type when present; an unusable url is an
  // error rather than being ignored.
  if (json.contains("url")) {
    if (!json["url"].is_string() || !local_path(json["url"].get<std::string>())) {
      throw CommandError("window url must be a path of the application");
    }
    options.url = json["url"].get<std::string>();
  }
  if (json.contains("title")) {
    if (!json["title"].is_string()) throw CommandError("window option title must be a text");
    options.title = json["title"].get<std::string>();
  }
  // Sizes and positions are taken as given here; only set_size and set_position bound them by
  // kMaxWindowExtent.
  options.size = pair_option<LogicalSize>(json, "width", "height");
  options.min_size = pair_option<LogicalSize>(json, "minWidth", "minHeight");
  options.position = pair_option<LogicalPosition>(json, "x", "y");
  flag_option(json, "visible", options.visible);
  flag_option(json, "focus", options.focus);
  flag_option(json, "resizable", options.resizable);
  flag_option(json, "minimizable", options.minimizable);
  flag_option(json, "maximizable", options.maximizable);
  flag_option(json, "closable", options.closable);
  flag_option(json, "decorations", options.decorations);
  flag_option(json, "transparent", options.transparent);
  flag_option(json, "alwaysOnTop", options.always_on_top);
  flag_option(json, "skipTaskbar", options.skip_taskbar);
  flag_option(json, "shadow", options.shadow);
  flag_option(json, "preventOverflow", options.prevent_overflow);
  return options;
}

void register_window_commands(Bridge& bridge) {
  // Both command names share one lambda and so behave identically, as do the two label listings
  // below.
  const auto create = [&bridge](const Invocation& invocation) { return create_window(bridge, invocation); };
  bridge.add_command("plugin:webview|create_webview_window", create);
  bridge.add_command("plugin:window|create", create);

  const auto labels = [&bridge](const Invocation&) { return Json(bridge.platform().window_labels()); };
  bridge.add_command("plugin:window|get_all_windows", labels);
  bridge.add_command("plugin:webview|get_all_webviews", labels);

  bridge.add_command("plugin:window|show", [&bridge](const Invocation& invocation) {
    if (!bridge.platform().show_window(existing_window(bridge, invocation))) throw CommandError("cannot show window");
    return Json(nullptr);
  });
  bridge.add_command("plugin:window|hide", [&bridge](const Invocation& invocation) {
    if (!bridge.platform().hide_window(existing_window(bridge, invocation))) throw CommandError("cannot hide window");
    return Json(nullptr);
  });
  bridge.add_command("plugin:window|set_size", [&bridge](const Invocation& invocation) {
    const std::string label = existing_window(bridge, invocation);
    const auto [width, height] = logical_pair(invocation, "width", "height");
    // The range test is negated so that NaN, which fails every comparison, is rejected too; a
    // width of 0 or 40000 fails, while 1 and 32767 pass.
    if (!(width >= 1 && width <= kMaxWindowExtent && height >= 1 && height <= kMaxWindowExtent)) {
      throw CommandError("窗口尺寸无效", "window size out of range: " + Json{width, height}.dump());
    }
    if (!bridge.platform().set_window_size(label, {width, height})) throw CommandError("cannot resize window");
    return Json(nullptr);
  });
  bridge.add_command("plugin:window|set_position", [&bridge](const Invocation& invocation) {
    const std::string label = existing_window(bridge, invocation);
    const auto [x, y] = logical_pair(invocation, "x", "y");
    // Positions may be negative, but their magnitude is bounded the same way: -32767 passes and
    // -32768 fails.
    if (!(std::abs(x) <= kMaxWindowExtent && std::abs(y) <= kMaxWindowExtent)) {
      throw CommandError("窗口位置无效", "window position out of range: " + Json{x, y}.dump());
    }
    if (!bridge.platform().set_window_position(label, {x, y})) throw CommandError("cannot move window");
    return Json(nullptr);
  });
  bridge.add_command("plugin:window|current_monitor", [&bridge](const Invocation& invocation) {
    // Reports the monitor of the calling window; a label argument is not consulted.
    return monitor_to_json(bridge.platform().current_monitor(invocation.label));
  });
  bridge.add_command("plugin:window|primary_monitor",
                     [&bridge](const Invocation&) { return monitor_to_json(bridge.platform().primary_monitor()); });
}

}  // namespace tarnwell::shell
