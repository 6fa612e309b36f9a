// The service: store, server key and every feature's routes.
#pragma once
#include <httplib.h>

#include <memory>
#include <optional>

#include "core/config.hpp"
#include "core/crypto.hpp"
#include "core/db.hpp"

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
  bool is_running() const { return server_.is_running(); }

 private:
  void register_routes();

  Config config_;
  Database database_;
  crypto::SecretBox secrets_;
  httplib::Server server_;
};

}  // namespace tarnwell
