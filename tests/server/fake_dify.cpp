/*
 * Serves a scripted HTTP answer on a loopback port from one background thread, one connection at a
 * time. Each call's request is read in full and kept for last_request. It is then answered with
 * the script's status, then each step's text after that step's delay, then silence for hold_open.
 * Write times are recorded per step, and caller_left turns true when a write fails or the peer
 * hangs up during the silence. The destructor sets stopping_, which every wait loop checks each
 * tick.
 */
#include "fake_dify.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwell::testing {

namespace {

// Poll and sleep granularity; this bounds how long the thread takes to notice stopping_.
constexpr auto kTick = std::chrono::milliseconds(10);

bool write_all(int fd, const std::string& text) {
  for (std::size_t sent = 0; sent < text.size();) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
    ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Headers, then as many body bytes as Content-Length announces.
std::string read_request(int fd) {
  std::string request;
  char buffer[4096];
  for (;;) {
    auto header_end = request.find("\r\n\r\n");
    if (header_end != std::string::npos) {
      auto length_at = request.find("Content-Length: ");
      // 16 is the length of the header name plus colon and space. For example, with headers ending
      // at offset 100 and Content-Length: 20, the request is complete at 124 bytes. Without the
      // header the body is taken as empty.
      std::size_t length = length_at == std::string::npos ? 0 : std::stoul(request.substr(length_at + 16));
      if (request.size() >= header_end + 4 + length) return request;
    }
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // End of stream or an error returns whatever arrived so far.
    if (n <= 0) return request;
    request.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string dify_event(const std::string& json) { return "data: " + json + "\n\n"; }

FakeDify::FakeDify(FakeDifyScript script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Binds port 0 on the loopback address; getsockname then reveals the port the system chose.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("fake Dify cannot listen");
  }
  port_ = ntohs(address.sin_port);
  // Started last, once port_ is set and the socket is listening.
  thread_ = std::thread([this] { serve(); });
}

FakeDify::~FakeDify() {
  stopping_ = true;
  // Returns within about one tick, plus any read or write still blocking on the current
  // connection.
  thread_.join();
  ::close(listener_);
}

std::string FakeDify::last_request() const {
  std::lock_guard lock(mutex_);
  return last_request_;
}

std::vector<std::chrono::steady_clock::time_point> FakeDify::sent_at() const {
  std::lock_guard lock(mutex_);
  return sent_at_;
}

void FakeDify::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The timeout lets the loop recheck stopping_ when no caller connects.
    if (::poll(&waiting, 1, static_cast<int>(kTick.count())) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void FakeDify::answer(int client) {
  std::string request = read_request(client);
  {
    std::lock_guard lock(mutex_);
    last_request_ = request;
    // Cleared per call so that sent_at describes only the latest call.
    sent_at_.clear();
  }
  std::string head = "HTTP/1.1 " + std::to_string(script_.status) +
                     " Scripted\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n";
  if (!write_all(client, head)) return;
  for (const auto& step : script_.steps) {
    pause(step.delay);
    if (!write_all(client, step.text)) {
      caller_left_ = true;
      return;
    }
    std::lock_guard lock(mutex_);
    sent_at_.push_back(std::chrono::steady_clock::now());
  }
  // Hold the connection open in silence; notice when the caller hangs up meanwhile.
  auto until = std::chrono::steady_clock::now() + script_.hold_open;
  while (!stopping_ && std::chrono::steady_clock::now() < until) {
    pollfd peer{client, POLLIN | POLLRDHUP, 0};
    if (::poll(&peer, 1, static_cast<int>(kTick.count())) > 0) {
      char byte;
      // A readable socket that yields zero bytes or an error means the caller closed. Any data the
      // caller sends is consumed and ignored.
      if (::recv(client, &byte, 1, MSG_DONTWAIT) <= 0) {
        caller_left_ = true;
        return;
      }
    }
  }
}

void FakeDify::pause(std::chrono::milliseconds duration) const {
  // Sleeps in ticks rather than all at once, so shutdown need not wait out the whole delay.
  auto until = std::chrono::steady_clock::now() + duration;
  while (!stopping_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kTick);
}

}  // namespace tarnwell::testing
