/*
 * Drives the HTTP engine end to end over loopback. Each test starts an Engine on a port the OS
 * picks, with a router that sends /echo, /ticks, /upload and every other path to fixed handlers.
 * Tests then talk to it through the raw Socket class or an httplib client. Socket sends what a
 * library would not: too many headers, a declared length with no body, chunked overflow, or
 * nothing at all. The checks cover refusal status codes, keep-alive reuse, per-address and idle
 * connection limits, event streams that end when their client leaves, and uploads that stream to a
 * temp directory with bounded memory. start must run before port_ is used, and TearDown stops the
 * engine.
 */
#include "core/http_engine.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

using namespace std::chrono_literals;
using engine::Request;
using engine::Response;
using nlohmann::json;

// Body limit of the /upload route, 64 MiB. The 60 MiB upload stays under it, and the over-limit
// test sends 2 MiB more than it.
constexpr std::uint64_t kUploadLimit = 64ull * 1024 * 1024;

// A raw client socket, for what an HTTP library would not send (slow, oversized, half requests).
class Socket {
 public:
  // The constructor connects at once and throws on failure, so a refused connection fails the test
  // where it happens rather than at a later read.
  explicit Socket(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("connect");
    // A 5-second receive time-out bounds every recv below, so read_until and closed_by_server
    // return even when the server neither answers nor closes.
    timeval timeout{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  }
  ~Socket() { close(fd_); }
  bool write(std::string_view data) {
    // MSG_NOSIGNAL turns a write to a connection the server already closed into an error return
    // instead of a SIGPIPE that would end the test process; a partial send also counts as failure.
    return send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
  }
  // Reads until `marker` has arrived, the peer closed, or the time-out; answers what came.
  std::string read_until(std::string_view marker) {
    std::string got;
    char buffer[4096];
    // The marker is searched in everything gathered so far, so a marker split across two recv
    // calls is still found; recv returning 0 (closed) or -1 (time-out or error) ends the loop with
    // what came.
    while (got.find(marker) == std::string::npos) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // True when the server closed the connection (end of stream or reset) within the time-out.
  bool closed_by_server() {
    char buffer[4096];
    for (;;) {
      ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
      // Data still arriving is read and dropped. Only end of stream or a reset counts as closed;
      // any other error, including the time-out from SO_RCVTIMEO after 5 seconds, means the
      // connection stayed open.
      if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
      if (n < 0) return false;
    }
  }

 private:
  int fd_;
};

// Reads the VmRSS value from /proc/self/status, which is given in kB: for "VmRSS:   12345 kB",
// atol skips the spaces and stops at " kB", giving 12345. Answers 0 when the line is absent.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  return 0;
}

// Counts only the entries directly inside dir, not recursively; directory_iterator throws if dir
// does not exist.
std::size_t files_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

class HttpEngineTest : public ::testing::Test {
 protected:
  void start(engine::EngineOptions options = {}) {
    // Upload temp files go under the per-test TempDir, so the tests can count what is left there
    // with files_in.
    options.temp_dir = dir_.path() / "tmp";
    engine_ = std::make_unique<engine::Engine>(options, [this](const Request& r) { return route(r); });
    // Binding port 0 makes the OS choose a free port, which bind answers and the tests connect to.
    port_ = engine_->bind("127.0.0.1", 0);
    engine_->start();
  }
  void TearDown() override {
    // Stopping here, before the fixture is destroyed, matters because the /ticks producers capture
    // this and update producers_running_.
    if (engine_) engine_->stop();
  }

