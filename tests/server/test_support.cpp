/*
 * Support code for the server tests. TempDir creates a scratch directory and removes it again.
 * TestServer runs the service on its own thread in this process. ApiClient sends JSON requests
 * under /api/v1 with the user's tokens and turns each reply into an Answer. sign_up_and_in
 * registers an account if it is new, logs it in and keeps the tokens and user id that later
 * requests use.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tarnwell::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-server-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then names the new directory.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

TestServer::TestServer(const std::filesystem::path& data_dir, Config overrides) : config_(std::move(overrides)) {
  // The data directory and port 0 always override whatever the caller's config held.
  config_.data_dir = data_dir;
  config_.port = 0;
  start();
}

TestServer::~TestServer() { stop(); }

void TestServer::start() {
  service_ = std::make_unique<Service>(config_);
  // Binding before run makes the chosen port known before the serving thread starts.
  port_ = service_->bind();
  thread_ = std::thread([this] { service_->run(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // run blocks on its own thread, so this loop polls is_running every 5 ms for up to 10 seconds.
  while (!service_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("service did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void TestServer::stop() {
  // A missing service makes stop a no-op, so the destructor after a stop does nothing more.
  if (!service_) return;
  service_->stop();
  // The thread is joined before the Service is destroyed, because run uses it until it returns.
  if (thread_.joinable()) thread_.join();
  service_.reset();
}

// The new start binds port 0 again, so port() may change. ApiClients copy the port when they are
// built, so clients made before a restart keep the old port.
void TestServer::restart() {
  stop();
  start();
}

httplib::Client ApiClient::connection() const {
  // A new client for each request means a single ApiClient can be used from several threads.
  httplib::Client c("127.0.0.1", port_);
  if (!source_address_.empty()) c.set_interface(source_address_);
  return c;
}

httplib::Headers ApiClient::headers() const {
  httplib::Headers h;
  if (!access_token_.empty()) h.emplace("Authorization", "Bearer " + access_token_);
  if (!vault_token_.empty()) h.emplace("x-password-vault-token", vault_token_);
  return h;
}

Answer ApiClient::answer(const httplib::Result& result) const {
  // A false result means there was no HTTP reply at all, for example a refused connection. It
  // throws instead of returning a status.
  if (!result) throw std::runtime_error("no answer: " + httplib::to_string(result.error()));
  Answer a;
  a.status = result->status;
  a.raw = result->body;
  // Parsing without exceptions yields a discarded value for non-JSON bodies. That value is stored
  // as null, so message() returns "" and data() throws.
  a.body = json::parse(result->body, nullptr, false);
  if (a.body.is_discarded()) a.body = nullptr;
  return a;
}

Answer ApiClient::get(const std::string& path) const {
  httplib::Client c = connection();
  return answer(c.Get(("/api/v1" + path).c_str(), headers()));
}

Answer ApiClient::post(const std::string& path, const json& body) const { return post_raw(path, body.dump()); }

Answer ApiClient::post_raw(const std::string& path, const std::string& body) const {
  httplib::Client c = connection();
  return answer(c.Post(("/api/v1" + path).c_str(), headers(), body, "application/json"));
}

Answer ApiClient::put(const std::string& path, const json& body) const { return put_raw(path, body.dump()); }

Answer ApiClient::put_raw(const std::string& path, const std::string& body) const {
  httplib::Client c = connection();
  return answer(c.Put(("/api/v1" + path).c_str(), headers(), body, "application/json"));
}

Answer ApiClient::del(const std::string& path) const {
  httplib::Client c = connection();
  return answer(c.Delete(("/api/v1" + path).c_str(), headers()));
}

json ApiClient::sign_up_and_in(const std::string& account) {
  Answer registered =
      post("/auth/register", registration(account, account + "@example.com", "用户" + account, account + "-pass"));
  // 409 is accepted so that an account registered earlier, for example before a restart on the
  // same data, can still sign in.
  if (registered.status != 201 && registered.status != 409) {
    throw std::runtime_error("registration failed: " + registered.raw);
  }
  Answer login = post("/auth/login", {{"account", account}, {"password", account + "-pass"}});
  if (login.status != 200) throw std::runtime_error("sign-in failed: " + login.raw);
  // The access token is stored here, and later requests send it as the bearer header.
  access_token_ = login.data()["accessToken"];
  refresh_token_ = login.data()["refreshToken"];
  user_id_ = login.data()["user"]["id"];
  return login.data();
}

}  // namespace tarnwell::test
