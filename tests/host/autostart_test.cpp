// Start with the system: the XDG autostart entry, its Exec quoting and its location.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_platform.hpp"
#include "shell/commands/autostart.hpp"

namespace tarnwell::shell {
namespace {

namespace fs = std::filesystem;

// Tests the XDG autostart support: quoting of the Exec value, the text of the desktop entry,
// whether an existing entry counts as enabled, where the entry file lives, and enabling and
// disabling on disk. The free functions quote_exec_argument, autostart_entry_text and
// autostart_entry_enabled are checked on strings alone. The AutostartFiles fixture points HOME at
// a fresh temporary directory, so autostart_entry_path and Autostart touch only that directory.
// Each Autostart is built from the path autostart_entry_path returns at that moment, so a test
// sets the environment before constructing it. One test follows a failure through the Bridge to
// the page's reply.
TEST(Autostart, QuotesTheExecutablePerTheDesktopEntryRules) {
  // A plain path is only wrapped in double quotes and % is doubled. Inside the quotes, $,
  // backquote, double quote and backslash get a backslash, and that backslash is escaped once more
  // as a desktop-entry string value. That is why $ is preceded by two backslashes and a single
  // backslash becomes four.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/tarnwell", R"("/usr/bin/tarnwell")"},
      {"/opt/My Apps/tarnwell", R"("/opt/My Apps/tarnwell")"},
      {"/opt/100%/tarnwell", R"("/opt/100%%/tarnwell")"},
      {"/opt/$HOME/`x`/tarnwell", R"("/opt/\\$HOME/\\`x\\`/tarnwell")"},
      {R"(/opt/a"b\c/tarnwell)", R"("/opt/a\\"b\\\\c/tarnwell")"},
  };
  // Streaming the path names the failing case in the test output.
  for (const auto& [path, quoted] : cases) EXPECT_EQ(quote_exec_argument(path), quoted) << path;
}

TEST(Autostart, EntryRunsTheProgramWithoutArguments) {
  // Only Type, Name and Exec are checked. Exec ending right after the closing quote shows that no
  // arguments are appended.
  const std::string text = autostart_entry_text("/opt/tarnwell/tarnwell", "Tarnwell", "项目Tarnwell - 桌面端");
  EXPECT_TRUE(text.starts_with("[Desktop Entry]\n"));
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Tarnwell\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/tarnwell/tarnwell\"\n"), std::string::npos);
}

TEST(Autostart, AnEntryTurnedOffByTheDesktopSettingsIsNotEnabled) {
  // Only keys in the [Desktop Entry] group count: Hidden=true or X-GNOME-Autostart-enabled=false
  // turns the entry off, while a key in another group or a commented line is ignored. Spaces
  // around = and CRLF endings are still read, and an entry with neither key counts as enabled.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"[Desktop Entry]\nType=Application\nExec=x\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\nHidden = true\r\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},  // another group's key
      {"# Hidden=true\n[Desktop Entry]\n", true},
  };
  for (const auto& [text, enabled] : cases) EXPECT_EQ(autostart_entry_enabled(text), enabled) << text;
}

// Each test gets its own HOME. The destructor restores HOME and XDG_CONFIG_HOME and deletes the
// directory.
class AutostartFiles : public ::testing::Test {
 protected:
  AutostartFiles() {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable buffer
    // rather than a literal.
    std::string pattern = (fs::temp_directory_path() / "tarnwell-autostart-XXXXXX").string();
    home = mkdtemp(pattern.data());
    // getenv returns null for an unset variable, so a missing value is stored as an empty string.
    saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
    saved_xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    // XDG_CONFIG_HOME is left as found; the tests that depend on it set or unset it themselves.
    setenv("HOME", home.c_str(), 1);
  }
  ~AutostartFiles() override {
    setenv("HOME", saved_home.c_str(), 1);
    // An empty saved value is taken to mean the variable was unset before.
    if (saved_xdg.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1);
    fs::remove_all(home);
  }

  fs::path home;
  std::string saved_home, saved_xdg;
};