  // The number after a handler is the route's body limit: 1024 for /echo, so a 2048-byte post gets
  // 413, and kUploadLimit for /upload.
  engine::Route route(const Request& request) {
    if (request.path == "/echo") {
      return {engine::Handler([](Request& r) { return Response{200, "text/plain", r.body, {}}; }), 1024};
    }
    if (request.path == "/ticks") {
      return {engine::StreamHandler([this](Request&) -> std::variant<Response, engine::Producer> {
        // producers_running_ counts live producers. The loop sends up to 100 ticks 50 ms apart and
        // ends early once sink.send reports failure, which is how the stream test sees a departed
        // client's producer finish.
        return engine::Producer([this](EventSink& sink) {
          ++producers_running_;
          for (int i = 0; i < 100 && sink.send(json{{"tick", i}}); ++i) sink.wait_for(50ms);
          --producers_running_;
        });
      })};
    }
    if (request.path == "/upload") {
      return {engine::UploadHandler([this](Request&, UploadedFile& upload) {
                // on_disk is read from the temp file itself, so the test compares the size the
                // engine counted with the bytes actually written.
                json seen = {{"name", upload.file_name()},
                             {"type", upload.media_type()},
                             {"size", upload.size()},
                             {"note", upload.field("note").value_or("")},
                             {"on_disk", std::filesystem::file_size(upload.temp_path())}};
                // Only when the "keep" field is "1" does the handler take the file into kept_; an
                // untaken file is expected to be gone after the answer.
                if (upload.field("keep") == "1") kept_ = upload.take();
                return Response{201, "application/json", seen.dump(), {}};
              }),
              kUploadLimit};
    }
    return {engine::Handler([](Request&) { return engine::refusal(404, "请求的资源不存在"); })};
  }

