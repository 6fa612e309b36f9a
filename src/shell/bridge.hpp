// The host side of the command bridge: pages post JSON invocations {id, cmd, args}; the
// host checks the calling window's grant, runs the command and answers by running script
// in that window's page. Events, channels and resource handles ride on the same path.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "shell/bridge_events.hpp"
#include "shell/bridge_resources.hpp"
#include "shell/grant.hpp"
#include "shell/platform.hpp"

namespace tarnwell::shell {

using Json = nlohmann::json;

// Thrown by a command to reject the invocation: the page gets `what()` (shown to the user, so
// short Chinese for anything a user can meet); `detail` (paths, system errors) is only logged.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& detail() const { return detail_; }

 private:
  std::string detail_;
};

// The largest message a page may post (its JSON text, in UTF-16 units as the page counts them).
inline constexpr std::size_t kMaxPageMessageChars = 16 * 1024 * 1024;
inline constexpr char kMessageTooLarge[] = "消息过大，已拒绝";
// Every other failure inside the host reaches the page as this text; the log keeps the cause.
inline constexpr char kCommandFailed[] = "操作失败";

// Writes one line to the host's log (standard error).
void log(const std::string& line);

// The text the page gets for a command that failed with `error`: a CommandError's own text
// (its detail logged), else kCommandFailed with the cause logged.
std::string refusal_text(const std::string& command, const std::exception& error);

// One invocation as the host received it.
struct Invocation {
  std::string label;  // the calling window
  std::string command;
  Json args;
};

// Delivers host → page messages; usable from any thread (work off the UI thread is posted).
class PageOutbox {
 public:
  explicit PageOutbox(Platform& platform);
  void send(const std::string& label, const Json& message);

 private:
  Platform& platform_;
  std::thread::id ui_thread_;
};

// The answer slot of one invocation: the first resolve or reject wins, from any thread.
class Reply {
 public:
  Reply(std::shared_ptr<PageOutbox> outbox, std::string label, std::uint64_t id);
  void resolve(const Json& value = nullptr) const;
  void reject(const std::string& error) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// A page callback receiving numbered messages; the page delivers them in index order.
class Channel {
 public:
  Channel(std::shared_ptr<PageOutbox> outbox, std::string label, std::uint64_t callback);
  void send(const Json& message) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

class Bridge {
 public:
  using SyncHandler = std::function<Json(const Invocation&)>;
  using AsyncHandler = std::function<void(const Invocation&, Reply)>;

  // Takes over the platform's page messages and page script; answers
  // "plugin:resources|close" itself, since it owns the resource table.
  Bridge(Platform& platform, Grant grant);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // A command answered at once; a CommandError (or any exception) rejects.
  void add_command(const std::string& name, SyncHandler handler);
  // A command that answers later through its Reply (for work off the UI thread).
  void add_async_command(const std::string& name, AsyncHandler handler);

  // The names of every registered command.
  std::set<std::string, std::less<>> command_names() const;

  // Entry point for every page message (UI thread).
  void handle_message(const std::string& label, const std::string& text);
  // The script every page runs at document start: desktop flag, window label, transport.
  std::string document_start_script(const std::string& label) const;

  // The channel the page passed as an argument (an object {"__channel": id}).
  Channel channel_argument(const Invocation& invocation, const char* name) const;

  // Delivers an event to the matching listeners.
  void emit(const EventTarget& target, const std::string& event, const Json& payload);

  Platform& platform() { return platform_; }
  EventListeners& listeners() { return listeners_; }
  ResourceTable& resources() { return resources_; }

 private:
  void dispatch(Invocation invocation, Reply reply);
  void forget_page(const std::string& label);

  Platform& platform_;
  Grant grant_;
  std::string secret_;  // proves a message came from our own page script
  std::shared_ptr<PageOutbox> outbox_;
  std::map<std::string, AsyncHandler, std::less<>> commands_;
  EventListeners listeners_;
  ResourceTable resources_;
};

// Reads a required argument of the given JSON type; a missing or mistyped one rejects.
const Json& required_argument(const Invocation& invocation, const char* name, Json::value_t type);
std::string string_argument(const Invocation& invocation, const char* name);
std::uint64_t id_argument(const Invocation& invocation, const char* name);

// Window labels and event names: non-empty, of letters, digits, -, /, : and _.
bool is_valid_name(std::string_view name);

}  // namespace tarnwell::shell
