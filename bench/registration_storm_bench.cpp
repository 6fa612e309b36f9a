// A registration storm: 24 anonymous clients create accounts as fast as they can for a few
// seconds while another user signs in again and again from a different address. Runs the
// service twice, with the per-address registration limit off (--registration-limit 0) and on
// (the default), and prints accounts created per second, the service's peak memory and the
// other user's sign-in latency beside the same latency on an idle service.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server_process.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStormClients = 24;
constexpr auto kStorm = std::chrono::seconds(8);
constexpr int kIdleSignIns = 10;

// The service with the registration limit given, and its peak memory.
class StormServer {
 public:
  explicit StormServer(const char* registration_limit)
      : process_(tarnwell::test::ServerProcess::on_fresh_data(TARNWELL_SERVER_BINARY,
                                                              {"--registration-limit", registration_limit})) {}
  int port() const { return process_.port(); }
  // The service's peak resident memory so far, in MiB.
  double peak_mib() const {
    std::ifstream status("/proc/" + std::to_string(process_.pid()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
  }

 private:
  tarnwell::test::ServerProcess process_;
};

httplib::Client client_from(int port, const std::string& address) {
  httplib::Client client("127.0.0.1", port);
  client.set_interface(address);
  client.set_read_timeout(60, 0);
  return client;
}

int post(httplib::Client& client, const std::string& path, const json& body) {
  auto result = client.Post(("/api/v1" + path).c_str(), body.dump(), "application/json");
  return result ? result->status : 0;
}

json account(const std::string& name) {
  return {{"account", name}, {"email", name + "@example.com"}, {"nickname", "压测用户"}, {"password", name + "-pass"}};
}

struct Latency {
  double p50 = 0, p95 = 0;
  std::size_t count = 0;
};

Latency summary(std::vector<double> times) {
  if (times.empty()) return {};
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times[times.size() * 95 / 100], times.size()};
}

double sign_in_ms(httplib::Client& client) {
  auto start = Clock::now();
  int status = post(client, "/auth/login", {{"account", "bystander"}, {"password", "bystander-pass"}});
  if (status != 200) std::fprintf(stderr, "bystander sign-in answered %d\n", status);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void run(const char* label, const char* registration_limit) {
  StormServer server(registration_limit);
  httplib::Client bystander = client_from(server.port(), "127.0.0.2");
  post(bystander, "/auth/register", account("bystander"));
  std::vector<double> idle;
  for (int i = 0; i < kIdleSignIns; ++i) idle.push_back(sign_in_ms(bystander));

  std::atomic<bool> stop{false};
  std::atomic<int> created{0}, refused{0};
  std::vector<std::thread> storm;
  for (int c = 0; c < kStormClients; ++c) {
    storm.emplace_back([&, c] {
      httplib::Client client = client_from(server.port(), "127.0.0.1");
      for (int i = 0; !stop; ++i) {
        int status = post(client, "/auth/register", account("s" + std::to_string(c) + "n" + std::to_string(i)));
        (status == 201 ? created : refused)++;
      }
    });
  }
  std::vector<double> stormy;
  auto start = Clock::now();
  while (Clock::now() - start < kStorm) stormy.push_back(sign_in_ms(bystander));
  stop = true;
  for (auto& thread : storm) thread.join();
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  Latency quiet = summary(idle), busy = summary(stormy);
  std::printf(
      "%-28s %8.1f accounts/s (%d refused)  peak %6.1f MiB  sign-in p50/p95 %7.1f/%7.1f ms"
      " (idle %5.1f/%5.1f ms, x%.1f)\n",
      label, created / seconds, refused.load(), server.peak_mib(), busy.p50, busy.p95, quiet.p50, quiet.p95,
      quiet.p50 > 0 ? busy.p50 / quiet.p50 : 0.0);
}

}  // namespace

int main() {
  std::printf("registration storm: %d clients for %lld s on %u cores\n", kStormClients,
              static_cast<long long>(kStorm.count()), std::thread::hardware_concurrency());
  run("registration limit off", "0");
  run("registration limit on (20/h)", "20");
  return 0;
}
