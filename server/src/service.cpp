#include "service.hpp"

#include <sys/stat.h>

#include <stdexcept>

#include "accounts/accounts.hpp"
#include "app_updates/app_updates.hpp"
#include "core/http.hpp"
#include "core/web_root.hpp"
#include "projects/projects.hpp"
#include "tasks/tasks.hpp"

namespace tarnwell {

namespace {

constexpr std::size_t kWorkerThreads = 24;

// The data directory holds the store and the server key: private to this user.
const std::filesystem::path& prepareDataDir(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  crypto::initialize();
  return dir;
}

}  // namespace

Service::Service(Config config)
    : config_(std::move(config)),
      database_(prepareDataDir(config_.dataDir) / "tarnwell.db"),
      secrets_(crypto::SecretBox::loadOrCreate(config_.dataDir / "server.key")) {
  // Uploads may be large; JSON bodies have their own, much smaller limit.
  server_.set_payload_max_length(config_.uploadLimit + 64 * 1024);
  // Browsers keep several connections open per window and each holds a worker while idle;
  // the default of eight runs out with two windows and an end-to-end driver.
  server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Headers and body go out in separate writes; with Nagle's algorithm the body would wait
  // for the client's delayed acknowledgement (about 40 ms on every keep-alive request).
  server_.set_tcp_nodelay(true);
  installCommonHandlers(server_, config_.allowedOrigins);
  registerRoutes();
}

Service::~Service() { stop(); }

void Service::registerRoutes() {
  Api api(server_, database_, authenticateAccessToken);
  registerAccountRoutes(api, AccountSettings{config_.accessTokenTtl});
  registerTaskRoutes(api);
  registerProjectRoutes(api);
  registerAppUpdateRoutes(api, config_.dataDir / "desktop-release.json");
  // Registered last: it answers every GET no API route took.
  if (config_.webRoot) serveWebRoot(server_, *config_.webRoot);
}

int Service::bind() {
  int port = config_.port == 0 ? server_.bind_to_any_port(config_.host)
                               : (server_.bind_to_port(config_.host, config_.port) ? config_.port : -1);
  if (port < 0) {
    throw std::runtime_error("cannot listen on " + config_.host + ":" + std::to_string(config_.port));
  }
  return port;
}

void Service::run() { server_.listen_after_bind(); }

void Service::stop() {
  if (server_.is_running()) server_.stop();
}

}  // namespace tarnwell
