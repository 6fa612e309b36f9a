// Service configuration from the command line and environment.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vault/vault_crypto.hpp"

namespace tarnwell {

struct Config {
  std::string host = "127.0.0.1";
  int port = 3000;  // 0 picks a free port
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> web_root;
  std::chrono::seconds access_token_ttl{7200};
  // An unlocked vault locks again after this long without use.
  std::chrono::seconds vault_idle_limit{1800};
  vault::KdfCost vault_kdf_cost = vault::kDefaultKdfCost;
  std::size_t upload_limit = 50u * 1024u * 1024u;
  // Clients behind one address (a browser opens several per window) share this many connections.
  unsigned max_connections_per_address = 64;
  // A connection that sends and receives nothing this long is closed (idle, or stalled headers/body).
  std::chrono::seconds idle_timeout{30};
  std::vector<std::string> allowed_origins{"tarnwell://localhost"};
  // New accounts one client address may create per hour; 0 turns the limit off.
  std::size_t registrations_per_hour = 20;
  // Sends every bucket request to this S3-compatible server instead of the provider's (tests).
  std::optional<std::string> s3_endpoint;
};

enum class StartAction { run, help, version, backup, restore };

struct ParsedCommandLine {
  StartAction action = StartAction::run;
  Config config;
  std::filesystem::path backup_file;  // the file --backup writes or --restore reads
  std::string error;                  // non-empty when the command line or environment is invalid
};

// Looks an environment variable up; injectable so tests need not touch the real environment.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string&)>;
std::optional<std::string> process_environment(const std::string& name);

// Flags win over TARNWELL_SERVER_* environment variables, which win over the defaults.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const EnvironmentLookup& environment);

std::string usage_text();

}  // namespace tarnwell
