/*
 * Builds a Config from TARNWELL_SERVER_* environment variables and command-line flags, and
 * supplies the usage text. A single option table pairs each flag with its variable and a setter
 * that validates and stores the value, so both sources share the same checks. parse_command_line
 * applies non-empty variables first and flags second, so a later flag overwrites an earlier value;
 * allowed origins are the exception and accumulate instead. Any std::invalid_argument thrown while
 * parsing is caught and returned as the error text rather than propagated.
 */
#include "core/config.hpp"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace tarnwell {

namespace {

// One configurable setting: its long flag, its environment variable, and the setter that both
// sources call with the raw text.
struct Option {
  std::string flag;
  std::string env;
  void (*apply)(Config&, const std::string&);
};

long long parse_number(const std::string& text, long long min, long long max, const std::string& what) {
  long long value = 0;
  // from_chars accepts no leading whitespace or '+', and end must reach the end of the text, so
  // "12" passes while "12x", " 12" and "" all throw.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
    throw std::invalid_argument("invalid " + what + ": " + text);
  }
  return value;
}

// Accepts a byte count with an optional K, M or G suffix (powers of 1024).
std::size_t parse_size(std::string text) {
  long long factor = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k': factor = 1024; break;
      case 'M':
      case 'm': factor = 1024 * 1024; break;
      case 'G':
      case 'g': factor = 1024LL * 1024 * 1024; break;
      default: break;
    }
    if (factor != 1) text.pop_back();
  }
  // The ceiling is divided by the factor so the product stays within 64 GiB. For example, "50M"
  // becomes 50 with factor 1048576, is checked against 65536, and gives 52428800 bytes. A bare "M"
  // or "0K" throws.
  return static_cast<std::size_t>(parse_number(text, 1, 64LL * 1024 * 1024 * 1024 / factor, "upload limit") * factor);
}

const std::vector<Option>& options() {
  // The table is built once on first call. Each setter may throw std::invalid_argument, which
  // parse_command_line turns into an error message.
  static const std::vector<Option> list = {
      {"--host", "TARNWELL_SERVER_HOST", [](Config& c, const std::string& v) { c.host = v; }},
      {"--port", "TARNWELL_SERVER_PORT",
       [](Config& c, const std::string& v) { c.port = static_cast<int>(parse_number(v, 0, 65535, "port")); }},
      {"--data-dir", "TARNWELL_SERVER_DATA_DIR", [](Config& c, const std::string& v) { c.data_dir = v; }},
      {"--web-root", "TARNWELL_SERVER_WEB_ROOT", [](Config& c, const std::string& v) { c.web_root = v; }},
      {"--access-token-ttl", "TARNWELL_SERVER_ACCESS_TOKEN_TTL",
       [](Config& c, const std::string& v) {
         c.access_token_ttl = std::chrono::seconds(parse_number(v, 1, 365LL * 24 * 3600, "access token lifetime"));
       }},
      {"--vault-idle-limit", "TARNWELL_SERVER_VAULT_IDLE_LIMIT",
       [](Config& c, const std::string& v) {
         c.vault_idle_limit = std::chrono::seconds(parse_number(v, 1, 24LL * 3600, "vault idle limit"));
       }},
      {"--upload-limit", "TARNWELL_SERVER_UPLOAD_LIMIT",
       [](Config& c, const std::string& v) { c.upload_limit = parse_size(v); }},
      {"--s3-endpoint", "TARNWELL_SERVER_S3_ENDPOINT", [](Config& c, const std::string& v) { c.s3_endpoint = v; }},
      {"--max-connections-per-address", "TARNWELL_SERVER_MAX_CONNECTIONS_PER_ADDRESS",
       [](Config& c, const std::string& v) {
         c.max_connections_per_address = static_cast<unsigned>(parse_number(v, 1, 100000, "connections per address"));
       }},
      {"--idle-timeout", "TARNWELL_SERVER_IDLE_TIMEOUT",
       [](Config& c, const std::string& v) {
         c.idle_timeout = std::chrono::seconds(parse_number(v, 1, 3600, "idle timeout"));
       }},
      {"--registration-limit", "TARNWELL_SERVER_REGISTRATION_LIMIT",
       [](Config& c, const std::string& v) {
         c.registrations_per_hour = static_cast<std::size_t>(parse_number(v, 0, 1000000, "registration limit"));
       }},
      {"--allowed-origin", "TARNWELL_SERVER_ALLOWED_ORIGINS",
       [](Config& c, const std::string& v) {
         // The environment variable holds a comma-separated list; the flag may repeat.
         std::size_t start = 0;
         // The <= keeps a trailing empty piece in view, while empty pieces are skipped: "a,,b,"
         // adds "a" and "b". Values are appended after the default origin rather than replacing
         // it.
         while (start <= v.size()) {
           std::size_t comma = v.find(',', start);
           std::string origin = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
           if (!origin.empty()) c.allowed_origins.push_back(origin);
           if (comma == std::string::npos) break;
           start = comma + 1;
         }
       }},
  };
  return list;
}

