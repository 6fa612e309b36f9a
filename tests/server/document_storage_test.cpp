// Both storage backends behind one interface: the data directory and an S3-compatible bucket (s3rver).
#include <gtest/gtest.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "documents/local_storage.hpp"
#include "documents/object_keys.hpp"
#include "documents/s3_storage.hpp"
#include "test_support.hpp"

// Declared so the spawned node process inherits the test's environment.
extern char** environ;

namespace tarnwell::documents {
namespace {

namespace fs = std::filesystem;
// This bucket name is passed to s3rver and used by every location. It is also the first path
// segment of each logged request.
constexpr const char* kBucket = "tarnwell-test";

// Reads a whole file as bytes. A file that cannot be opened yields "".
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Reads [first, first + length) through a small buffer, as an answer writer would.
std::string read_range(ObjectReader& reader, std::uint64_t first, std::uint64_t length) {
  std::string out;
  char buffer[1000];
  while (out.size() < length) {
    std::size_t want = std::min<std::uint64_t>(sizeof buffer, length - out.size());
    std::size_t got = reader.read(first + out.size(), std::span<char>(buffer, want));
    if (got == 0) break;
    out.append(buffer, got);
  }
  return out;
}

// Bytes whose every position is distinguishable, so an off-by-one range shows.
std::string sample_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Puts, reads whole and in ranges, and removes one object through any backend.
void exercise_backend(StorageBackend& storage, const fs::path& scratch) {
  const std::string bytes = sample_bytes(9 * 1024 * 1024 + 17);  // more than two S3 read windows
  fs::path upload = scratch / "upload.tmp";
  write_file(upload, bytes);
  std::string key = new_object_key("team", "bin", std::chrono::system_clock::now());
  storage.put(key, upload, "application/octet-stream");

  auto reader = storage.open(key, bytes.size());
  EXPECT_EQ(read_range(*reader, 0, bytes.size()), bytes);
  EXPECT_EQ(read_range(*reader, 5, 10), bytes.substr(5, 10));
  std::uint64_t tail = bytes.size() - 3;
  // Asking 100 bytes at size - 3 returns just the last 3.
  EXPECT_EQ(read_range(*reader, tail, 100), bytes.substr(tail)) << "a read stops at the end";
  // The range starts 2 bytes before the 4 MiB mark and ends 3 bytes after it.
  EXPECT_EQ(read_range(*storage.open(key, bytes.size()), 4 * 1024 * 1024 - 2, 5), bytes.substr(4 * 1024 * 1024 - 2, 5))
      << "a range across a window boundary";

  storage.remove(key);
  // open and read are both inside the expectation, so the error may come from either.
  EXPECT_THROW(read_range(*storage.open(key, bytes.size()), 0, 1), StorageError);
  EXPECT_NO_THROW(storage.remove(key)) << "removing twice is harmless";
}

class LocalStorageTest : public ::testing::Test {
 protected:
  // Runs once per suite. exercise_backend creates keys with new_object_key.
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
  test::TempDir dir_;
};

TEST_F(LocalStorageTest, PutReadRangeRemove) {
  LocalStorage storage(dir_.path() / "objects");
  exercise_backend(storage, dir_.path());
}

// put moves the upload into place: the temporary file disappears and the object appears under
// root/key. The recursive count of 4 is the documents, 2026 and 01 folders plus the object.
TEST_F(LocalStorageTest, PutMovesTheTemporaryFileIntoPlace) {
  LocalStorage storage(dir_.path() / "objects");
  fs::path upload = dir_.path() / "upload.tmp";
  write_file(upload, "hello");
  storage.put("documents/2026/01/abc.txt", upload, "text/plain");
  EXPECT_FALSE(fs::exists(upload));
  EXPECT_EQ(read_file(dir_.path() / "objects/documents/2026/01/abc.txt"), "hello");
  auto leftovers = std::distance(fs::recursive_directory_iterator(dir_.path() / "objects"), {});
  EXPECT_EQ(leftovers, 4) << "three folders and the object, no partial files";
}

// Keys that are empty, absolute or climb with ".." are refused with StorageError by both open and
// remove. The file beside the storage root survives.
TEST_F(LocalStorageTest, KeysOfAnotherShapeNeverBecomePaths) {
  LocalStorage storage(dir_.path() / "objects");
  write_file(dir_.path() / "secret.txt", "secret");
  for (std::string key : {"../secret.txt", "/etc/passwd", "documents/../../secret.txt", ""}) {
    EXPECT_THROW(storage.open(key, 6), StorageError) << key;
    EXPECT_THROW(storage.remove(key), StorageError) << key;
  }
  EXPECT_TRUE(fs::exists(dir_.path() / "secret.txt"));
}

// s3rver in a child process, started from the e2e packages; it prints its port first.
class S3Server {
 public:
  // Starts node with the s3rver script, a data folder, the bucket and a request log path. The
  // child's stdout is redirected into a pipe, and the parent reads the first line, which is JSON
  // holding the port.
  explicit S3Server(const fs::path& dir) : request_log_(dir / "requests.jsonl") {
    fs::create_directories(dir / "s3");
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child closes the read end, so only the parent reads.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = TARNWELL_S3_SERVER_SCRIPT;
    std::string data = (dir / "s3").string();
    std::string log = request_log_.string();
    std::vector<char*> argv = {const_cast<char*>("node"),  script.data(), data.data(),
                               const_cast<char*>(kBucket), log.data(),    nullptr};
    int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's copy of the write end is already closed here. If node exits without printing,
    // the read sees end of file instead of blocking forever.
    if (spawned != 0) throw std::runtime_error("cannot start node");
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // An empty line means the child printed nothing before its stdout closed.
    if (line.empty()) throw std::runtime_error("s3rver did not start (is e2e/node_modules installed?)");
    port_ = nlohmann::json::parse(line).at("port").get<int>();
  }