  TempDir dir_;
  std::unique_ptr<engine::Engine> engine_;
  int port_ = 0;
  std::atomic<int> producers_running_{0};
  std::filesystem::path kept_;
};

TEST_F(HttpEngineTest, BoundsEveryRequestWithAClearRefusal) {
  start();
  std::string many_headers;
  // 150 extra headers are meant to exceed the engine's header count and draw a 431.
  for (int i = 0; i < 150; ++i) many_headers += "X-H" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* status_line;
  };
  // Each case uses a fresh connection and checks only the status line. The 413 case declares a
  // huge Content-Length but sends no body, so the refusal has to come from the headers alone.
  const std::vector<Case> cases = {
      {"small body echoed", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 200"},
      {"declared length over the limit, no body sent",
       "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n", "HTTP/1.1 413"},
      {"too many headers", "GET /echo HTTP/1.1\r\nHost: x\r\n" + many_headers + "\r\n", "HTTP/1.1 431"},
      {"upload that is not multipart", "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}",
       "HTTP/1.1 400"},
  };
  for (const Case& c : cases) {
    Socket socket(port_);
    ASSERT_TRUE(socket.write(c.request)) << c.name;
    std::string answer = socket.read_until("\r\n\r\n");
    EXPECT_TRUE(answer.starts_with(c.status_line)) << c.name << ": " << answer;
  }

  // A chunked body is cut at the limit: refused, or the connection dropped, never echoed.
  Socket chunked(port_);
  chunked.write("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
  // Chunk size "400" is hex for 1024, so four chunks total 4096 bytes, past /echo's 1024-byte
  // limit; the loop stops early if a write fails because the server closed.
  std::string chunk = "400\r\n" + std::string(1024, 'a') + "\r\n";
  for (int i = 0; i < 4 && chunked.write(chunk); ++i) {
  }
  // The answer may be empty if the server dropped the connection; only a 200 fails the check.
  std::string answer = chunked.read_until("\r\n\r\n");
  EXPECT_FALSE(answer.starts_with("HTTP/1.1 200")) << answer;

  httplib::Client client("127.0.0.1", port_);
  // httplib declares 2048 bytes, twice the /echo limit; the refusal body is a JSON object with a
  // message field.
  auto refused = client.Post("/echo", std::string(2048, 'x'), "text/plain");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
  EXPECT_EQ(json::parse(refused->body)["message"], "请求体过大");
}

TEST_F(HttpEngineTest, KeepAliveConnectionsServeManyRequests) {
  start();
  httplib::Client client("127.0.0.1", port_);
  // With keep-alive, all 200 requests share a connection, so a framing slip between requests would
  // show as a wrong body.
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  for (int i = 0; i < 200; ++i) {
    auto res = client.Post("/echo", std::to_string(i), "text/plain");
    ASSERT_TRUE(res) << "request " << i;
    ASSERT_EQ(res->body, std::to_string(i));
  }
}

TEST_F(HttpEngineTest, ConnectionsPerAddressAndIdleConnectionsAreLimited) {
  engine::EngineOptions options;
  options.max_connections_per_address = 3;
  options.idle_timeout = 1s;
  start(options);
  std::vector<std::unique_ptr<Socket>> held;
  // Three connections fill max_connections_per_address. The fourth, from the same loopback
  // address, must be closed without an answer.
  for (int i = 0; i < 3; ++i) held.push_back(std::make_unique<Socket>(port_));
  Socket over_limit(port_);
  EXPECT_TRUE(over_limit.closed_by_server());

  // The held connections sent nothing: the idle time-out closes them, which frees the address.
  auto begin = std::chrono::steady_clock::now();
  for (auto& socket : held) EXPECT_TRUE(socket->closed_by_server());
  // With idle_timeout at 1s, all three should close well within 4s; each closed_by_server call
  // would give up after 5s on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 4s);
  held.clear();
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Post("/echo", "again", "text/plain");
  // Up to 50 retries 20 ms apart, about one second in all.
  for (int attempt = 0; attempt < 50 && !res; ++attempt) {
    std::this_thread::sleep_for(20ms);  // the server may still be releasing the closed ones
    res = client.Post("/echo", "again", "text/plain");
  }
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "again");
}

TEST_F(HttpEngineTest, EventStreamsFlowPerClientAndStopWhenTheClientLeaves) {
  start();
  auto leaving = std::make_unique<Socket>(port_);
  Socket staying(port_);
  // Both sockets subscribe before either is read, so two producers run at once.
  for (Socket* s : {leaving.get(), &staying}) s->write("GET /ticks HTTP/1.1\r\nHost: x\r\n\r\n");
  // Events arrive as "data: <json>\n\n". Waiting for tick 1 means the leaving stream has sent at
  // least two events.
  std::string first = leaving->read_until("\"tick\":1}");
  EXPECT_NE(first.find("Content-Type: text/event-stream"), std::string::npos) << first;
  EXPECT_NE(first.find("data: {\"tick\":0}\n\n"), std::string::npos) << first;
  EXPECT_EQ(producers_running_, 2);
  // Closing this socket should make the next send on its stream fail and end its producer early.
  leaving.reset();

  // The other stream keeps flowing, and plain requests are answered meanwhile.
  EXPECT_NE(staying.read_until("\"tick\":8}").find("data: {\"tick\":8}"), std::string::npos);
  httplib::Client client("127.0.0.1", port_);
  auto res = client.Post("/echo", "meanwhile", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "meanwhile");

  // Waits up to 2s. The staying producer needs about 5s for its 100 ticks, so a count of 1 means
  // the departed one ended early rather than by finishing its loop.
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (producers_running_ > 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(producers_running_, 1) << "the departed client's producer stops";
}

// Sends a multipart upload of `size` bytes from a small repeated buffer, so the client holds
// no copy; `declared` false sends it chunked, without a Content-Length.
std::string upload(int port, std::uint64_t size, const std::string& keep, bool declared = true) {
  // The boundary must not occur in the data, which is only 'p' bytes.
  const std::string boundary = "----tarnwell-test";
  // Two text fields come first, then the file part's headers. The file name carries "../" so the
  // test can check the engine keeps it only as metadata.
  std::string head = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\n说明\r\n"
                     "--" +
                     boundary + "\r\nContent-Disposition: form-data; name=\"keep\"\r\n\r\n" + keep +
                     "\r\n"
                     "--" +
                     boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"../../报告.pdf\"\r\n"
                     "Content-Type: application/pdf\r\n\r\n";
  std::string tail = "\r\n--" + boundary + "--\r\n";
  Socket socket(port);
  // With declared, Content-Length is head + size + tail exactly; for size 1000 that is head.size()
  // + 1000 + tail.size().
  std::string request = "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                        "\r\n" +
                        (declared ? "Content-Length: " + std::to_string(head.size() + size + tail.size()) + "\r\n"
                                  : std::string("Transfer-Encoding: chunked\r\n")) +
                        "\r\n";
  // In chunked mode each write is framed by its hex length and CRLF, so a 1 MiB block becomes
  // "100000\r\n" + data + "\r\n"; in declared mode data passes unchanged.
  auto frame = [&](std::string_view data) {
    if (declared) return std::string(data);
    char length[32];
    std::snprintf(length, sizeof length, "%zx\r\n", data.size());
    return length + std::string(data) + "\r\n";
  };
  bool sending = socket.write(request) && socket.write(frame(head));
  const std::string block(1024 * 1024, 'p');
  // Sends size bytes in 1 MiB blocks, the last cut to what is left, and stops at the first failed
  // write, as happens when the server refuses and closes mid-upload.
  for (std::uint64_t sent = 0; sending && sent < size; sent += block.size()) {
    sending =
        socket.write(frame(std::string_view(block).substr(0, std::min<std::uint64_t>(block.size(), size - sent))));
  }
  // The zero-length chunk "0\r\n\r\n" ends a chunked body.
  if (sending) socket.write(frame(tail) + (declared ? "" : "0\r\n\r\n"));
  // Reads up to the first "}", the end of the flat JSON answer; this is empty if the server closed
  // without answering.
  return socket.read_until("}");
}

TEST_F(HttpEngineTest, UploadsStreamToATemporaryFileWithBoundedMemory) {
  start();
  const std::uint64_t size = 60ull * 1024 * 1024;
  // Engine and client run in this process, so RSS covers both. The client holds only one 1 MiB
  // block, so growth past 16 MiB for a 60 MiB upload means the data was buffered.
  long before = resident_kib();
  std::string answer = upload(port_, size, "0");
  long growth_kib = resident_kib() - before;
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 201")) << answer.substr(0, 200);
  // The JSON body starts after the blank line that ends the headers.
  json seen = json::parse(answer.substr(answer.find("\r\n\r\n") + 4));
  EXPECT_EQ(seen["size"], size);
  EXPECT_EQ(seen["on_disk"], size);
  EXPECT_EQ(seen["name"], "../../报告.pdf") << "kept as metadata, never used in a path";
  EXPECT_EQ(seen["type"], "application/pdf");
  EXPECT_EQ(seen["note"], "说明");
  EXPECT_LT(growth_kib, 16 * 1024) << "the upload is never held in memory";
  // With keep "0" the handler does not take the file, so the temp directory must be empty once the
  // answer has arrived.
  EXPECT_EQ(files_in(dir_.path() / "tmp"), 0u) << "a file the handler did not take is removed";

  // With keep "1" the handler takes the file, and kept_ then names a 1000-byte file that outlives
  // the request.
  answer = upload(port_, 1000, "1");
  ASSERT_TRUE(answer.starts_with("HTTP/1.1 201")) << answer;
  EXPECT_EQ(std::filesystem::file_size(kept_), 1000u) << "a taken file stays for its new owner";
}

TEST_F(HttpEngineTest, UploadsOverTheLimitAreRefusedAndLeaveNothing) {
  start();
  for (bool declared : {true, false}) {
    // 2 MiB over the limit, sent once with Content-Length, where the headers show the excess, and
    // once chunked, where it only shows while streaming.
    std::string answer = upload(port_, kUploadLimit + 2 * 1024 * 1024, "1", declared);
    // A chunked upload may be cut off before any answer is read, leaving it empty. Either way, no
    // temp file may remain, and kept_ stays empty because the handler never ran.
    if (declared || !answer.empty()) {
      ASSERT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
      EXPECT_EQ(json::parse(answer.substr(answer.find("\r\n\r\n") + 4))["message"], "上传文件过大");
    }
    EXPECT_EQ(files_in(dir_.path() / "tmp"), 0u);
    EXPECT_TRUE(kept_.empty());
  }
}

}  // namespace
}  // namespace tarnwell::test
