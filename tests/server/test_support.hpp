#pragma once
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/config.hpp"
#include "service.hpp"

namespace tarnwell::test {

using nlohmann::json;

// A fresh directory removed again at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Answer {
  int status = 0;
  json body;  // the parsed envelope (null when the answer is not JSON)
  std::string raw;
  const json& data() const { return body.at("data"); }
  std::string message() const { return body.is_object() ? body.value("message", "") : ""; }
};

// The body of POST /auth/register.
inline json registration(const std::string& account, const std::string& email, const std::string& nickname,
                         const std::string& password = "secret1") {
  return {{"email", email}, {"account", account}, {"nickname", nickname}, {"password", password}};
}

// A service running in this process on a free loopback port; restartable on the same data.
class TestServer {
 public:
  explicit TestServer(const std::filesystem::path& data_dir, Config overrides = {});
  ~TestServer();
  void restart();
  int port() const { return port_; }

 private:
  void start();
  void stop();

  Config config_;
  std::unique_ptr<Service> service_;
  std::thread thread_;
  int port_ = 0;
};

// A client for one user: sends the bearer token once signed in.
class ApiClient {
 public:
  explicit ApiClient(int port) : port_(port) {}
  Answer get(const std::string& path) const;
  Answer post(const std::string& path, const json& body) const;
  Answer post_raw(const std::string& path, const std::string& body) const;
  Answer put(const std::string& path, const json& body) const;
  Answer put_raw(const std::string& path, const std::string& body) const;
  Answer del(const std::string& path) const;

  // Registers (when needed) and signs in; the account is also the password prefix.
  json sign_up_and_in(const std::string& account);
  void set_token(std::string token) { access_token_ = std::move(token); }
  // Sent as the vault token header when not empty.
  void set_vault_token(std::string token) { vault_token_ = std::move(token); }
  const std::string& access_token() const { return access_token_; }
  const std::string& refresh_token() const { return refresh_token_; }
  const std::string& user_id() const { return user_id_; }
  // Connects from this loopback address (127.0.0.2, …) to act as another client machine.
  void set_source_address(std::string address) { source_address_ = std::move(address); }

 private:
  httplib::Client connection() const;
  httplib::Headers headers() const;
  Answer answer(const httplib::Result& result) const;

  int port_;
  std::string access_token_;
  std::string vault_token_;
  std::string refresh_token_;
  std::string user_id_;
  std::string source_address_;
};

// A fixture with a running service and fresh data.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() : server_(dir_.path()) {}
  ApiClient client() const { return ApiClient(server_.port()); }
  ApiClient user(const std::string& account) {
    ApiClient c = client();
    c.sign_up_and_in(account);
    return c;
  }

  TempDir dir_;
  TestServer server_;
};

}  // namespace tarnwell::test
