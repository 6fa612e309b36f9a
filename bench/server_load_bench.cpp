// Starts tarnwell-server as a child process on a free loopback port with fresh data and drives
// GET /tasks at 1,000, 10,000 and 100,000 realistic tasks of one user from several client threads
// (four, or the first argument), beside nginx serving the very same bytes from a file in the same
// run: requests per second, p50/p99, CPU per request and the service's memory per in-flight list
// request. Then PUT /tasks/{id} on the filled list. The second argument caps the task count (to spare
// an old build the largest list); TARNWELL_BENCH_SERVER names another service binary to measure, and
// TARNWELL_BENCH_BEFORE an earlier build measured first in the same run.
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db.hpp"
#include "server_process.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// These counts are reached in order by topping up one list, so each stage adds only the
// difference: 1,000, then 9,000 more, then 90,000 more. A count above the second argument ends the
// series.
constexpr int kTaskCounts[] = {1000, 10000, 100000};
constexpr int kDefaultThreads = 4;
// Number of list requests run at once by the memory probe; the sampled growth is divided by this
// number.
constexpr int kInFlight = 8;
// Length of each timed load phase. Throughput divides completed requests by the measured wall
// time, which runs slightly past this while threads finish their last request.
constexpr auto kDuration = std::chrono::seconds(5);

// mkdtemp replaces the trailing XXXXXX of the name in place and creates the directory. On failure
// the whole benchmark exits with status 1.
std::filesystem::path temp_dir(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string();
  if (!mkdtemp(pattern.data())) std::exit(1);
  return pattern;
}

// A process's figures from /proc: CPU seconds so far and resident memory.
double cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The command name in field 2 is wrapped in parentheses and may contain spaces, so parsing
  // starts two characters past the last ')', at field 3. The loop numbers fields from 3 and keeps
  // utime (14) and stime (15), both counted in clock ticks, which _SC_CLK_TCK turns into seconds.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return 0;
}

// Binding to port 0 lets the kernel choose an unused loopback port, which getsockname reads back.
// The socket is closed before returning so that the child process can bind that port itself.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// nginx (Debian's nginx-light) serving one file from a temporary root, as an unprivileged
// single process on a free loopback port.
struct NginxProcess {
  pid_t pid = -1;
  int port = 0;
  std::filesystem::path dir;

