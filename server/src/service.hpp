// The service: store, server key and every feature's routes.
#pragma once
#include <condition_variable>
#include <mutex>

#include "core/backup.hpp"
#include "core/config.hpp"
#include "core/crypto.hpp"
#include "core/data_dir.hpp"
#include "core/db.hpp"
#include "core/engine_binding.hpp"
#include "core/http_engine.hpp"
#include "vault/unlocked_vaults.hpp"

namespace tarnwell {

// The whole companion service: store, server key and HTTP routes for one data directory.
class Service {
 public:
  explicit Service(Config config);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Binds the listening socket and answers the port (the chosen one when the port was 0).
  int bind();
  // Serves until stop(); call after bind().
  void run();
  void stop();
  bool is_running() const { return engine_.running(); }

 private:
  std::vector<Route> feature_routes() const;
  BackupSet backup_set() const;

  Config config_;
  DataDirectory data_dir_;  // first in, last out: holds the directory's lock
  Database database_;
  DailyBackups daily_backups_;
  crypto::SecretBox secrets_;
  // Unlocked vault keys live here only: a restart locks every vault. Declared before the
  // routes, which hold it.
  std::shared_ptr<vault::UnlockedVaults> unlocked_vaults_;
  RouteResolver resolver_;
  engine::Engine engine_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stop_requested_ = false;
};

}  // namespace tarnwell
