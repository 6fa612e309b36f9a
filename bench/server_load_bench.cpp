// Starts tarnwell-server as a child process on a free loopback port with fresh data, fills one
// user's list with 1,000 tasks, then drives GET /tasks and PUT /tasks/{id} from several client
// threads (four, or the number given as the first argument) and prints requests per second
// and p50/p99 latency.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTasks = 1000;
constexpr int kDefaultThreads = 4;
constexpr auto kDuration = std::chrono::seconds(10);

struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  std::filesystem::path data_dir;

  ServerProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::exit(1);
    data_dir = pattern;
    int out[2];
    if (pipe(out) != 0) std::exit(1);
    pid = fork();
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      // The per-request log would dominate the measurement on a terminal.
      freopen("/dev/null", "w", stderr);
      execl(TARNWELL_SERVER_BINARY, TARNWELL_SERVER_BINARY, "--port", "0", "--data-dir", data_dir.c_str(), nullptr);
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (!std::regex_search(line, m, std::regex(R"(:(\d+)$)"))) {
      std::fprintf(stderr, "server did not start: %s\n", line.c_str());
      std::exit(1);
    }
    port = std::stoi(m[1]);
  }
  ~ServerProcess() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(data_dir);
  }
};

struct Figures {
  std::vector<double> latencies_ms;
  int failures = 0;
  double seconds = 0;
};

double percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
  return values[index];
}

template <class Request>
Figures load(int thread_count, Request request) {
  Figures figures;
  std::mutex mutex;
  std::atomic<bool> stop{false};
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&, t] {
      std::vector<double> local;
      int failures = 0;
      for (int i = 0; !stop; ++i) {
        auto begin = Clock::now();
        bool ok = request(t, i);
        local.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        if (!ok) ++failures;
      }
      std::lock_guard lock(mutex);
      figures.latencies_ms.insert(figures.latencies_ms.end(), local.begin(), local.end());
      figures.failures += failures;
    });
  }
  std::this_thread::sleep_for(kDuration);
  stop = true;
  for (auto& thread : threads) thread.join();
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return figures;
}

void print(const char* name, Figures figures) {
  double rps = static_cast<double>(figures.latencies_ms.size()) / figures.seconds;
  double p50 = percentile(figures.latencies_ms, 0.50);
  double p99 = percentile(figures.latencies_ms, 0.99);
  std::printf("%-34s %8zu requests  %8.1f req/s  p50 %7.2f ms  p99 %7.2f ms  failures %d\n", name,
              figures.latencies_ms.size(), rps, p50, p99, figures.failures);
}

}  // namespace

int main(int argc, char** argv) {
  int thread_count = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultThreads;
  ServerProcess server;
  httplib::Client setup("127.0.0.1", server.port);
  setup.Post("/api/v1/auth/register",
             R"({"email":"bench@example.com","account":"bench","nickname":"压测","password":"bench-pass"})",
             "application/json");
  auto login = setup.Post("/api/v1/auth/login", R"({"account":"bench","password":"bench-pass"})", "application/json");
  if (!login || login->status != 200) return 1;
  std::string token = json::parse(login->body)["data"]["accessToken"];
  httplib::Headers auth{{"Authorization", "Bearer " + token}};

  std::vector<std::string> ids;
  auto fill_start = Clock::now();
  for (int i = 0; i < kTasks; ++i) {
    json body = {{"title", "压测待办 " + std::to_string(i)},
                 {"priority", i % 2 ? "high" : "low"},
                 {"dueDate", "2024-05-06T09:00:00.000Z"},
                 {"description", "用于衡量列表和更新的速度"}};
    auto created = setup.Post("/api/v1/tasks", auth, body.dump(), "application/json");
    if (!created || created->status != 201) return 1;
    ids.push_back(json::parse(created->body)["data"]["id"]);
  }
  double fill_seconds = std::chrono::duration<double>(Clock::now() - fill_start).count();
  auto list = setup.Get("/api/v1/tasks", auth);
  std::printf("tarnwell-server load, %d client threads, %lld s per run, %d tasks (GET /tasks answer %zu bytes)\n",
              thread_count, static_cast<long long>(kDuration.count()), kTasks, list->body.size());
  std::printf("%-34s %8d requests  %8.1f req/s (one client, sequential)\n", "POST /tasks (filling)", kTasks,
              kTasks / fill_seconds);

  std::vector<httplib::Client> clients;
  for (int t = 0; t < thread_count; ++t) {
    clients.emplace_back("127.0.0.1", server.port);
    clients.back().set_keep_alive(true);
    clients.back().set_tcp_nodelay(true);
  }
  print("GET /tasks (1,000 tasks)", load(thread_count, [&](int t, int) {
          auto res = clients[t].Get("/api/v1/tasks", auth);
          return res && res->status == 200;
        }));
  static const char* statuses[] = {"todo", "in_progress", "done"};
  print("PUT /tasks/{id} (status change)", load(thread_count, [&](int t, int i) {
          json body = {{"status", statuses[i % 3]}};
          auto res = clients[t].Put(("/api/v1/tasks/" + ids[(t * 997 + i) % ids.size()]).c_str(), auth, body.dump(),
                                    "application/json");
          return res && res->status == 200;
        }));
  return 0;
}
