// The bridge's dispatch: call ids, the grant check, events addressed by label, channels,
// and the window commands, against a fake platform.
#include <gtest/gtest.h>

#include <thread>

#include "fake_platform.hpp"
#include "shell/bridge.hpp"
#include "shell/commands/events.hpp"
#include "shell/commands/windows.hpp"

namespace tarnwell::shell {
namespace {

using testing::FakePlatform;
using Json = nlohmann::json;

// Tests the Bridge's message dispatch against FakePlatform, which records every script the bridge
// runs as a PageMessage and holds posts from other threads until drain. Each test feeds a page
// envelope into the handler the bridge installed with set_page_message_handler. It then reads
// replies and callbacks back from platform.sent, matching replies by call id and callbacks by the
// window label they were sent to. The fixture registers the window and event commands plus a fixed
// version command, and tests add more with add_command or add_async_command. The cases cover the
// grant check, malformed and oversized messages, event targeting, channels fed from worker
// threads, and window command validation.
class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest() : bridge(platform, default_grant()) {
    // These are the windows the fake reports as existing. A call from any other label, such as
    // "intruder", is refused.
    platform.labels = {"main", "task-reminder-popup"};
    register_window_commands(bridge);
    register_event_commands(bridge);
    // A command with a fixed answer and no side effects, for checking replies alone.
    bridge.add_command("plugin:app|version", [](const Invocation&) { return Json("0.1.8"); });
  }

  std::uint64_t invoke(const std::string& label, const std::string& cmd, Json args = Json::object()) {
    // Ids start at 1 and rise with each call, so reply_to can find each answer.
    const std::uint64_t id = next_id++;
    post(label, {{"id", id}, {"cmd", cmd}, {"args", std::move(args)}});
    return id;
  }
  // Sends any message, including non-calls such as {"loaded": true}, wrapped in the envelope with
  // the page secret.
  void post(const std::string& label, const Json& message) {
    platform.on_message(label, testing::page_message(platform, message));
  }
  Json value_of(std::uint64_t id) const {
    const Json answer = platform.reply_to(id);
    // EXPECT only records a failure. Returning null keeps the test running so later checks still
    // report.
    EXPECT_TRUE(answer.is_object() && answer["ok"] == true) << answer.dump();
    return answer.is_object() ? answer.value("value", Json()) : Json();
  }
  std::string error_of(std::uint64_t id) const {
    const Json answer = platform.reply_to(id);
    EXPECT_TRUE(answer.is_object() && answer["ok"] == false) << answer.dump();
    // value() falls back to an empty string when the key is missing, so a rejection without an
    // error text reads as empty.
    return answer.is_object() ? answer.value("error", "") : "";
  }
  // Callback invocations received by window `label`.
  std::vector<Json> callbacks(const std::string& label) const {
    std::vector<Json> found;
    // The list follows send order, so indexes match delivery order.
    for (const auto& sent : platform.sent) {
      if (sent.label == label && sent.message["kind"] == "callback") found.push_back(sent.message);
    }
    return found;
  }

