#include "service.hpp"

#include <sys/stat.h>

#include <stdexcept>

#include "accounts/accounts.hpp"
#include "app_updates/app_updates.hpp"
#include "core/http.hpp"
#include "core/httplib_server.hpp"
#include "core/web_root.hpp"
#include "documents/documents.hpp"
#include "documents/transfer_routes.hpp"
#include "projects/projects.hpp"
#include "tasks/tasks.hpp"

namespace tarnwell {

namespace {

constexpr std::size_t kWorkerThreads = 24;

// The data directory holds the store and the server key: private to this user.
const std::filesystem::path& prepare_data_dir(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  crypto::initialize();
  return dir;
}

}  // namespace

Service::Service(Config config)
    : config_(std::move(config)),
      database_(prepare_data_dir(config_.data_dir) / "tarnwell.db"),
      secrets_(crypto::SecretBox::load_or_create(config_.data_dir / "server.key")) {
  // Uploads may be large; JSON bodies have their own, much smaller limit.
  server_.set_payload_max_length(config_.upload_limit + 64 * 1024);
  // Browsers keep several connections open per window and each holds a worker while idle;
  // the default of eight runs out with two windows and an end-to-end driver.
  server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // Headers and body go out in separate writes; with Nagle's algorithm the body would wait
  // for the client's delayed acknowledgement (about 40 ms on every keep-alive request).
  server_.set_tcp_nodelay(true);
  install_common_handlers(server_, config_.allowed_origins);
  register_routes();
}

Service::~Service() { stop(); }

void Service::register_routes() {
  Api api(config_, secrets_);
  register_account_routes(api);
  register_task_routes(api);
  register_project_routes(api);
  register_app_update_routes(api);
  register_document_routes(api);
  install_document_transfers(server_, database_, authenticate_access_token, config_, secrets_);
  install_routes(server_, api.routes(), database_, authenticate_access_token);
  // Registered last: it answers every GET no API route took.
  if (config_.web_root) serve_web_root(server_, *config_.web_root);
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
