// A Platform that records what the bridge asks of it, for tests of the host core.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/platform.hpp"

namespace tarnwell::shell::testing {

struct PageMessage {
  std::string label;
  nlohmann::json message;  // what the page's receive() got
};

class FakePlatform : public Platform {
 public:
  std::vector<std::string> labels{"main"};
  std::vector<WindowOptions> created;
  std::map<std::string, bool> visible;
  std::map<std::string, LogicalSize> sizes;
  std::map<std::string, LogicalPosition> positions;
  std::optional<Monitor> monitor;
  std::string create_error;  // non-empty: create_window fails with it
  std::vector<PageMessage> sent;
  PageMessageHandler on_message;
  std::function<std::string(const std::string&)> start_script;

  bool create_window(const WindowOptions& options, std::string& error) override {
    if (!create_error.empty()) {
      error = create_error;
      return false;
    }
    created.push_back(options);
    labels.push_back(options.label);
    visible[options.label] = options.visible;
    return true;
  }
  std::vector<std::string> window_labels() const override { return labels; }
  bool show_window(const std::string& label) override { return visible[label] = true; }
  bool hide_window(const std::string& label) override { return !(visible[label] = false); }
  bool set_window_size(const std::string& label, LogicalSize size) override {
    sizes[label] = size;
    return true;
  }
  bool set_window_position(const std::string& label, LogicalPosition position) override {
    positions[label] = position;
    return true;
  }
  bool unminimize_window(const std::string&) override { return true; }
  bool focus_window(const std::string&) override { return true; }
  bool set_window_icon(const std::string&, const RgbaImage&) override { return true; }
  void set_close_request_handler(CloseRequestHandler) override {}
  std::optional<Monitor> current_monitor(const std::string&) const override { return monitor; }
  std::optional<Monitor> primary_monitor() const override { return monitor; }

  // Keeps the message the script hands to the page (the script is receive(<json>)).
  void run_script(const std::string& label, const std::string& script) override {
    const auto open = script.find("receive(", script.find("receive&&")) + 8;
    sent.push_back({label, nlohmann::json::parse(script.substr(open, script.size() - open - 1))});
  }
  std::string page_message_poster() const override { return "window.fakeHost"; }
  void set_page_message_handler(PageMessageHandler handler) override { on_message = std::move(handler); }
  void add_document_start_script(std::function<std::string(const std::string&)> script) override {
    start_script = std::move(script);
  }
  bool create_tray(const TrayOptions&, std::string&) override { return true; }

  // The reply to call `id`, or null when none has arrived.
  nlohmann::json reply_to(std::uint64_t id) const {
    for (const auto& message : sent) {
      if (message.message["kind"] == "reply" && message.message["id"] == id) return message.message;
    }
    return nullptr;
  }
  void run() override {}

  void post_to_ui(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  // Runs what other threads posted, as the UI loop would; returns how many ran.
  std::size_t drain() {
    std::size_t count = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return count;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
      ++count;
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
};

// The page secret the start script carries, as a page would post it.
inline std::string page_secret(const FakePlatform& platform) {
  const std::string script = platform.start_script("main");
  const auto at = script.find("secret = \"") + 10;
  return script.substr(at, script.find('"', at) - at);
}

// `message` in the envelope the page script posts, carrying the page secret.
inline std::string page_message(const FakePlatform& platform, const nlohmann::json& message) {
  return nlohmann::json{{"s", page_secret(platform)}, {"m", message}}.dump();
}

}  // namespace tarnwell::shell::testing