  // Declared before bridge because members are initialized in declaration order and the bridge's
  // constructor takes the platform.
  FakePlatform platform;
  Bridge bridge;
  std::uint64_t next_id = 1;
};

TEST_F(BridgeTest, AnswersEachCallByItsIdInTheCallingWindow) {
  const auto first = invoke("main", "plugin:app|version");
  const auto second = invoke("task-reminder-popup", "plugin:window|get_all_windows");
  EXPECT_EQ(value_of(first), "0.1.8");
  EXPECT_EQ(value_of(second), Json({"main", "task-reminder-popup"}));
  // Exactly two scripts ran, so nothing extra was sent to either window.
  ASSERT_EQ(platform.sent.size(), 2u);
  EXPECT_EQ(platform.sent[0].label, "main");
  EXPECT_EQ(platform.sent[1].label, "task-reminder-popup");
}

TEST_F(BridgeTest, RejectsRefusedUnknownAndMalformedCalls) {
  struct Case {
    std::string label;
    std::string cmd;
    Json args;
    std::string error_part;
  };
  // The first three calls are refused by the grant for that window. "intruder" is not a known
  // label. updater|check is granted but has no handler here, so it fails later with "not found".
  // The last two get past dispatch and fail in the window command itself: an unknown label, and a
  // size given in Physical units when only Logical ones are taken.
  const std::vector<Case> cases = {
      {"main", "plugin:window|set_always_on_top", Json::object(), "not allowed"},
      {"main", "plugin:window|close", Json::object(), "not allowed"},
      {"task-reminder-popup", "plugin:window|set_focus", Json::object(), "not allowed"},
      {"intruder", "plugin:app|version", Json::object(), "not allowed"},
      {"main", "plugin:updater|check", Json::object(), "not found"},  // granted, not registered here
      {"main", "plugin:app|version", Json::array({1}), "args must be an object"},
      {"main", "plugin:window|show", {{"label", "nowhere"}}, "window not found"},
      {"main",
       "plugin:window|set_size",
       {{"label", "main"}, {"value", {{"Physical", {{"width", 1}, {"height", 1}}}}}},
       "Logical"},
  };
  for (const Case& c : cases) {
    const auto id = invoke(c.label, c.cmd, c.args);
    // Only a fragment of the error is compared, so the wording around it may change.
    EXPECT_NE(error_of(id).find(c.error_part), std::string::npos) << c.cmd << " from " << c.label;
  }
}

TEST_F(BridgeTest, DropsMessagesWithoutThePageSecret) {
  // A wrong secret, a bare message outside the envelope, and text that is not JSON are all dropped
  // without any reply.
  platform.on_message("main", Json{{"s", "0123"}, {"m", {{"id", 1}, {"cmd", "plugin:app|version"}}}}.dump());
  platform.on_message("main", Json{{"id", 2}, {"cmd", "plugin:app|version"}}.dump());
  platform.on_message("main", "not json");
  EXPECT_TRUE(platform.sent.empty());
}

TEST_F(BridgeTest, AcceptsTheEnvelopeEncodedAsAJsonString) {
  const std::string envelope = testing::page_message(platform, {{"id", 7}, {"cmd", "plugin:app|version"}});
  // The envelope is encoded a second time as a JSON string, and the bridge unwraps that extra
  // level.
  platform.on_message("main", Json(envelope).dump());
  EXPECT_EQ(value_of(7), "0.1.8");
}

TEST_F(BridgeTest, StartScriptMarksTheDesktopAndNamesTheWindow) {
  const std::string script = platform.start_script("task-reminder-popup");
  // The script sets the desktop marker and the window's label as property values. It also checks
  // the page's protocol and posts through the expression page_message_poster returns, which is
  // window.fakeHost here.
  EXPECT_NE(script.find("__TARNWELL_DESKTOP__', { value: true }"), std::string::npos);
  EXPECT_NE(script.find("__TARNWELL_WINDOW_LABEL__', { value: \"task-reminder-popup\" }"), std::string::npos);
  EXPECT_NE(script.find("location.protocol !== \"tarnwell:\""), std::string::npos);
  // Pages post through whatever the platform layer names.
  EXPECT_NE(script.find("var handler = window.fakeHost;"), std::string::npos);
}

TEST_F(BridgeTest, EventsReachListenersByLabel) {
  // The popup listens with target Any; main listens for events addressed to the popup;
  // a second main listener with target Any must not see events addressed to the popup.
  const auto in_popup = invoke("task-reminder-popup", "plugin:event|listen", {{"event", "sync"}, {"handler", 11}});
  const auto for_popup = invoke(
      "main", "plugin:event|listen",
      {{"event", "sync"}, {"target", {{"kind", "AnyLabel"}, {"label", "task-reminder-popup"}}}, {"handler", 12}});
  invoke("main", "plugin:event|listen", {{"event", "sync"}, {"target", {{"kind", "Any"}}}, {"handler", 13}});
  // A different event name, so handler 14 never fires in this test.
  invoke("main", "plugin:event|listen", {{"event", "other"}, {"handler", 14}});

  // This emit reaches handler 11, the popup's own, and handler 12, main listening for the popup's
  // label. Handler 13 listens in main with target Any and is not reached.
  invoke(
      "main", "plugin:event|emit_to",
      {{"target", {{"kind", "AnyLabel"}, {"label", "task-reminder-popup"}}}, {"event", "sync"}, {"payload", {1, 2}}});

  const auto popup_calls = callbacks("task-reminder-popup");
  ASSERT_EQ(popup_calls.size(), 1u);
  EXPECT_EQ(popup_calls[0]["callback"], 11);
  // Each callback value carries the event name, the listener id that listen returned, and the
  // payload.
  EXPECT_EQ(popup_calls[0]["value"], (Json{{"event", "sync"}, {"id", value_of(in_popup)}, {"payload", {1, 2}}}));
  const auto main_calls = callbacks("main");
  ASSERT_EQ(main_calls.size(), 1u);
  EXPECT_EQ(main_calls[0]["callback"], 12);
  EXPECT_EQ(main_calls[0]["value"]["id"], value_of(for_popup));

  // A global emit reaches every listener of the name.
  invoke("task-reminder-popup", "plugin:event|emit", {{"event", "sync"}, {"payload", "all"}});
  // The global emit reaches 11, 12 and 13 but not 14. Main now has 1 + 2 = 3 callbacks and the
  // popup 1 + 1 = 2.
  EXPECT_EQ(callbacks("main").size(), 3u);
  EXPECT_EQ(callbacks("task-reminder-popup").size(), 2u);
}

TEST_F(BridgeTest, UnlistenRemovesOnlyTheCallersOwnListener) {
  const auto id = value_of(invoke("task-reminder-popup", "plugin:event|listen", {{"event", "e"}, {"handler", 5}}));
  // The target may also be given as a plain label string instead of an object.
  const Json emit = {{"target", "task-reminder-popup"}, {"event", "e"}};

  // Main tries to remove the popup's listener. This has no effect, so the next emit still arrives.
  invoke("main", "plugin:event|unlisten", {{"event", "e"}, {"eventId", id}});
  invoke("main", "plugin:event|emit_to", emit);
  EXPECT_EQ(callbacks("task-reminder-popup").size(), 1u);

  invoke("task-reminder-popup", "plugin:event|unlisten", {{"event", "e"}, {"eventId", id}});
  invoke("main", "plugin:event|emit_to", emit);
  // The popup's own unlisten removes it, so the count stays at 1.
  EXPECT_EQ(callbacks("task-reminder-popup").size(), 1u);
}

TEST_F(BridgeTest, ANewDocumentDropsTheWindowsListeners) {
  invoke("task-reminder-popup", "plugin:event|listen", {{"event", "e"}, {"handler", 5}});
  // The loaded message marks a new document in the popup, and the bridge forgets that window's
  // listeners.
  post("task-reminder-popup", {{"loaded", true}});
  invoke("main", "plugin:event|emit_to", {{"target", "task-reminder-popup"}, {"event", "e"}});
  EXPECT_TRUE(callbacks("task-reminder-popup").empty());
}

TEST_F(BridgeTest, InvalidEventNamesAreRejected) {
  // An empty name, a name with a space, and a name with angle brackets are each refused.
  for (const char* name : {"", "a b", "x<script>"}) {
    EXPECT_FALSE(error_of(invoke("main", "plugin:event|listen", {{"event", name}, {"handler", 1}})).empty()) << name;
  }
}

TEST_F(BridgeTest, ChannelMessagesFromAWorkerArriveNumberedInOrder) {
  // An async handler gets a Reply it can resolve later, here from another thread.
  bridge.add_async_command("plugin:updater|download", [this](const Invocation& invocation, Reply reply) {
    const Channel channel = bridge.channel_argument(invocation, "onEvent");
    // The join means all 50 sends and the resolve have run on the worker before invoke returns.
    std::thread([channel, reply] {
      for (int i = 0; i < 50; ++i) channel.send(i);
      reply.resolve("done");
    }).join();
  });
  const auto id = invoke("main", "plugin:updater|download", {{"onEvent", {{"__channel", 9}}}});
  // Sends from the worker go through post_to_ui. Only drain runs them: 50 channel messages plus 1
  // reply make 51 tasks.
  EXPECT_TRUE(platform.sent.empty()) << "worker answers go through the UI thread";
  EXPECT_EQ(platform.drain(), 51u);

  const auto messages = callbacks("main");
  ASSERT_EQ(messages.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(messages[i]["callback"], 9);
    // Each channel message is wrapped with its index, counted from 0, next to the sent value.
    EXPECT_EQ(messages[i]["value"], (Json{{"index", i}, {"message", i}}));
  }
  EXPECT_EQ(value_of(id), "done");
  // The reply was posted after the channel messages and runs after them.
  EXPECT_EQ(platform.sent.back().message["kind"], "reply") << "the reply follows the channel messages";
}

TEST_F(BridgeTest, AReplyIsSentOnlyOnce) {
  // Only the first resolve counts. The later reject and resolve send nothing.
  bridge.add_async_command("plugin:updater|check", [](const Invocation&, Reply reply) {
    reply.resolve(1);
    reply.reject("late");
    reply.resolve(2);
  });
  const auto id = invoke("main", "plugin:updater|check");
  EXPECT_EQ(value_of(id), 1);
  EXPECT_EQ(platform.sent.size(), 1u);
}

TEST_F(BridgeTest, ACallbackArgumentMustBeAChannel) {
  bridge.add_async_command("plugin:updater|download", [this](const Invocation& invocation, Reply reply) {
    // A plain number where a channel object is expected makes channel_argument throw. The
    // rejection names the argument.
    bridge.channel_argument(invocation, "onEvent");
    reply.resolve();
  });
  EXPECT_NE(error_of(invoke("main", "plugin:updater|download", {{"onEvent", 3}})).find("onEvent"), std::string::npos);
}

// --- window commands ---------------------------------------------------------------------------

const Json kPopupOptions = {{"label", "popup-2"},
                            {"url", "/"},
                            {"title", "待办提醒"},
                            {"width", 420},
                            {"height", 266},
                            {"x", 1164},
                            {"y", 718},
                            {"visible", false},
                            {"resizable", false},
                            {"minimizable", false},
                            {"maximizable", false},
                            {"closable", false},
                            {"decorations", false},
                            {"transparent", true},
                            {"alwaysOnTop", true},
                            {"skipTaskbar", true},
                            {"focus", false},
                            {"shadow", true},
                            {"preventOverflow", true}};

TEST_F(BridgeTest, CreatesAWindowWithThePopupOptionsAndAnnouncesIt) {
  // Main listens for the created event addressed to the new label before the window exists.
  invoke("main", "plugin:event|listen",
         {{"event", kWindowCreatedEvent}, {"target", {{"kind", "AnyLabel"}, {"label", "popup-2"}}}, {"handler", 21}});
  const auto id = invoke("main", "plugin:webview|create_webview_window", {{"options", kPopupOptions}});
  // On success the call resolves with null.
  EXPECT_EQ(value_of(id), nullptr);

  ASSERT_EQ(platform.created.size(), 1u);
  const WindowOptions& o = platform.created[0];
  EXPECT_EQ(o.label, "popup-2");
  EXPECT_EQ(o.url, "/");
  EXPECT_EQ(o.title, "待办提醒");
  // width and height become size, and x and y become position. Both are optional in WindowOptions.
  ASSERT_TRUE(o.size && o.position);
  EXPECT_EQ(o.size->width, 420);
  EXPECT_EQ(o.size->height, 266);
  EXPECT_EQ(o.position->x, 1164);
  EXPECT_EQ(o.position->y, 718);
  EXPECT_FALSE(o.visible || o.resizable || o.minimizable || o.maximizable || o.closable || o.decorations || o.focus);
  EXPECT_TRUE(o.transparent && o.always_on_top && o.skip_taskbar && o.shadow && o.prevent_overflow);

  const auto events = callbacks("main");
  // The created event reaches main because its listener targets the label popup-2.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["value"]["event"], kWindowCreatedEvent);
}

TEST_F(BridgeTest, AFailedCreationRejectsAndSendsTheErrorEvent) {
  invoke("main", "plugin:event|listen",
         {{"event", kWindowErrorEvent}, {"target", {{"kind", "AnyLabel"}, {"label", "popup-2"}}}, {"handler", 22}});
  // A non-empty create_error makes the fake's create_window fail with that text.
  platform.create_error = "no display";
  EXPECT_EQ(error_of(invoke("main", "plugin:webview|create_webview_window", {{"options", kPopupOptions}})),
            "no display");
  const auto events = callbacks("main");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["value"]["payload"], "no display");
}

