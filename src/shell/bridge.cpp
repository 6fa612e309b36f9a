/*
 * Carries commands from page script to host handlers and answers by running script in the calling
 * window. Every page gets a start script embedding a random secret made once per Bridge.
 * handle_message drops anything without that secret, builds an Invocation, and dispatch checks the
 * window's grant before calling the handler. Replies, channel messages and events all leave
 * through one shared PageOutbox.
 */
#include "shell/bridge.hpp"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>

namespace tarnwell::shell {
namespace {

// Pages of any other origin (should a window ever show one) get no bridge at all.
constexpr const char* kPageProtocol = "tarnwell:";

// sodium_init must succeed before randombytes_buf is used; the 16 bytes become a 32-character hex
// string, which sodium_bin2hex writes into hex with its terminator.
std::string random_secret() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// Unequal lengths fail at once; equal ones go to sodium_memcmp, whose running time does not depend
// on where the bytes differ.
bool same_secret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// JSON is a JavaScript expression; ASCII-only output keeps U+2028 and friends out of the script.
std::string script_literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

// A call of page callback `callback` with `value`; channels and event listeners are both callbacks.
Json callback_message(std::uint64_t callback, const Json& value) {
  return {{"kind", "callback"}, {"callback", callback}, {"value", value}};
}

}  // namespace

void log(const std::string& line) { std::cerr << "tarnwell: " << line << std::endl; }

std::string refusal_text(const std::string& command, const std::exception& error) {
  // A CommandError's message goes to the page as it is; any other exception is only logged and
  // replaced by kCommandFailed.
  if (const auto* refusal = dynamic_cast<const CommandError*>(&error)) {
    if (!refusal->detail().empty()) log(command + ": " + refusal->detail());
    return refusal->what();
  }
  log(command + ": " + error.what());
  return kCommandFailed;
}

// --- PageOutbox ---------------------------------------------------------------------------

PageOutbox::PageOutbox(Platform& platform) : platform_(platform), ui_thread_(std::this_thread::get_id()) {}

void PageOutbox::send(const std::string& label, const Json& message) {
  // The guards make a message that arrives while receive is still null a no-op in the page instead
  // of a script error.
  std::string script = "window.__TARNWELL_IPC__&&window.__TARNWELL_IPC__.receive&&window.__TARNWELL_IPC__.receive(" +
                       script_literal(message) + ")";
  // ui_thread_ is the thread that built the outbox; a call from any other thread hands the script
  // to post_to_ui so that it runs there.
  if (std::this_thread::get_id() == ui_thread_) {
    platform_.run_script(label, script);
    return;
  }
  platform_.post_to_ui(
      [&platform = platform_, label, script = std::move(script)] { platform.run_script(label, script); });
}

// --- Reply ----------------------------------------------------------------------------------

struct Reply::State {
  std::shared_ptr<PageOutbox> outbox;
  std::string label;
  std::uint64_t id;
  std::atomic<bool> answered{false};
};

Reply::Reply(std::shared_ptr<PageOutbox> outbox, std::string label, std::uint64_t id)
    : state_(std::make_shared<State>(std::move(outbox), std::move(label), id)) {}

void Reply::resolve(const Json& value) const {
  // exchange returns the previous flag, so only the first answer across all copies of this Reply
  // is sent and later ones are dropped.
  if (state_->answered.exchange(true)) return;
  state_->outbox->send(state_->label, {{"kind", "reply"}, {"id", state_->id}, {"ok", true}, {"value", value}});
}

void Reply::reject(const std::string& error) const {
  if (state_->answered.exchange(true)) return;
  state_->outbox->send(state_->label, {{"kind", "reply"}, {"id", state_->id}, {"ok", false}, {"error", error}});
}

// --- Channel --------------------------------------------------------------------------------

struct Channel::State {
  std::shared_ptr<PageOutbox> outbox;
  std::string label;
  std::uint64_t callback;
  std::mutex mutex;
  std::uint64_t next_index = 0;
};

Channel::Channel(std::shared_ptr<PageOutbox> outbox, std::string label, std::uint64_t callback)
    : state_(std::make_shared<State>(std::move(outbox), std::move(label), callback)) {}

void Channel::send(const Json& message) const {
  // Numbering and queueing under one lock keeps the queue in index order.
  std::lock_guard lock(state_->mutex);
  // Indices start at 0 per channel and are shared by every copy, since copies hold the same State.
  const std::uint64_t index = state_->next_index++;
  state_->outbox->send(state_->label, callback_message(state_->callback, {{"index", index}, {"message", message}}));
}

// --- Bridge ---------------------------------------------------------------------------------

Bridge::Bridge(Platform& platform, Grant grant)
    : platform_(platform),
      grant_(std::move(grant)),
      secret_(random_secret()),
      outbox_(std::make_shared<PageOutbox>(platform)) {
  platform_.set_page_message_handler(
      [this](const std::string& label, const std::string& text) { handle_message(label, text); });
  platform_.add_document_start_script([this](const std::string& label) { return document_start_script(label); });
  // Handle ids are 32-bit, so a larger number is refused before the cast and cannot wrap onto
  // another handle; close also refuses a handle of another window.
  add_command("plugin:resources|close", [this](const Invocation& invocation) {
    const auto rid = id_argument(invocation, "rid");
    if (rid > UINT32_MAX || !resources_.close(invocation.label, static_cast<std::uint32_t>(rid))) {
      throw CommandError("resource id " + std::to_string(rid) + " is invalid");
    }
    return Json(nullptr);
  });
}

void Bridge::add_command(const std::string& name, SyncHandler handler) {
  // Wraps a synchronous handler as an asynchronous one; an exception escapes before resolve, and
  // dispatch turns it into a rejection. Registering a name again replaces the earlier handler.
  commands_[name] = [handler = std::move(handler)](const Invocation& invocation, Reply reply) {
    reply.resolve(handler(invocation));
  };
}

void Bridge::add_async_command(const std::string& name, AsyncHandler handler) { commands_[name] = std::move(handler); }

std::set<std::string, std::less<>> Bridge::command_names() const {
  std::set<std::string, std::less<>> names;
  for (const auto& [name, handler] : commands_) names.insert(name);
  return names;
}

// The page checks its own protocol before exposing anything. post wraps each message as {s:
// secret, m: message}. Text over the limit is not sent; if the call has a numeric id, a rejecting
// reply is queued with setTimeout. The globals are defined without being writable, and the last
// post announces a fresh document.
std::string Bridge::document_start_script(const std::string& label) const {
  return "(function () {\n"
         "  var handler = " +
         platform_.page_message_poster() +
         ";\n"
         "  if (!handler || location.protocol !== " +
         script_literal(kPageProtocol) +
         ") return;\n"
         "  var secret = " +
         script_literal(secret_) +
         ";\n"
         "  var limit = " +
         std::to_string(kMaxPageMessageChars) +
         ";\n"
         // An oversized call is refused here, before the page's text is copied to the host.
         "  function post(message) {\n"
         "    var text = JSON.stringify({ s: secret, m: message });\n"
         "    if (text.length <= limit) return handler.postMessage(text);\n"
         "    if (message && typeof message.id === 'number') setTimeout(function () {\n"
         "      var receive = window.__TARNWELL_IPC__.receive;\n"
         "      if (receive) receive({ kind: 'reply', id: message.id, ok: false, error: " +
         script_literal(kMessageTooLarge) +
         " });\n"
         "    }, 0);\n"
         "  }\n"
         "  Object.defineProperty(window, '__TARNWELL_DESKTOP__', { value: true });\n"
         "  Object.defineProperty(window, '__TARNWELL_WINDOW_LABEL__', { value: " +
         script_literal(label) +
         " });\n"
         "  Object.defineProperty(window, '__TARNWELL_IPC__', { value: { post: post, receive: null } });\n"
         "  post({ loaded: true });\n"
         "})();\n";
}

void Bridge::handle_message(const std::string& label, const std::string& text) {
  // The page script refuses larger calls itself; this catches a page that went around it
  // (UTF-8 takes at most three bytes per UTF-16 unit).
  if (text.size() > 3 * kMaxPageMessageChars) {
    log("dropped a bridge message of " + std::to_string(text.size()) + " bytes from window \"" + label + "\"");
    return;
  }
  // Parsing without exceptions turns invalid text into a discarded value, which then fails the
  // is_object check.
  Json envelope = Json::parse(text, nullptr, false);
  // A platform layer may hand over the posted string JSON-encoded once more.
  if (envelope.is_string()) envelope = Json::parse(envelope.get<std::string>(), nullptr, false);
  if (!envelope.is_object() || !envelope.contains("s") || !envelope["s"].is_string() ||
      !same_secret(envelope["s"].get<std::string>(), secret_)) {
    log("dropped a bridge message from window \"" + label + "\" without the page secret");
    return;
  }
  const Json& message = envelope["m"];
  if (!message.is_object()) return;
  // The start script posts {loaded: true} each time a document starts; that message resets the
  // window's state and never reaches a command.
  if (message.value("loaded", false)) {
    forget_page(label);
    return;
  }
  // Without a readable unsigned id there is nowhere to answer, so the message is dropped; after
  // this point every failure is answered with a rejection.
  if (!message.contains("id") || !message["id"].is_number_unsigned()) return;
  Reply reply(outbox_, label, message["id"].get<std::uint64_t>());
  if (!message.contains("cmd") || !message["cmd"].is_string()) {
    reply.reject("invalid bridge message: cmd must be a text");
    return;
  }
  // args defaults to an empty object, so commands without arguments may leave it out.
  Invocation invocation{label, message["cmd"].get<std::string>(), message.value("args", Json::object())};
  if (!invocation.args.is_object()) {
    reply.reject("invalid bridge message: args must be an object");
    return;
  }
  dispatch(std::move(invocation), std::move(reply));
}

void Bridge::dispatch(Invocation invocation, Reply reply) {
  // The grant is checked before the lookup, so a window without permission gets the same kind of
  // refusal whether or not the command exists.
  if (!grant_.allows(invocation.label, invocation.command)) {
    reply.reject("command " + invocation.command + " is not allowed for window \"" + invocation.label + "\"");
    return;
  }
  const auto it = commands_.find(invocation.command);
  if (it == commands_.end()) {
    reply.reject("command " + invocation.command + " not found");
    return;
  }
  // An async handler that already answered and then throws changes nothing for the page, since
  // Reply ignores a second answer.
  try {
    it->second(invocation, reply);
  } catch (const std::exception& e) {
    reply.reject(refusal_text(invocation.command, e));
  }
}

void Bridge::forget_page(const std::string& label) {
  // A new document in that window: the old page's listeners and handles are gone with it.
  listeners_.remove_window(label);
  resources_.close_window(label);
}

Channel Bridge::channel_argument(const Invocation& invocation, const char* name) const {
  const Json& value = required_argument(invocation, name, Json::value_t::object);
  if (!value.contains("__channel") || !value["__channel"].is_number_unsigned()) {
    throw CommandError(std::string("argument ") + name + " must be a channel");
  }
  return Channel(outbox_, invocation.label, value["__channel"].get<std::uint64_t>());
}

void Bridge::emit(const EventTarget& target, const std::string& event, const Json& payload) {
  // matching returns copies; each listener gets its own callback message with the event name and
  // its listener id.
  for (const EventListener& listener : listeners_.matching(target, event)) {
    outbox_->send(listener.window,
                  callback_message(listener.handler, {{"event", event}, {"id", listener.id}, {"payload", payload}}));
  }
}

// --- arguments --------------------------------------------------------------------------------

const Json& required_argument(const Invocation& invocation, const char* name, Json::value_t type) {
  const auto it = invocation.args.find(name);
  // A requested unsigned type accepts any unsigned number, and a requested float accepts any
  // number, so 3 passes as number_float but -1 fails number_unsigned.
  const bool matches = it != invocation.args.end() &&
                       (it->type() == type || (type == Json::value_t::number_unsigned && it->is_number_unsigned()) ||
                        (type == Json::value_t::number_float && it->is_number()));
  if (!matches) throw CommandError(std::string("missing or invalid argument ") + name);
  return *it;
}

std::string string_argument(const Invocation& invocation, const char* name) {
  return required_argument(invocation, name, Json::value_t::string).get<std::string>();
}

std::uint64_t id_argument(const Invocation& invocation, const char* name) {
  return required_argument(invocation, name, Json::value_t::number_unsigned).get<std::uint64_t>();
}

bool is_valid_name(std::string_view name) {
  // Only ASCII letters, digits and - / : _ pass: "main" and "app:ready" are valid; an empty name
  // or one with a space or dot is not.
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

}  // namespace tarnwell::shell
