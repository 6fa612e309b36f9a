// A scripted stand-in for a Dify service on a loopback port: answers one chat call per connection.
#pragma once
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwell::testing {

struct FakeDifyStep {
  std::chrono::milliseconds delay{0};  // before the text is written
  std::string text;
};

struct FakeDifyScript {
  int status = 200;
  std::vector<FakeDifyStep> steps;
  std::chrono::milliseconds hold_open{0};  // silence before closing the connection
};

// The Dify streaming format: one "data:" line of JSON per event.
std::string dify_event(const std::string& json);

class FakeDify {
 public:
  explicit FakeDify(FakeDifyScript script);
  ~FakeDify();
  FakeDify(const FakeDify&) = delete;
  FakeDify& operator=(const FakeDify&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Headers and body of the last call received.
  std::string last_request() const;
  // True once a write failed because the caller had closed the connection.
  bool caller_left() const { return caller_left_; }
  // When each step of the last call was written.
  std::vector<std::chrono::steady_clock::time_point> sent_at() const;

 private:
  void serve();
  void answer(int client);
  void pause(std::chrono::milliseconds duration) const;

  FakeDifyScript script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> caller_left_{false};
  mutable std::mutex mutex_;
  std::string last_request_;
  std::vector<std::chrono::steady_clock::time_point> sent_at_;
  std::thread thread_;
};

}  // namespace tarnwell::testing