std::filesystem::path default_data_dir(const EnvironmentLookup& environment) {
  // XDG_DATA_HOME wins, then HOME's .local/share, then a directory relative to the working
  // directory; empty values count as unset.
  if (auto xdg = environment("XDG_DATA_HOME"); xdg && !xdg->empty()) {
    return std::filesystem::path(*xdg) / "tarnwell-server";
  }
  if (auto home = environment("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share" / "tarnwell-server";
  }
  return std::filesystem::path("tarnwell-server-data");
}

}  // namespace

std::optional<std::string> process_environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

ParsedCommandLine parse_command_line(const std::vector<std::string>& args, const EnvironmentLookup& environment) {
  ParsedCommandLine parsed;
  // This is set before any option is applied, so a data-dir variable or flag overrides it.
  parsed.config.data_dir = default_data_dir(environment);
  try {
    for (const Option& option : options()) {
      // Empty variables are skipped, so setting one to "" keeps the default instead of failing
      // validation.
      if (auto value = environment(option.env); value && !value->empty()) option.apply(parsed.config, *value);
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // help and version return at once, so arguments after them are neither applied nor checked.
      if (arg == "--help" || arg == "-h") {
        parsed.action = StartAction::help;
        return parsed;
      }
      if (arg == "--version" || arg == "-V") {
        parsed.action = StartAction::version;
        return parsed;
      }
      // These take their file only as the next argument; "--backup=FILE" falls through to the
      // option lookup and is reported as unknown.
      if (arg == "--backup" || arg == "--restore") {
        if (i + 1 >= args.size()) throw std::invalid_argument("missing file for " + arg);
        parsed.action = arg == "--backup" ? StartAction::backup : StartAction::restore;
        parsed.backup_file = args[++i];
        continue;
      }
      std::string name = arg, value;
      bool inline_value = false;
      // "--port=8080" splits at the first '=', so a value may itself contain '='. Without '=', the
      // next argument is consumed as the value.
      if (auto eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        inline_value = true;
      }
      // Scans the whole table; each flag appears once in it, so at most one entry matches.
      const Option* match = nullptr;
      for (const Option& option : options())
        if (option.flag == name) match = &option;
      if (!match) throw std::invalid_argument("unknown option: " + name);
      if (!inline_value) {
        if (i + 1 >= args.size()) throw std::invalid_argument("missing value for " + name);
        value = args[++i];
      }
      match->apply(parsed.config, value);
    }
  } catch (const std::invalid_argument& error) {
    // Whatever was applied before the failure remains in config, and the action keeps its last
    // value.
    parsed.error = error.what();
  }
  return parsed;
}

std::string usage_text() {
  return "Usage: tarnwell-server [options]\n"
         "\n"
         "Options (environment variable in brackets):\n"
         "  --host ADDRESS            address to listen on, default 127.0.0.1 [TARNWELL_SERVER_HOST]\n"
         "  --port N                  port, default 3000; 0 picks a free one [TARNWELL_SERVER_PORT]\n"
         "  --data-dir DIR            database and keys, default $XDG_DATA_HOME/tarnwell-server\n"
         "                            [TARNWELL_SERVER_DATA_DIR]\n"
         "  --web-root DIR            serve a built interface from DIR [TARNWELL_SERVER_WEB_ROOT]\n"
         "  --access-token-ttl SECS   access token lifetime, default 7200 [TARNWELL_SERVER_ACCESS_TOKEN_TTL]\n"
         "  --vault-idle-limit SECS   an unused unlocked vault locks after, default 1800\n"
         "                            [TARNWELL_SERVER_VAULT_IDLE_LIMIT]\n"
         "  --upload-limit BYTES      largest upload, K/M/G suffixes allowed, default 50M\n"
         "                            [TARNWELL_SERVER_UPLOAD_LIMIT]\n"
         "  --s3-endpoint URL         send bucket requests to this S3-compatible server (testing)\n"
         "                            [TARNWELL_SERVER_S3_ENDPOINT]\n"
         "  --max-connections-per-address N  open connections one client address may hold, default 64\n"
         "                            [TARNWELL_SERVER_MAX_CONNECTIONS_PER_ADDRESS]\n"
         "  --idle-timeout SECS       close connections silent this long, default 30 [TARNWELL_SERVER_IDLE_TIMEOUT]\n"
         "  --allowed-origin ORIGIN   extra browser origin allowed by CORS, repeatable\n"
         "                            [TARNWELL_SERVER_ALLOWED_ORIGINS, comma-separated]\n"
         "  --registration-limit N    accounts one client address may create per hour, default 20;\n"
         "                            0 turns the limit off [TARNWELL_SERVER_REGISTRATION_LIMIT]\n"
         "  --backup FILE             write a consistent copy of the database to FILE and exit\n"
         "                            (safe while the service runs)\n"
         "  --restore FILE            replace the database with the backup FILE and exit (stop the\n"
         "                            service first)\n"
         "  --help                    show this text\n"
         "  --version                 show the version\n";
}

}  // namespace tarnwell