  explicit NginxProcess(const std::string& body) {
    dir = temp_dir("tarnwell-bench-nginx-XXXXXX");
    std::filesystem::create_directories(dir / "www");
    std::ofstream(dir / "www" / "tasks.json", std::ios::binary) << body;
    port = free_port();
    // Everything nginx writes (pid file, error log, temp paths) goes under the private directory.
    // master_process off with one worker keeps the whole server in the forked pid that load()
    // samples for CPU, and keepalive_requests keeps persistent client connections open through a
    // run.
    std::ofstream(dir / "nginx.conf") << "daemon off; master_process off; worker_processes 1; pid "
                                      << (dir / "nginx.pid").string() << "; error_log " << (dir / "error.log").string()
                                      << ";\nevents { worker_connections 256; }\n"
                                      << "http { access_log off; client_body_temp_path " << dir.string()
                                      << "/body; proxy_temp_path " << dir.string() << "/proxy; fastcgi_temp_path "
                                      << dir.string() << "/fcgi; uwsgi_temp_path " << dir.string()
                                      << "/uwsgi; scgi_temp_path " << dir.string()
                                      << "/scgi;\n  default_type application/json; keepalive_requests 100000;\n"
                                      << "  server { listen 127.0.0.1:" << port << "; root " << (dir / "www").string()
                                      << "; } }\n";
    constexpr uid_t kNobody = 65534;
    // As root, the child drops to uid and gid kNobody, so the directory is opened to all users
    // first; otherwise nginx could not read its root or write its log there.
    if (geteuid() == 0) std::filesystem::permissions(dir, std::filesystem::perms::all);
    pid = fork();
    if (pid == 0) {
      // Exit status 126 marks a failed privilege drop and 127 a failed exec.
      if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
      execl("/usr/sbin/nginx", "nginx", "-e", (dir / "error.log").c_str(), "-p", dir.c_str(), "-c",
            (dir / "nginx.conf").c_str(), nullptr);
      _exit(127);
    }
    // Polls for up to 200 × 10 ms, about two seconds, until a GET succeeds. The constructor
    // returns even if nginx never answers, and the load run then records the failures.
    httplib::Client probe("127.0.0.1", port);
    for (int i = 0; i < 200 && !probe.Get("/tasks.json"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Stops nginx, reaps it and deletes its directory, including the served file.
  ~NginxProcess() {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
  }
};

// Latencies from all threads are merged in no particular order. Failed requests are timed and
// counted like the rest.
struct Figures {
  std::vector<double> latencies_ms;
  int failures = 0;
  double seconds = 0;
  double cpu_seconds = 0;  // of the answering process
};

// Nearest rank with half-up rounding on the sorted values. For 200 latencies, p99 picks index
// round(0.99 × 199) = 197, the 198th smallest. The caller's vector is sorted in place, and an
// empty one gives 0.
double percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
  return values[index];
}

template <class Request>
Figures load(pid_t server, int thread_count, Request request) {
  Figures figures;
  // The server's CPU time is read before the threads start and after they are joined, so the
  // difference covers all of that process's work during the run.
  double cpu_before = cpu_seconds(server);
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
  figures.cpu_seconds = cpu_seconds(server) - cpu_before;
  return figures;
}

// Prints one line; answers requests per second.
double print(const std::string& name, Figures figures) {
  // Figures arrives by value, so sorting for percentiles leaves the caller's data untouched. CPU
  // per request is CPU seconds × 1000 / count: 2.5 s over 10,000 requests gives 0.25 ms.
  double count = static_cast<double>(figures.latencies_ms.size());
  double rps = count / figures.seconds;
  double p50 = percentile(figures.latencies_ms, 0.50);
  double p99 = percentile(figures.latencies_ms, 0.99);
  std::printf("%-34s %7zu requests %9.1f req/s  p50 %8.2f ms  p99 %8.2f ms  CPU %7.3f ms/request  failures %d\n",
              name.c_str(), figures.latencies_ms.size(), rps, p50, p99,
              count > 0 ? figures.cpu_seconds * 1000 / count : 0.0, figures.failures);
  return rps;
}

// Adds tasks straight to the service's database until the user has `total` (quicker than the API).
// Realistic text: a title, a description of a few sentences, dates, priorities and statuses mixed.
void fill_tasks(const std::filesystem::path& data_dir, int from, int total) {
  static const char* priorities[] = {"low", "medium", "high", "urgent"};
  static const char* statuses[] = {"todo", "in_progress", "done"};
  // Writes the database file directly while the service runs. The bench account must already
  // exist, or the benchmark exits with status 1. One transaction wraps every insert of a stage.
  tarnwell::Connection db(data_dir / "tarnwell.db");
  auto user = db.query("SELECT id FROM users WHERE account = 'bench'");
  if (!user.step()) std::exit(1);
  std::int64_t owner = user.integer("id");
  tarnwell::Transaction transaction(db);
  // Values cycle with the index: status by i % 3, priority by i % 4. completed_at is set only when
  // i % 3 == 2, the "done" status, so every stage holds the same mix.
  for (int i = from; i < total; ++i) {
    std::string description = "第 " + std::to_string(i) +
                              " 项：整理客户反馈并更新需求文档，和设计同事确认交互细节，"
                              "周五前提交评审；如有阻塞请在群里同步，记得附上截图与复现步骤。";
    db.execute(
        "INSERT INTO tasks (creator_id, title, description, status, priority, due_date, completed_at, sort_order,"
        " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?, ?)",
        owner, "压测待办 " + std::to_string(i) + " 整理季度汇报材料", description, statuses[i % 3], priorities[i % 4],
        "2024-05-06T09:00:00.000Z", i % 3 == 2 ? std::optional<std::string>("2024-05-05T18:30:00.000Z") : std::nullopt,
        "2024-05-01T08:00:00.000Z", "2024-05-02T10:15:00.000Z");
  }
  transaction.commit();
}

// The service's resident memory while kInFlight list requests run at once, per request.
double memory_per_request_mib(pid_t server, int port, const httplib::Headers& auth) {
  // A sampler polls resident memory every millisecond while the clients run and keeps the highest
  // reading. The growth is split evenly over the requests: a baseline of 100 MiB and a peak of 180
  // MiB with 8 requests gives 10 MiB each.
  long before = resident_kib(server);
  std::atomic<long> peak{before};
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      long now = resident_kib(server);
      if (now > peak) peak = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<std::thread> clients;
  for (int i = 0; i < kInFlight; ++i) {
    clients.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(120, 0);
      client.Get("/api/v1/tasks", auth);
    });
  }
  for (auto& client : clients) client.join();
  done = true;
  sampler.join();
  return static_cast<double>(peak - before) / 1024.0 / kInFlight;
}

