/*
 * Exercises parse_command_line, which turns an argument list and an injected environment lookup
 * into a StartAction, a Config and, on bad input, a non-empty error. Because the lookup is
 * injected, each test controls exactly which variables exist. The tests cover defaults, how flags,
 * environment and built-ins combine, rejected values, and the backup and restore actions with
 * their file.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/config.hpp"

namespace tarnwell {
namespace {

// The map is moved into the lambda so the lookup owns its values; names not in it read as unset
// (nullopt).
EnvironmentLookup fake_environment(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Config, Defaults) {
  auto parsed = parse_command_line({}, fake_environment({{"HOME", "/home/u"}}));
  ASSERT_TRUE(parsed.error.empty());
  EXPECT_EQ(parsed.action, StartAction::run);
  EXPECT_EQ(parsed.config.host, "127.0.0.1");
  EXPECT_EQ(parsed.config.port, 3000);
  // With only HOME set, the data directory falls under HOME/.local/share; the next check shows
  // XDG_DATA_HOME takes its place when present, even alongside HOME.
  EXPECT_EQ(parsed.config.data_dir, "/home/u/.local/share/tarnwell-server");
  EXPECT_FALSE(parsed.config.web_root);
  EXPECT_EQ(parsed.config.access_token_ttl.count(), 7200);
  EXPECT_EQ(parsed.config.allowed_origins, std::vector<std::string>{"tarnwell://localhost"});
  EXPECT_EQ(parse_command_line({}, fake_environment({{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}})).config.data_dir,
            "/x/tarnwell-server");
}

TEST(Config, FlagsWinOverEnvironment) {
  auto parsed = parse_command_line(
      {"--port", "0", "--data-dir=/tmp/d", "--web-root", "/srv/dist", "--allowed-origin", "http://localhost:5173",
       "--allowed-origin=http://a.example", "--upload-limit", "2M", "--access-token-ttl", "5"},
      fake_environment({{"TARNWELL_SERVER_PORT", "4000"},
                        {"TARNWELL_SERVER_HOST", "0.0.0.0"},
                        {"TARNWELL_SERVER_ALLOWED_ORIGINS", "http://env.example,http://env2.example"}}));
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  // The flag's 0 wins over the environment's 4000, while host, given by no flag here, comes from
  // the environment.
  EXPECT_EQ(parsed.config.port, 0);
  EXPECT_EQ(parsed.config.host, "0.0.0.0");
  EXPECT_EQ(parsed.config.data_dir, "/tmp/d");
  EXPECT_EQ(*parsed.config.web_root, "/srv/dist");
  // "2M" is read in binary units: 2 × 1024 × 1024 = 2097152 bytes.
  EXPECT_EQ(parsed.config.upload_limit, 2u * 1024 * 1024);
  EXPECT_EQ(parsed.config.access_token_ttl.count(), 5);
  // Origins accumulate instead of replacing: the built-in one first, then the comma-separated
  // environment list in order, then each --allowed-origin flag as given, in both its spaced and =
  // forms.
  EXPECT_EQ(parsed.config.allowed_origins,
            (std::vector<std::string>{"tarnwell://localhost", "http://env.example", "http://env2.example",
                                      "http://localhost:5173", "http://a.example"}));
}

TEST(Config, InvalidValuesAreReported) {
  // An out-of-range port, a non-numeric port, a flag without its value, a zero ttl, an unknown
  // size suffix, a negative count, --backup without a file and an unknown flag must each yield an
  // error.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"--port", "70000"},
                                                                             {"--port", "abc"},
                                                                             {"--port"},
                                                                             {"--access-token-ttl", "0"},
                                                                             {"--upload-limit", "10X"},
                                                                             {"--registration-limit", "-1"},
                                                                             {"--backup"},
                                                                             {"--bogus"}}) {
    EXPECT_FALSE(parse_command_line(args, fake_environment({})).error.empty()) << args[0];
  }
  EXPECT_EQ(parse_command_line({"--help"}, fake_environment({})).action, StartAction::help);
  EXPECT_EQ(parse_command_line({"--version"}, fake_environment({})).action, StartAction::version);
}

TEST(Config, BackupAndRestoreTakeTheirFileAndTheDataDirectory) {
  auto backup = parse_command_line({"--data-dir", "/d", "--backup", "/safe/copy.db"}, fake_environment({}));
  ASSERT_TRUE(backup.error.empty()) << backup.error;
  EXPECT_EQ(backup.action, StartAction::backup);
  EXPECT_EQ(backup.backup_file, "/safe/copy.db");
  EXPECT_EQ(backup.config.data_dir, "/d");
  auto restore = parse_command_line({"--restore", "copy.db"}, fake_environment({}));
  EXPECT_EQ(restore.action, StartAction::restore);
  EXPECT_EQ(restore.backup_file, "copy.db");
  // Zero is an accepted registration limit, unlike the -1 refused above.
  EXPECT_EQ(parse_command_line({"--registration-limit", "0"}, fake_environment({})).config.registrations_per_hour, 0u);
}

}  // namespace
}  // namespace tarnwell
