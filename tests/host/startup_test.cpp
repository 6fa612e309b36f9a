// Start-up of the host against a recording platform: the configuration thread, the
// notification-area icon and its menu, the show-main-window routine and close requests.
#include <gtest/gtest.h>
#include <pthread.h>

#include "fake_platform.hpp"
#include "main/command_line.hpp"
#include "main/config_thread.hpp"
#include "main/startup.hpp"
#include "shell/icon.hpp"

namespace tarnwell::app {
namespace {

using shell::testing::FakePlatform;

// Records the calls the start-up code makes, in order.
class RecordingPlatform : public FakePlatform {
 public:
  // Each overridden call appends a line such as "show main", so tests can compare the exact order
  // of the calls.
  std::vector<std::string> calls;
  std::optional<shell::TrayOptions> tray;
  std::optional<shell::RgbaImage> icon;
  shell::CloseRequestHandler close_handler;
  std::string tray_error;

  // Forwarding to FakePlatform keeps its visible map current, and the close-request test reads
  // that map.
  bool show_window(const std::string& label) override {
    calls.push_back("show " + label);
    return FakePlatform::show_window(label);
  }
  bool hide_window(const std::string& label) override {
    calls.push_back("hide " + label);
    return FakePlatform::hide_window(label);
  }
  bool unminimize_window(const std::string& label) override {
    calls.push_back("unminimize " + label);
    return true;
  }
  bool focus_window(const std::string& label) override {
    calls.push_back("focus " + label);
    return false;  // a failing step must not stop the routine
  }
  bool set_window_icon(const std::string& label, const shell::RgbaImage& image) override {
    calls.push_back("icon " + label);
    icon = image;
    return true;
  }
  void set_close_request_handler(shell::CloseRequestHandler handler) override { close_handler = std::move(handler); }
  // A non-empty tray_error makes tray creation fail with that text. Otherwise the options, menu
  // callbacks included, are kept so tests can invoke them.
  bool create_tray(const shell::TrayOptions& options, std::string& error) override {
    if (!tray_error.empty()) {
      error = tray_error;
      return false;
    }
    tray = options;
    return true;
  }
};

class StartupStep : public ::testing::Test {
 protected:
  // Every test starts after a successful start-up with the tray created. calls is cleared, so only
  // what the test itself triggers gets recorded.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(run_startup_step(platform, config, error)) << error;
    ASSERT_TRUE(platform.tray);
    platform.calls.clear();
  }