// Every figure for one build of the service; false when it could not be driven.
bool measure(const std::string& binary, int thread_count, int max_tasks) {
  // The registration reply is ignored; the login decides whether the build can be driven. Its
  // accessToken goes out as a bearer header on every later request.
  auto server = tarnwell::test::ServerProcess::on_fresh_data(binary);
  httplib::Client setup("127.0.0.1", server.port());
  setup.set_read_timeout(120, 0);
  setup.Post("/api/v1/auth/register",
             R"({"email":"bench@example.com","account":"bench","nickname":"压测","password":"bench-pass"})",
             "application/json");
  auto login = setup.Post("/api/v1/auth/login", R"({"account":"bench","password":"bench-pass"})", "application/json");
  if (!login || login->status != 200) return false;
  std::string token = json::parse(login->body)["data"]["accessToken"];
  httplib::Headers auth{{"Authorization", "Bearer " + token}};

  std::printf("== %s\n", binary.c_str());
  int filled = 0;
  for (int count : kTaskCounts) {
    if (count > max_tasks) break;
    fill_tasks(server.data_dir(), filled, count);
    filled = count;
    // The list is fetched once after each fill to learn its size. Both the service and the nginx
    // runs count a response as good only at this exact byte count, and nginx serves these same
    // bytes.
    auto list = setup.Get("/api/v1/tasks", auth);
    if (!list || list->status != 200) return false;
    std::printf("-- %d tasks, GET /tasks answer %.2f MB\n", count, static_cast<double>(list->body.size()) / 1e6);
    // One keep-alive client per thread, so that thread t only ever uses clients[t].
    std::vector<httplib::Client> clients;
    for (int t = 0; t < thread_count; ++t) {
      clients.emplace_back("127.0.0.1", server.port());
      clients.back().set_keep_alive(true);
      clients.back().set_read_timeout(120, 0);
    }
    double service_rps = print("GET /tasks (service)", load(server.pid(), thread_count, [&](int t, int) {
                                 auto res = clients[t].Get("/api/v1/tasks", auth);
                                 return res && res->status == 200 && res->body.size() == list->body.size();
                               }));
    // Runs only at the smallest count. Decompression is switched off so the client receives the
    // compressed bytes, which is why the body size is not compared here.
    if (count == kTaskCounts[0]) {
      httplib::Headers gzip = auth;
      gzip.emplace("Accept-Encoding", "gzip");
      for (auto& client : clients) client.set_decompress(false);
      print("GET /tasks gzip (service)", load(server.pid(), thread_count, [&](int t, int) {
              auto res = clients[t].Get("/api/v1/tasks", gzip);
              return res && res->status == 200;
            }));
    }
    NginxProcess nginx(list->body);
    std::vector<httplib::Client> nginx_clients;
    for (int t = 0; t < thread_count; ++t) {
      nginx_clients.emplace_back("127.0.0.1", nginx.port);
      nginx_clients.back().set_keep_alive(true);
    }
    double nginx_rps = print("GET same bytes (nginx)", load(nginx.pid, thread_count, [&](int t, int) {
                               auto res = nginx_clients[t].Get("/tasks.json");
                               return res && res->status == 200 && res->body.size() == list->body.size();
                             }));
    // The ratio divides the service rate by the nginx rate from the same stage, for example 2,000
    // / 8,000 = 0.25. The memory probe runs after both load phases.
    std::printf(
        "service/nginx rate %.2f (target at least 0.20); memory per in-flight list request %.2f MiB"
        " (%d at once)\n",
        service_rps / nginx_rps, memory_per_request_mib(server.pid(), server.port(), auth), kInFlight);
  }

  // Collects at most the first 1,000 task ids from the largest list filled, for the update phase.
  std::vector<std::string> ids;
  {
    auto list = setup.Get("/api/v1/tasks", auth);
    if (!list || list->status != 200) return false;
    json answer = json::parse(list->body);
    for (const auto& task : answer["data"]) {
      ids.push_back(task["id"]);
      if (ids.size() == 1000) break;
    }
  }
  std::vector<httplib::Client> clients;
  for (int t = 0; t < thread_count; ++t) {
    clients.emplace_back("127.0.0.1", server.port());
    clients.back().set_keep_alive(true);
  }
  static const char* statuses[] = {"todo", "in_progress", "done"};
  // Thread t starts at offset t × 997 and then steps one task per request, wrapping at the number
  // of ids. The status cycles through the three values, and only status 200 counts as success.
  print("PUT /tasks/{id} (status change)", load(server.pid(), thread_count, [&](int t, int i) {
          json body = {{"status", statuses[i % 3]}};
          auto res = clients[t].Put(("/api/v1/tasks/" + ids[(t * 997 + i) % ids.size()]).c_str(), auth, body.dump(),
                                    "application/json");
          return res && res->status == 200;
        }));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one thread. Without a second argument the task count is capped at the largest stage.
  int thread_count = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultThreads;
  int max_tasks = argc > 2 ? std::atoi(argv[2]) : kTaskCounts[2];
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // figures appear as they are measured
  std::vector<std::string> binaries;
  // An earlier build, if named, is measured first and the current one second. The first build that
  // cannot be driven ends the run with exit status 1.
  if (const char* before = std::getenv("TARNWELL_BENCH_BEFORE")) binaries.emplace_back(before);
  const char* binary = std::getenv("TARNWELL_BENCH_SERVER");
  binaries.emplace_back(binary ? binary : TARNWELL_SERVER_BINARY);
  std::printf("tarnwell-server load, %d client threads, %lld s per run; nginx %s in the same run\n", thread_count,
              static_cast<long long>(kDuration.count()), "(nginx-light, one process, same bytes from a file)");
  for (const std::string& path : binaries)
    if (!measure(path, thread_count, max_tasks)) return 1;
  return 0;
}