TEST_F(BridgeTest, RefusesWindowOptionsThatCannotBeRight) {
  struct Case {
    const char* why;
    Json patch;
  };
  // Each case patches one field of otherwise valid options. In merge_patch a null removes the key,
  // so the last case keeps width but drops height.
  const std::vector<Case> cases = {
      {"existing label", {{"label", "main"}}},
      {"remote page", {{"url", "https://example.com/"}}},
      {"protocol-relative page", {{"url", "//example.com/"}}},
      {"script url", {{"url", "javascript:alert(1)"}}},
      {"empty label", {{"label", ""}}},
      {"label with spaces", {{"label", "a b"}}},
      {"text width", {{"width", "420"}}},
      {"width without height", {{"height", nullptr}}},
  };
  for (const Case& c : cases) {
    Json options = kPopupOptions;
    options.merge_patch(c.patch);
    EXPECT_FALSE(error_of(invoke("main", "plugin:webview|create_webview_window", {{"options", options}})).empty())
        << c.why;
  }
  // No refused option set reached the platform.
  EXPECT_TRUE(platform.created.empty());
}

TEST_F(BridgeTest, ShowsHidesSizesAndPlacesWindowsInLogicalUnits) {
  const std::string popup = "task-reminder-popup";
  // value_of also asserts that each call succeeded.
  value_of(invoke("main", "plugin:window|set_size",
                  {{"label", popup}, {"value", {{"Logical", {{"width", 420}, {"height", 426.5}}}}}}));
  value_of(invoke("main", "plugin:window|set_position",
                  {{"label", popup}, {"value", {{"Logical", {{"x", 16}, {"y", -8}}}}}}));
  value_of(invoke("main", "plugin:window|show", {{"label", popup}}));
  // A fractional logical height and a negative position are passed through as given.
  EXPECT_EQ(platform.sizes[popup].height, 426.5);
  EXPECT_EQ(platform.positions[popup].y, -8);
  EXPECT_TRUE(platform.visible[popup]);
  value_of(invoke("main", "plugin:window|hide", {{"label", popup}}));
  EXPECT_FALSE(platform.visible[popup]);
  // Without a label the calling window is meant.
  value_of(invoke(popup, "plugin:window|show"));
  EXPECT_TRUE(platform.visible[popup]);
}