  shell::AppConfig config = shell::build_app_config();
  RecordingPlatform platform;
};

TEST_F(StartupStep, SetsTheDecodedIconOnTheMainWindowAndTheTray) {
  // A fresh platform is used because SetUp already cleared the fixture's record. Start-up itself
  // records only the window icon, and the tray gets the same pixels.
  RecordingPlatform fresh;
  std::string error;
  ASSERT_TRUE(run_startup_step(fresh, config, error));
  EXPECT_EQ(fresh.calls, std::vector<std::string>{"icon main"});
  ASSERT_TRUE(fresh.icon && fresh.tray->icon);
  EXPECT_EQ(fresh.icon->width, 512);
  EXPECT_EQ(fresh.tray->icon->pixels, fresh.icon->pixels);
}

TEST_F(StartupStep, TrayHasTheTooltipAndTheTwoEntriesInOrder) {
  // The menu ids "show" and "quit" are what on_menu dispatches on, and the texts are what the user
  // sees.
  EXPECT_EQ(platform.tray->tooltip, "项目Tarnwell");
  ASSERT_EQ(platform.tray->menu.size(), 2u);
  EXPECT_EQ(platform.tray->menu[0].id, "show");
  EXPECT_EQ(platform.tray->menu[0].text, "显示窗口");
  EXPECT_EQ(platform.tray->menu[1].id, "quit");
  EXPECT_EQ(platform.tray->menu[1].text, "退出");
}

TEST_F(StartupStep, ShowEntryAndDoubleClickRunTheShowMainWindowRoutine) {
  // Both the menu entry and the double click run show, unminimize and focus, in that order.
  const std::vector<std::string> routine{"show main", "unminimize main", "focus main"};
  platform.tray->on_menu("show");
  EXPECT_EQ(platform.calls, routine);
  platform.calls.clear();
  platform.tray->on_left_double_click();
  EXPECT_EQ(platform.calls, routine);
}

TEST_F(StartupStep, UnknownMenuEntriesAreIgnored) {
  // An id with no matching entry records nothing and does not exit.
  platform.tray->on_menu("settings");
  EXPECT_TRUE(platform.calls.empty());
}

TEST_F(StartupStep, QuitEndsTheProcessWithCodeZero) {
  // EXPECT_EXIT runs the call in a child process, so quitting does not end the test program.
  EXPECT_EXIT(platform.tray->on_menu("quit"), ::testing::ExitedWithCode(0), "");
}

TEST(StartupStepFailure, AFailingTrayIsReported) {
  RecordingPlatform platform;
  platform.tray_error = "no tray";
  std::string error;
  EXPECT_FALSE(run_startup_step(platform, shell::build_app_config(), error));
  EXPECT_EQ(error, "no tray");
}

TEST(StartupStepFailure, ABrokenPngFallsBackToTheDefaultIcon) {
  RecordingPlatform platform;
  shell::AppConfig config = shell::build_app_config();
  const std::vector<unsigned char> broken{1, 2, 3};
  // Three bytes cannot be a PNG, so the window icon falls back to the default side length.
  config.icon_png = broken;
  std::string error;
  ASSERT_TRUE(run_startup_step(platform, config, error));
  ASSERT_TRUE(platform.icon);
  EXPECT_EQ(platform.icon->width, shell::kDefaultIconSide);
}

TEST(CloseRequests, EveryWindowIsHiddenAndTheCloseCancelled) {
  RecordingPlatform platform;
  // hide_on_close installs the handler. For each label it hides that window and returns true,
  // which the test reads as the close being cancelled.
  hide_on_close(platform);
  ASSERT_TRUE(platform.close_handler);
  for (const std::string label : {"main", "task-reminder-popup"}) {
    EXPECT_TRUE(platform.close_handler(label)) << label;
    EXPECT_FALSE(platform.visible[label]) << label;
  }
  EXPECT_EQ(platform.calls, (std::vector<std::string>{"hide main", "hide task-reminder-popup"}));
}

TEST(ConfigThread, BuildsOnAThreadWithAnEightMebibyteStack) {
  const pthread_t caller = pthread_self();
  std::size_t stack_size = 0;
  bool other_thread = false;
  // The builder records its own thread's stack size and identity from inside. pthread_getattr_np
  // is a GNU extension that reports the attributes of the running thread.
  const auto config = build_config_on_large_stack([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    other_thread = !pthread_equal(caller, pthread_self());
    return shell::build_app_config();
  });
  EXPECT_TRUE(other_thread);
  // 8 × 1024 × 1024 = 8,388,608 bytes. The check is "at least" because the system may round the
  // size up.
  EXPECT_GE(stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(config.identity.product_name, "Tarnwell");
}

TEST(ConfigThread, AFailedBuildExitsWith101) {
  // A throwing builder ends the process with code 101 and prints the message, which EXPECT_EXIT
  // matches as a regular expression against standard error.
  EXPECT_EXIT(build_config_on_large_stack([]() -> shell::AppConfig { throw shell::ConfigError("no index"); }),
              ::testing::ExitedWithCode(101), "failed to create the generated configuration: no index");
}

TEST(CommandLine, RecognisesItsOptionsAndCollectsTheRest) {
  struct Case {
    std::vector<std::string> args;
    bool help, version, automation;
    std::vector<std::string> unknown;
  };
  // -h is an alias of --help, and a repeated --automation stays set. Everything unrecognised,
  // options and plain words alike, is kept in order in unknown.
  const std::vector<Case> cases{
      {{}, false, false, false, {}},
      {{"--help"}, true, false, false, {}},
      {{"-h"}, true, false, false, {}},
      {{"--version"}, false, true, false, {}},
      {{"--automation", "--automation"}, false, false, true, {}},
      {{"--automation", "--port=1", "x"}, false, false, true, {"--port=1", "x"}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_command_line(c.args);
    EXPECT_EQ(parsed.help, c.help);
    EXPECT_EQ(parsed.version, c.version);
    EXPECT_EQ(parsed.automation, c.automation);
    EXPECT_EQ(parsed.unknown, c.unknown);
  }
}

}  // namespace
}  // namespace tarnwell::app
