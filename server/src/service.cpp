#include "service.hpp"

#include <sys/stat.h>

#include <stdexcept>

#include "accounts.hpp"
#include "app_updates.hpp"
#include "http.hpp"
#include "projects.hpp"
#include "tasks.hpp"
#include "web_root.hpp"

namespace tarnwell {

namespace {

// The data directory holds the store and the server key: private to this user.
const std::filesystem::path& prepareDataDir(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  crypto::initialize();
  return dir;
}

engine::EngineOptions engineOptions(const Config& config) {
  engine::EngineOptions options;
  options.max_connections_per_address = config.maxConnectionsPerAddress;
  options.idle_timeout = config.idleTimeout;
  options.temp_dir = config.dataDir / "tmp";
  return options;
}

}  // namespace

Service::Service(Config config)
    : config_(std::move(config)),
      database_(prepareDataDir(config_.dataDir) / "tarnwell.db"),
      secrets_(crypto::SecretBox::loadOrCreate(config_.dataDir / "server.key")),
      engine_(
          engineOptions(config_), [this](const engine::Request& request) { return routes_.resolve(request); },
          corsHeaders(config_.allowedOrigins)) {
  installCommonHandlers(routes_, config_.allowedOrigins);
  registerRoutes();
}

Service::~Service() { stop(); }

void Service::registerRoutes() {
  Api api(routes_, database_, authenticateAccessToken);
  registerAccountRoutes(api, AccountSettings{config_.accessTokenTtl});
  registerTaskRoutes(api);
  registerProjectRoutes(api);
  registerAppUpdateRoutes(api, config_.dataDir / "desktop-release.json");
  // Registered last: it answers every GET no API route took.
  if (config_.webRoot) serveWebRoot(routes_, *config_.webRoot);
}

int Service::bind() { return engine_.bind(config_.host, config_.port); }

void Service::run() {
  engine_.start();
  std::unique_lock lock(mutex_);
  stopped_.wait(lock, [this] { return stopRequested_; });
}

void Service::stop() {
  engine_.stop();
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  stopped_.notify_all();
}

}  // namespace tarnwell