  // SIGTERM and then waitpid, so the child is reaped and no server outlives the test.
  ~S3Server() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }

  std::string endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The log holds one JSON object per line. The tests read its method, path and signed fields.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::istringstream lines(read_file(request_log_));
    for (std::string line; std::getline(lines, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }

 private:
  fs::path request_log_;
  pid_t pid_ = 0;
  int port_ = 0;
};

// Inherits dir_ and the suite setup. server_ is built after the base's dir_ and destroyed before
// it, so the server's folder exists for the whole life of the server.
class S3StorageTest : public LocalStorageTest {
 protected:
  // The default secret is one the test server accepts. Another value makes every signed request
  // fail.
  S3Location location(std::string secret = "S3RVER") const {
    return {server_.endpoint(), true, kBucket, "ap-shanghai", "S3RVER", std::move(secret)};
  }
  S3Server server_{dir_.path() / "s3rver"};
};

// Every logged request must be signed and addressed path-style under the bucket, then the "team"
// prefix of the generated key. The method set is exactly PUT, GET and DELETE.
TEST_F(S3StorageTest, PutReadRangeRemoveWithSignedRequests) {
  S3Storage storage(location());
  exercise_backend(storage, dir_.path());
  auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  std::set<std::string> methods;
  for (const auto& request : requests) {
    methods.insert(request.at("method").get<std::string>());
    EXPECT_TRUE(request.at("signed").get<bool>()) << request.dump();
    EXPECT_TRUE(request.at("path").get<std::string>().starts_with("/tarnwell-test/team/documents/"));
  }
  EXPECT_EQ(methods, (std::set<std::string>{"PUT", "GET", "DELETE"}));
}

// The error text carries the 403 status but never the secret. A later read with the right secret
// still fails, showing that the refused PUT stored nothing.
TEST_F(S3StorageTest, AWrongSecretFailsWithoutStoringAnything) {
  S3Storage storage(location("not-the-secret"));
  fs::path upload = dir_.path() / "upload.tmp";
  write_file(upload, "hello");
  try {
    storage.put("documents/x.txt", upload, "text/plain");
    FAIL() << "a refused upload must throw";
  } catch (const StorageError& error) {
    EXPECT_NE(std::string(error.what()).find("403"), std::string::npos) << error.what();
    EXPECT_EQ(std::string(error.what()).find("not-the-secret"), std::string::npos) << "no secret in the log text";
  }
  EXPECT_THROW(read_range(*S3Storage(location()).open("documents/x.txt", 5), 0, 5), StorageError);
}

// The service stores a user's uploads in their enabled bucket and reads and deletes them there.
TEST_F(S3StorageTest, TheServiceUsesTheUsersBucket) {
  // config.s3_endpoint points the service at s3rver. The user's tencentCos block names kBucket
  // with the prefix "team" and a custom domain.
  Config config;
  config.s3_endpoint = server_.endpoint();
  test::TempDir data;
  test::TestServer service(data.path(), config);
  test::ApiClient alice(service.port());
  alice.sign_up_and_in("alice");
  nlohmann::json settings = {{"provider", "tencent_cos"},
                             {"tencentCos",
                              {{"secretId", "S3RVER"},
                               {"secretKey", "S3RVER"},
                               {"bucket", kBucket},
                               {"region", "ap-shanghai"},
                               {"pathPrefix", "team"},
                               {"customDomain", "https://cdn.example.com"}}},
                             {"aliyunOss", nlohmann::json::object()}};
  ASSERT_EQ(alice.put("/auth/me/storage", settings).status, 200);

  httplib::Client client("127.0.0.1", service.port());
  httplib::Headers auth = {{"Authorization", "Bearer " + alice.access_token()}};
  httplib::MultipartFormDataItems form = {{"title", "桶里的文件", "", ""},
                                          {"file", "bucket bytes", "b.txt", "text/plain"}};
  auto uploaded = client.Post("/api/v1/documents/upload", auth, form);
  ASSERT_EQ(uploaded->status, 201) << uploaded->body;
  // The created document records its provider, bucket and domain. It also records a storage path
  // under the prefix.
  auto doc = nlohmann::json::parse(uploaded->body)["data"];
  EXPECT_EQ(doc["storage_provider"], "tencent_cos");
  EXPECT_EQ(doc["storage_bucket"], kBucket);
  EXPECT_EQ(doc["storage_domain"], "https://cdn.example.com");
  EXPECT_TRUE(doc["storage_path"].get<std::string>().starts_with("team/documents/"));
  std::string id = doc["id"];
  EXPECT_EQ(client.Get("/api/v1/documents/" + id + "/content", auth)->body, "bucket bytes");

  // Switching the provider off sends later uploads home; the earlier document stays readable.
  settings["provider"] = "none";
  ASSERT_EQ(alice.put("/auth/me/storage", settings).status, 200);
  // The document is still read from the provider recorded on it, not from the current setting.
  EXPECT_EQ(client.Get("/api/v1/documents/" + id + "/content", auth)->body, "bucket bytes");
  auto usage = alice.get("/auth/me/storage/usage").data();
  EXPECT_EQ(usage["providers"][0]["provider"], "tencent_cos");

  // Deletion reaches the bucket as a signed DELETE, and afterwards the content answers 404.
  EXPECT_EQ(alice.del("/documents/" + id).status, 200);
  std::set<std::string> methods;
  for (const auto& request : server_.requests()) {
    methods.insert(request.at("method").get<std::string>());
    EXPECT_TRUE(request.at("signed").get<bool>()) << request.dump();
  }
  EXPECT_EQ(methods, (std::set<std::string>{"PUT", "GET", "DELETE"}));
  EXPECT_EQ(client.Get("/api/v1/documents/" + id + "/content", auth)->status, 404);
}

}  // namespace
}  // namespace tarnwell::documents