TEST_F(BridgeTest, RefusesSizesAndPositionsTheWindowSystemCannotTake) {
  const std::string popup = "task-reminder-popup";
  const auto logical = [](double a, double b, const char* first, const char* second) {
    return Json{{"Logical", {{first, a}, {second, b}}}};
  };
  // A width beyond the int range, a huge height, zero, a negative width and 32768 are each
  // refused. The accepted 32767 below marks the upper bound.
  const std::vector<std::pair<Json, const char*>> sizes = {
      {logical(3e9, 300, "width", "height"), "窗口尺寸无效"},
      {logical(420, 1e300, "width", "height"), "窗口尺寸无效"},
      {logical(0, 300, "width", "height"), "窗口尺寸无效"},
      {logical(-420, 300, "width", "height"), "窗口尺寸无效"},
      {logical(32768, 300, "width", "height"), "窗口尺寸无效"},
  };
  for (const auto& [value, error] : sizes) {
    EXPECT_EQ(error_of(invoke("main", "plugin:window|set_size", {{"label", popup}, {"value", value}})), error) << value;
  }
  // Coordinates far beyond the int range are refused in either direction.
  for (const auto& value : {logical(1e300, 0, "x", "y"), logical(0, -3e9, "x", "y")}) {
    EXPECT_EQ(error_of(invoke("main", "plugin:window|set_position", {{"label", popup}, {"value", value}})),
              "窗口位置无效")
        << value;
  }
  // Refused sizes and positions never reach the platform.
  EXPECT_TRUE(platform.sizes.empty());
  EXPECT_TRUE(platform.positions.empty());
  value_of(
      invoke("main", "plugin:window|set_size", {{"label", popup}, {"value", logical(32767, 1, "width", "height")}}));
}

