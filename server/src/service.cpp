/*
 * Builds the service from its config in member order: the data directory, the store checked before
 * it opens, daily backups, the server key, the in-memory unlocked vaults, every feature's routes,
 * and the HTTP engine, which hands each request to the route resolver. bind() opens the socket.
 * run() starts the engine and blocks until stop(). stop(), which the destructor also calls, wakes
 * run() and stops the engine.
 */
#include "service.hpp"

#include "accounts/accounts.hpp"
#include "accounts/avatars.hpp"
#include "app_updates/app_updates.hpp"
#include "assistant/assistant.hpp"
#include "core/http.hpp"
#include "documents/documents.hpp"
#include "notes/notes_routes.hpp"
#include "projects/projects.hpp"
#include "search/search.hpp"
#include "tasks/tasks.hpp"
#include "vault/vault_routes.hpp"

namespace tarnwell {

namespace {

// The store is checked before anything reads it: a damaged one is refused, not half served.
std::filesystem::path checked_database(const DataDirectory& dir) {
  // Runs while database_ is being built, so crypto is initialised before the store opens and
  // before secrets_ is loaded.
  crypto::initialize();
  require_intact_database(dir.database_file(), dir.backup_dir());
  return dir.database_file();
}

engine::EngineOptions engine_options(const Config& config) {
  engine::EngineOptions options;
  options.max_connections_per_address = config.max_connections_per_address;
  options.idle_timeout = config.idle_timeout;
  options.temp_dir = config.data_dir / "tmp";
  return options;
}

std::optional<WebRoot> web_root(const Config& config) {
  if (!config.web_root) return std::nullopt;
  return WebRoot(*config.web_root);
}

}  // namespace

// Members initialise in declaration order, not list order. The backup callback reads data_dir_,
// and feature_routes() reads config_, secrets_ and unlocked_vaults_. All of these are declared
// before their users, so moving one below its user breaks construction.
Service::Service(Config config)
    : config_(std::move(config)),
      data_dir_(config_.data_dir),
      database_(checked_database(data_dir_), [this] { backup_set().make(); }),
      daily_backups_(backup_set()),
      secrets_(crypto::SecretBox::load_or_create(config_.data_dir / "server.key")),
      unlocked_vaults_(std::make_shared<vault::UnlockedVaults>(config_.vault_idle_limit)),
      resolver_(feature_routes(), database_, authenticate_access_token, config_.allowed_origins, web_root(config_)),
      engine_(
          engine_options(config_), [this](const engine::Request& request) { return resolver_.resolve(request); },
          cors_headers(config_.allowed_origins)) {}

Service::~Service() { stop(); }

BackupSet Service::backup_set() const { return BackupSet(data_dir_.database_file(), data_dir_.backup_dir()); }

std::vector<Route> Service::feature_routes() const {
  Api api(config_, secrets_);
  register_account_routes(api, [vaults = unlocked_vaults_](std::int64_t user_id) { vaults->forget_user(user_id); });
  register_avatar_routes(api);
  register_task_routes(api);
  register_project_routes(api);
  register_note_routes(api);
  register_vault_routes(api, unlocked_vaults_);
  register_app_update_routes(api);
  register_assistant_routes(api);
  register_search_routes(api);
  register_document_routes(api);
  return api.routes();
}

int Service::bind() { return engine_.bind(config_.host, config_.port); }

void Service::run() {
  std::unique_lock lock(mutex_);
  // Under the lock: a stop() that came first is never followed by a start.
  if (!stop_requested_) engine_.start();
  // If stop() ran first, the predicate is already true and run() returns at once without starting
  // the engine.
  stopped_.wait(lock, [this] { return stop_requested_; });
}

void Service::stop() {
  {
    std::lock_guard lock(mutex_);
    stop_requested_ = true;
  }
  // The flag is set under the lock before notifying, so a run() that is already waiting sees it
  // when it wakes.
  stopped_.notify_all();
  engine_.stop();
}

}  // namespace tarnwell
