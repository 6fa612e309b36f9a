#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "config.hpp"
#include "core/http_engine.hpp"
#include "core/route_table.hpp"
#include "crypto.hpp"
#include "db.hpp"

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
  bool isRunning() const { return engine_.running(); }

 private:
  void registerRoutes();

  Config config_;
  Database database_;
  crypto::SecretBox secrets_;
  RouteTable routes_;
  engine::Engine engine_;
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopRequested_ = false;
};

}  // namespace tarnwell