TEST_F(BridgeTest, FailuresInsideTheHostReachThePageAsShortChineseTexts) {
  // Granted commands this fixture leaves free, failing the two ways a command can.
  bridge.add_command("plugin:autostart|enable", [](const Invocation&) -> Json {
    throw std::runtime_error("filesystem error: cannot create directories [/home/user/.config]");
  });
  bridge.add_command("plugin:autostart|disable", [](const Invocation&) -> Json {
    throw CommandError("自启动设置失败", "cannot write /home/user/.config/autostart/tarnwell.desktop");
  });
  // A plain exception's text, with its path, is replaced by the generic kCommandFailed.
  EXPECT_EQ(error_of(invoke("main", "plugin:autostart|enable")), kCommandFailed);
  // A CommandError shows the page only its first text. The second, which holds the path, does not
  // reach the page.
  EXPECT_EQ(error_of(invoke("main", "plugin:autostart|disable")), "自启动设置失败");
}

TEST_F(BridgeTest, OversizedMessagesAreRefusedInThePageAndDroppedByTheHost) {
  const std::string script = platform.start_script("main");
  EXPECT_NE(script.find("text.length <= limit"), std::string::npos);
  EXPECT_NE(script.find("var limit = " + std::to_string(kMaxPageMessageChars) + ";"), std::string::npos);
  // The error text appears in the script as JSON with non-ASCII characters escaped, which is why
  // it is dumped with ensure_ascii.
  EXPECT_NE(script.find(Json(kMessageTooLarge).dump(-1, ' ', true)), std::string::npos);
  // A message three times the limit posted directly is dropped without a reply.
  post("main",
       {{"id", 1}, {"cmd", "plugin:app|version"}, {"args", {{"pad", std::string(3 * kMaxPageMessageChars, 'x')}}}});
  EXPECT_TRUE(platform.sent.empty());
  // The bridge still answers normally after dropping it.
  value_of(invoke("main", "plugin:app|version"));
}

TEST_F(BridgeTest, MonitorsCarryPhysicalGeometryAndScale) {
  // With no monitor known, the answer is null.
  EXPECT_EQ(value_of(invoke("main", "plugin:window|current_monitor")), nullptr);
  platform.monitor = Monitor{"DP-1", 2.0, {0, 0}, {3200, 2000}, {{0, 64}, {3200, 1936}}};
  // Monitor fields are sent in camelCase, with the work area nested as its own position and size.
  EXPECT_EQ(value_of(invoke("main", "plugin:window|primary_monitor")),
            (Json{{"name", "DP-1"},
                  {"scaleFactor", 2.0},
                  {"position", {{"x", 0}, {"y", 0}}},
                  {"size", {{"width", 3200}, {"height", 2000}}},
                  {"workArea", {{"position", {{"x", 0}, {"y", 64}}}, {"size", {{"width", 3200}, {"height", 1936}}}}}}));
}

}  // namespace
}  // namespace tarnwell::shell
