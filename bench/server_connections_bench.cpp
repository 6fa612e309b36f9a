// Holds many idle, slow-header and event-stream connections open against tarnwell-server and
// measures how long another client waits for a plain GET meanwhile (p50/p99 per scenario) and
// the service's resident memory. The service runs as a child process on a free loopback port.
//
//   tarnwell-server-connections-bench [held connections, default 500] [streams, default 50]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "server_process.hpp"

using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kMeasureTime = std::chrono::seconds(4);
constexpr auto kRequestTimeout = std::chrono::seconds(10);
constexpr const char* kProbePath = "/api/v1/auth/me";  // answered 401 without a token: the full API path
// The assistant's chat stream with the built-in provider: real event streams that last a few
// seconds each; a finished one is opened again so the count stays up.
constexpr const char* kStreamPath = "/api/v1/assistant/chat/stream";
constexpr const char* kChatQuestion =
    R"({"messages":[{"role":"user","content":"明天上午10点前提交周报；后天下午3点联系供应商；下周一整理会议纪要"}],)"
    R"("projectHints":[],"context":{"projects":[],"tasks":[]}})";

// The service with room for every held connection, all of which come from 127.0.0.1.
struct ConnectionsServer {
  tarnwell::test::ServerProcess process;

  explicit ConnectionsServer(int held)
      : process(tarnwell::test::ServerProcess::on_fresh_data(
            TARNWELL_SERVER_BINARY, {"--max-connections-per-address", std::to_string(held * 3 + 100)})) {}
  int port() const { return process.port(); }
  long resident_kib() const {
    std::ifstream status("/proc/" + std::to_string(process.pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    }
    return 0;
  }
};

int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool send_all(int fd, const std::string& data) {
  return send(fd, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

std::string request_head(const char* path) { return std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"; }

std::string post_request(const char* path, const std::string& body, const std::string& token = "") {
  std::string head = std::string("POST ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                     "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  if (!token.empty()) head += "Authorization: Bearer " + token + "\r\n";
  return head + "\r\n" + body;
}

// One request on its own connection, read until the service closes it.
std::string exchange(int port, const std::string& request) {
  int fd = connect_to(port);
  if (fd < 0 || !send_all(fd, request)) return {};
  std::string answer;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return answer;
}

// Registers a user and answers its access token.
std::string sign_in(int port) {
  exchange(port,
           post_request("/api/v1/auth/register",
                        R"({"email":"conn@example.com","account":"conn","nickname":"连接","password":"conn-pass"})"));
  std::string answer =
      exchange(port, post_request("/api/v1/auth/login", R"({"account":"conn","password":"conn-pass"})"));
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex(R"re("accessToken":"([^"]+)")re"))) {
    std::fprintf(stderr, "sign-in failed: %s\n", answer.c_str());
    std::exit(1);
  }
  return m[1];
}

// One GET on a fresh connection, read to the end of its Content-Length body; false on failure.
bool probe(int port) {
  int fd = connect_to(port);
  if (fd < 0) return false;
  timeval timeout{static_cast<time_t>(kRequestTimeout.count()), 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  bool ok = send_all(fd, request_head(kProbePath) + "Connection: close\r\n\r\n");
  std::string answer;
  char buffer[4096];
  while (ok) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    auto end = answer.find("\r\n\r\n");
    if (end == std::string::npos) continue;
    std::smatch m;
    std::string head = answer.substr(0, end);
    if (std::regex_search(head, m, std::regex(R"(Content-Length: (\d+))", std::regex::icase)) &&
        answer.size() >= end + 4 + std::stoul(m[1])) {
      break;
    }
  }
  close(fd);
  return ok && answer.starts_with("HTTP/1.1 401");
}

// Connections held open by the scenario; a background thread keeps them busy as they should be.
class Load {
 public:
  Load(int port, const std::string& token, int idle, int slow, int streams) : port_(port), token_(token) {
    for (int i = 0; i < idle; ++i) add(connect_to(port), idle_);
    for (int i = 0; i < slow; ++i) {
      int fd = connect_to(port);
      if (fd >= 0 && send_all(fd, request_head(kProbePath))) add(fd, slow_);
    }
    for (int i = 0; i < streams; ++i) add(open_stream(), streams_);
    worker_ = std::thread([this] { keep_busy(); });
  }
  ~Load() {
    stop_ = true;
    worker_.join();
    for (auto* group : {&idle_, &slow_, &streams_})
      for (int fd : *group)
        if (fd >= 0) close(fd);
  }
  std::size_t held() const { return idle_.size() + slow_.size() + streams_.size(); }
  long stream_bytes() const { return stream_bytes_; }
  long streams_finished() const { return streams_finished_; }

 private:
  int open_stream() const {
    int fd = connect_to(port_);
    if (fd >= 0 && !send_all(fd, post_request(kStreamPath, kChatQuestion, token_))) {
      close(fd);
      return -1;
    }
    return fd;
  }
  static void add(int fd, std::vector<int>& group) {
    if (fd >= 0) group.push_back(fd);
  }
  // Slow clients send one more header line every second; streams are read as events arrive.
  void keep_busy() {
    auto next_trickle = Clock::now();
    std::vector<pollfd> polled;
    for (int fd : streams_) polled.push_back({fd, POLLIN, 0});
    char buffer[16384];
    while (!stop_) {
      if (Clock::now() >= next_trickle) {
        for (int fd : slow_) send_all(fd, "X-Trickle: 1\r\n");
        next_trickle += std::chrono::seconds(1);
      }
      if (polled.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      if (poll(polled.data(), polled.size(), 50) <= 0) continue;
      for (std::size_t i = 0; i < polled.size(); ++i) {
        if (!(polled[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t n = recv(polled[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
          stream_bytes_ += n;
          continue;
        }
        // The answer is complete and the service closed the connection: ask again.
        close(polled[i].fd);
        ++streams_finished_;
        int fd = open_stream();
        streams_[i] = fd;
        polled[i] = {fd, POLLIN, 0};
      }
    }
  }

  int port_;
  std::string token_;
  std::vector<int> idle_, slow_, streams_;
  std::atomic<bool> stop_{false};
  std::atomic<long> stream_bytes_{0};
  std::atomic<long> streams_finished_{0};
  std::thread worker_;
};

double percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5))];
}

void run(const ConnectionsServer& server, const std::string& token, const char* name, int idle, int slow, int streams) {
  Load load(server.port(), token, idle, slow, streams);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // let the server take them all in
  std::vector<double> latencies;
  int failures = 0;
  auto end = Clock::now() + kMeasureTime;
  while (Clock::now() < end) {
    auto begin = Clock::now();
    if (!probe(server.port())) ++failures;
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  double p50 = percentile(latencies, 0.50);
  double p99 = percentile(latencies, 0.99);
  std::printf("%-40s held %4zu  GET n=%5zu  p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms  failures %3d  rss %6ld KiB", name,
              load.held(), latencies.size(), p50, p99, latencies.empty() ? 0.0 : latencies.back(), failures,
              server.resident_kib());
  if (streams > 0) {
    std::printf("  stream bytes %ld, chat streams finished and reopened %ld", load.stream_bytes(),
                load.streams_finished());
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  int held = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  int streams = argc > 2 ? std::max(0, std::atoi(argv[2])) : 50;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  signal(SIGPIPE, SIG_IGN);

  ConnectionsServer server(held);
  std::printf(
      "tarnwell-server connections: %d held connections, %d event streams, %lld s per scenario,"
      " GET %s on a fresh connection each\n",
      held, streams, static_cast<long long>(kMeasureTime.count()), kProbePath);
  std::string token = sign_in(server.port());
  run(server, token, "baseline (nothing held)", 0, 0, 0);
  run(server, token, "idle connections (no request sent)", held, 0, 0);
  run(server, token, "slow headers (a line a second)", 0, held, 0);
  run(server, token, "chat event streams + idle connections", held, 0, streams);
  return 0;
}