TEST_F(AutostartFiles, FindsTheUsersAutostartDirectory) {
  // When XDG_CONFIG_HOME is unset or relative, the path falls back to HOME/.config. An absolute
  // value is used as the config root directly.
  const std::vector<std::pair<const char*, fs::path>> cases = {
      {nullptr, home / ".config/autostart/tarnwell.desktop"},
      {"relative/dir", home / ".config/autostart/tarnwell.desktop"},  // ignored: not absolute
      {"/xdg/config", "/xdg/config/autostart/tarnwell.desktop"},
  };
  for (const auto& [xdg, expected] : cases) {
    if (xdg)
      setenv("XDG_CONFIG_HOME", xdg, 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    // The same process gets different paths after each setenv, so the path is read from the
    // environment on every call.
    EXPECT_EQ(autostart_entry_path(), expected) << (xdg ? xdg : "unset");
  }
}

TEST_F(AutostartFiles, EnableWritesTheEntryAndDisableRemovesIt) {
  unsetenv("XDG_CONFIG_HOME");
  const Autostart autostart(autostart_entry_path(), "/opt/tarnwell/tarnwell", "Tarnwell", "desc");
  const fs::path entry = home / ".config/autostart/tarnwell.desktop";
  // The fresh home holds no entry, so the state starts off.
  EXPECT_FALSE(autostart.is_enabled());
  autostart.enable();
  EXPECT_TRUE(autostart.is_enabled());
  std::ifstream in(entry);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(text.find("Exec=\"/opt/tarnwell/tarnwell\""), std::string::npos);
  // Enabling an already enabled entry rewrites the file without error.
  autostart.enable();  // twice is fine
  autostart.disable();
  EXPECT_FALSE(autostart.is_enabled());
  EXPECT_FALSE(fs::exists(entry));
  // Disabling when no file exists is not an error.
  EXPECT_NO_THROW(autostart.disable());  // already off
}

TEST_F(AutostartFiles, AHiddenEntryReadsAsOffAndEnableTurnsItOnAgain) {
  unsetenv("XDG_CONFIG_HOME");
  const fs::path entry = home / ".config/autostart/tarnwell.desktop";
  fs::create_directories(entry.parent_path());
  // The appended Hidden=true is read as part of the entry's own group, since is_enabled reports
  // off.
  std::ofstream(entry) << autostart_entry_text("/opt/tarnwell/tarnwell", "Tarnwell", "desc") << "Hidden=true\n";
  const Autostart autostart(autostart_entry_path(), "/opt/tarnwell/tarnwell", "Tarnwell", "desc");
  EXPECT_FALSE(autostart.is_enabled());
  // Enable rewrites the whole file, so the Hidden key is gone afterwards.
  autostart.enable();
  EXPECT_TRUE(autostart.is_enabled());
}

TEST_F(AutostartFiles, AFailedEnableLeavesNoTemporaryFileBehind) {
  unsetenv("XDG_CONFIG_HOME");
  const fs::path entry = home / ".config/autostart/tarnwell.desktop";
  // A non-empty directory where the entry belongs: the final rename cannot replace it.
  fs::create_directories(entry / "occupied");
  const Autostart autostart(autostart_entry_path(), "/opt/tarnwell/tarnwell", "Tarnwell", "desc");
  EXPECT_THROW(autostart.enable(), std::exception);
  // The entry is written to a .tmp sibling and then renamed into place. When the rename fails, the
  // temporary file must be removed before the exception leaves enable.
  EXPECT_FALSE(fs::exists(entry.string() + ".tmp"));
  EXPECT_TRUE(fs::is_directory(entry / "occupied"));
}

// The Autostart gets an explicit path here, so XDG_CONFIG_HOME plays no part.
TEST_F(AutostartFiles, AFailureReachesThePageWithoutPathsOrEnglish) {
  // A file where the autostart directory belongs.
  fs::create_directories(home / ".config");
  std::ofstream(home / ".config/autostart") << "not a directory";
  testing::FakePlatform platform;
  // default_grant lets the main window call the autostart commands.
  Bridge bridge(platform, default_grant());
  register_autostart_commands(bridge, Autostart(home / ".config/autostart/tarnwell.desktop", "/opt/t", "T", "d"));
  platform.on_message("main", testing::page_message(platform, {{"id", 1}, {"cmd", "plugin:autostart|enable"}}));
  // The page sees only the short Chinese text, not the filesystem message with its paths.
  EXPECT_EQ(platform.reply_to(1)["error"], "自启动设置失败");
}

TEST_F(AutostartFiles, FailsWithoutAHomeDirectory) {
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  // Construction does not throw even with no home. The failure surfaces on the first use of the
  // file.
  const Autostart autostart(autostart_entry_path(), "/opt/tarnwell/tarnwell", "Tarnwell", "desc");
  EXPECT_THROW(autostart.is_enabled(), std::exception);
  EXPECT_THROW(autostart.enable(), std::exception);
}

}  // namespace
}  // namespace tarnwell::shell
