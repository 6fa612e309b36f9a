// The self-update service: the manifest, signatures, the check's answers, and
// installing (or refusing to install) through the bridge.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "fake_platform.hpp"
#include "minisign_fixture.hpp"
#include "shell/bridge.hpp"
#include "shell/commands/updater_commands.hpp"
#include "shell/update/installer.hpp"
#include "shell/update/minisign.hpp"
#include "shell/update/update_manifest.hpp"
#include "shell/update/updater.hpp"

namespace tarnwell::shell {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing::SignOptions;
using testing::TestKey;

// Copies the characters byte for byte, for package bodies and HTTP answers.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Reads the whole file as bytes, and a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates the file and writes in binary mode.
void write_file(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// A package that passes the format check: this test program's own ELF header, then `size`
// bytes in all.
std::vector<std::uint8_t> executable_package(std::size_t size) {
  // The first 64 bytes of the running test binary are a real ELF header for this machine, covering
  // the fields at offsets 4, 5, 16 and 18 that the Installer test patches. resize pads with 'x' or
  // cuts the rest.
  std::string bytes = read_file("/proc/self/exe").substr(0, 64);
  bytes.resize(size, 'x');
  return bytes_of(bytes);
}

class TempDir {
 public:
  // mkdtemp rewrites the XXXXXX inside the buffer, which is why pattern is a mutable string. The
  // destructor removes the folder and everything in it.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tarnwell-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// --- manifest ---------------------------------------------------------------------------------

const Json kManifest = {
    {"version", "0.2.0"},
    {"notes", "修复若干问题"},
    {"pub_date", "2025-05-01T08:00:00Z"},
    {"platforms",
     {{"linux-x86_64", {{"url", "https://updates.example/tarnwell-0.2.0"}, {"signature", "c2ln"}}},
      {"linux-aarch64", {{"url", "https://updates.example/tarnwell-0.2.0-arm"}, {"signature", "c2ln"}}}}}};

// raw keeps the parsed JSON unchanged, and the page receives it as rawJson.
TEST(UpdateManifest, ParsesTheFieldsThePageShows) {
  const UpdateManifest manifest = parse_manifest(kManifest);
  EXPECT_EQ(manifest.version, "0.2.0");
  EXPECT_EQ(manifest.notes, "修复若干问题");
  EXPECT_EQ(manifest.pub_date, "2025-05-01T08:00:00Z");
  ASSERT_EQ(manifest.platforms.size(), 2u);
  EXPECT_EQ(manifest.platforms.at("linux-x86_64").url, "https://updates.example/tarnwell-0.2.0");
  EXPECT_EQ(manifest.raw, kManifest);
}

TEST(UpdateManifest, RejectsManifestsMissingWhatAnUpdateNeeds) {
  // Each patch breaks one field of the good manifest through merge_patch, where null deletes a
  // key, and the error text must name that field.
  const std::vector<std::pair<const char*, Json>> cases = {
      {"version", {{"version", nullptr}}},
      {"version", {{"version", "next"}}},
      {"version", {{"version", 2}}},
      {"platforms", {{"platforms", nullptr}}},
      {"platforms", {{"platforms", {1, 2}}}},
      {"url", {{"platforms", {{"linux-x86_64", {{"url", nullptr}}}}}}},
      {"signature", {{"platforms", {{"linux-x86_64", {{"signature", ""}}}}}}},
      {"notes", {{"notes", 5}}},
  };
  // ADD_FAILURE, unlike FAIL, keeps the loop going, so every case gets reported.
  for (const auto& [field, patch] : cases) {
    Json manifest = kManifest;
    manifest.merge_patch(patch);
    try {
      parse_manifest(manifest);
      ADD_FAILURE() << "accepted " << manifest.dump();
    } catch (const UpdateError& e) {
      EXPECT_NE(std::string(e.what()).find(field), std::string::npos) << e.what();
    }
  }
  // A top-level array is refused outright.
  EXPECT_THROW(parse_manifest(Json::array()), UpdateError);
}

TEST(UpdateEndpoint, FillsThePlaceholders) {
  // Each {{...}} placeholder is replaced by its argument, and platform_key joins target and arch
  // with a hyphen.
  EXPECT_EQ(fill_endpoint("https://h/api/v1/app-updates/desktop/manifest/{{target}}/{{arch}}/{{current_version}}",
                          "linux", "x86_64", "0.1.8"),
            "https://h/api/v1/app-updates/desktop/manifest/linux/x86_64/0.1.8");
  EXPECT_EQ(platform_key("linux", "aarch64"), "linux-aarch64");
}

// The scheme check ignores case. "https:/h" with one slash is refused, as is the empty string, and
// with insecure transport allowed plain http passes.
TEST(UpdateEndpoint, AcceptsOnlyHttpsUnlessInsecureTransportIsAllowed) {
  EXPECT_NO_THROW(require_secure_url("https://h/x", false));
  EXPECT_NO_THROW(require_secure_url("HTTPS://h/x", false));
  for (const char* url : {"http://h/x", "ftp://h/x", "file:///etc/passwd", "h/x", "https:/h", ""}) {
    EXPECT_THROW(require_secure_url(url, false), UpdateError) << url;
  }
  EXPECT_NO_THROW(require_secure_url("http://h/x", true));
}

TEST(UpdateEndpoint, TheHttpClientItselfRefusesPlainHttp) {
  // Also guards redirects: the client speaks https only, whatever address reaches it.
  const auto http = make_curl_http_client({.https_only = true, .ca_file = "", .user_agent = "test"});
  try {
    http->get("http://127.0.0.1:9/manifest", {}, {});
    FAIL() << "plain http was fetched";
  } catch (const std::runtime_error& e) {
    // Refused by scheme, not by a failed connection (nothing listens on port 9).
    EXPECT_NE(std::string(e.what()).find("not supported"), std::string::npos) << e.what();
  }
}

// --- signatures -------------------------------------------------------------------------------

class Signatures : public ::testing::Test {
 protected:
  // public_key is initialised from key, which is why key is declared first.
  TestKey key;
  MinisignPublicKey public_key = parse_public_key_file(key.public_key_file());
  std::vector<std::uint8_t> package = bytes_of("#!/bin/sh\necho new version\n");
};

TEST_F(Signatures, AcceptsBothSignatureForms) {
  for (const bool prehashed : {true, false}) {
    // Both the prehashed form and the legacy form, made by the same key, verify.
    EXPECT_NO_THROW(verify_signature(public_key, key.sign(package, {.prehashed = prehashed}), package)) << prehashed;
  }
}

TEST_F(Signatures, RefusesAPackageChangedByOneByte) {
  const std::string signature = key.sign(package);
  // Flipping the lowest bit of the first, middle or last byte, or appending a zero, must each
  // fail.
  for (std::size_t at : {std::size_t{0}, package.size() / 2, package.size() - 1}) {
    auto changed = package;
    changed[at] ^= 0x01;
    EXPECT_THROW(verify_signature(public_key, signature, changed), SignatureError) << at;
  }
  auto longer = package;
  longer.push_back(0);
  EXPECT_THROW(verify_signature(public_key, signature, longer), SignatureError);
}

TEST_F(Signatures, RefusesASignatureByAnotherKey) {
  const TestKey other;
  EXPECT_THROW(verify_signature(public_key, other.sign(package), package), SignatureError);
  // Even when the key id matches, the signature itself must hold.
  MinisignPublicKey impostor = parse_public_key_file(other.public_key_file());
  // impostor holds the other key's public bytes under this key's id.
  impostor.key_id = public_key.key_id;
  EXPECT_THROW(verify_signature(impostor, key.sign(package), package), SignatureError);
}

TEST_F(Signatures, RefusesAChangedTrustedComment) {
  std::string signature = key.sign(package, {.trusted_comment = "timestamp:1700000000\tfile:tarnwell"});
  // "file:tarnwell" is 13 characters long. Only the case of its last letter changes, and the
  // global signature over the comment must catch it.
  signature.replace(signature.find("file:tarnwell"), 13, "file:tarnwelL");
  EXPECT_THROW(verify_signature(public_key, signature, package), SignatureError);
}

TEST_F(Signatures, RefusesMalformedSignatureFiles) {
  const std::string good = key.sign(package);
  // Splits the good file into its four lines without newlines: 0 is the untrusted comment, 1 the
  // signature, 2 the trusted comment and 3 the global signature.
  const auto lines_of = [&] {
    std::vector<std::string> lines;
    std::stringstream in(good);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }();
  const auto join = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"no trusted comment", join({lines_of[0], lines_of[1]})},
      {"signature not base64", join({lines_of[0], "!!!!", lines_of[2], lines_of[3]})},
      {"signature too short", join({lines_of[0], lines_of[1].substr(0, 40), lines_of[2], lines_of[3]})},
      {"global signature missing", join({lines_of[0], lines_of[1], lines_of[2], ""})},
      {"unknown algorithm", join({lines_of[0], "WA" + lines_of[1].substr(2), lines_of[2], lines_of[3]})},
      {"comment lines swapped", join({lines_of[2], lines_of[1], lines_of[0], lines_of[3]})},
  };
  for (const auto& [why, text] : cases) {
    EXPECT_THROW(verify_signature(public_key, text, package), SignatureError) << why;
  }
}

TEST_F(Signatures, RefusesMalformedPublicKeys) {
  // Empty text, a lone short line, a body too short to be a key, and a valid file followed by an
  // extra line are all refused.
  for (const std::string& text : {std::string(""), std::string("RWQ\n"), std::string("untrusted comment: x\nAAAA\n"),
                                  key.public_key_file() + "extra\n"}) {
    EXPECT_THROW(parse_public_key_file(text), SignatureError) << text;
  }
}

// Interoperability with the reference tool: Debian's minisign signs, we verify.
TEST(MinisignTool, SignaturesMadeByMinisignVerify) {
  // std::system returns non-zero when the shell cannot find minisign, and the test is then skipped
  // rather than failed.
  if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "minisign is not installed";
  const TempDir dir;
  const fs::path pub = dir.path() / "key.pub", sec = dir.path() / "key.sec", file = dir.path() / "package";
  write_file(file, "package contents\n");
  const std::string quiet = " >/dev/null 2>&1";
  // -G makes a key pair, and -W leaves the secret key without a password, so signing needs no
  // input.
  ASSERT_EQ(std::system(("minisign -G -W -p " + pub.string() + " -s " + sec.string() + quiet).c_str()), 0);
  // -S signs into file.minisig by default, with 'tarnwell test' as the trusted comment.
  ASSERT_EQ(
      std::system(("minisign -S -s " + sec.string() + " -m " + file.string() + " -t 'tarnwell test'" + quiet).c_str()),
      0);
  // -l makes the legacy, not prehashed, signature, and -x writes it to file.legacy.
  ASSERT_EQ(std::system(("minisign -S -l -s " + sec.string() + " -m " + file.string() + " -x " + file.string() +
                         ".legacy" + quiet)
                            .c_str()),
            0);
  const auto key = parse_public_key_file(read_file(pub));
  const auto contents = bytes_of(read_file(file));
  EXPECT_NO_THROW(verify_signature(key, read_file(file.string() + ".minisig"), contents));
  EXPECT_NO_THROW(verify_signature(key, read_file(file.string() + ".legacy"), contents));
  // One flipped bit in the first byte must make the tool's own signature fail too.
  auto changed = contents;
  changed[0] ^= 1;
  EXPECT_THROW(verify_signature(key, read_file(file.string() + ".minisig"), changed), SignatureError);
}

// --- the updater against a fake server ----------------------------------------------------------

class FakeHttp : public HttpClient {
 public:
  // answers maps an exact URL to its response. requested and limits record each call in order, so
  // tests can see what was fetched and with which limits.
  std::map<std::string, HttpResponse> answers;
  std::vector<std::string> requested;

  std::vector<TransferLimits> limits;

  HttpResponse get(const std::string& url, const DownloadObserver& observer, const TransferLimits& given) override {
    requested.push_back(url);
    limits.push_back(given);
    const auto it = answers.find(url);
    // A URL with no answer behaves like an unreachable server.
    if (it == answers.end()) throw ConnectionError("connection refused: " + url);
    const HttpResponse& answer = it->second;
    // Progress is reported only for status 200 and only when started is set, in 10-byte chunks: 95
    // bytes give nine chunks of 10 and one of 5. finished is never called here.
    if (answer.status == 200 && observer.started) {
      observer.started(answer.body.size());
      for (std::size_t at = 0; at < answer.body.size(); at += 10) {
        observer.progress(std::min<std::size_t>(10, answer.body.size() - at));
      }
    }
    return answer;
  }
};

constexpr char kEndpoint[] = "https://updates.example/manifest/{{target}}/{{arch}}/{{current_version}}";
// kEndpoint filled with linux, x86_64 and the current version 0.1.8.
constexpr char kManifestUrl[] = "https://updates.example/manifest/linux/x86_64/0.1.8";
constexpr char kPackageUrl[] = "https://updates.example/tarnwell-0.2.0";

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    settings.endpoint = kEndpoint;
    // The setting holds the base64 of the whole .pub file text, both lines included.
    settings.public_key = testing::base64(key.public_key_file());
    settings.current_version = "0.1.8";
    settings.arch = "x86_64";
    serve_update("0.2.0", package);
  }

  // The signature covers signed_package, but kPackageUrl always serves the member package. Passing
  // other bytes therefore serves a package whose signature does not match.
  void serve_update(const std::string& version, const std::vector<std::uint8_t>& signed_package,
                    const std::string& platform = "linux-x86_64") {
    const Json manifest = {
        {"version", version},
        {"notes", "notes"},
        {"platforms", {{platform, {{"url", kPackageUrl}, {"signature", testing::base64(key.sign(signed_package))}}}}}};
    http->answers[kManifestUrl] = {200, bytes_of(manifest.dump())};
    http->answers[kPackageUrl] = {200, package};
  }
  // Each call builds a new Updater on the same FakeHttp, so requested and limits accumulate across
  // the calls of one test.
  Updater updater() const { return Updater(settings, http); }

  TestKey key;
  // 95 bytes: the 64-byte header followed by 31 bytes of 'x'.
  std::vector<std::uint8_t> package = executable_package(95);
  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  UpdaterSettings settings;
};

TEST_F(UpdaterTest, OffersANewerVersionForThisTarget) {
  const auto update = updater().check();
  ASSERT_TRUE(update);
  EXPECT_EQ(http->requested, std::vector<std::string>{kManifestUrl});
  EXPECT_EQ(update->current_version, "0.1.8");
  EXPECT_EQ(update->version, "0.2.0");
  EXPECT_EQ(update->body, "notes");
  // The served manifest has no pub_date, so date stays empty.
  EXPECT_EQ(update->date, std::nullopt);
  EXPECT_EQ(update->package.url, kPackageUrl);
}

TEST_F(UpdaterTest, AnswersNothingWithoutANewerVersion) {
  // The same version, an older one, a pre-release of the current one and a "v"-prefixed form are
  // all not newer. A 204 answer also means no update.
  for (const char* version : {"0.1.8", "0.1.7", "0.1.8-rc.1", "v0.1.8"}) {
    serve_update(version, package);
    EXPECT_EQ(updater().check(), std::nullopt) << version;
  }
  http->answers[kManifestUrl] = {204, {}};
  EXPECT_EQ(updater().check(), std::nullopt);
}

TEST_F(UpdaterTest, FailsWhenTheManifestHasNoPackageForThisTarget) {
  // The manifest offers only a windows-x86_64 package, so the error names the missing key
  // linux-x86_64.
  serve_update("0.2.0", package, "windows-x86_64");
  try {
    updater().check();
    FAIL() << "no error";
  } catch (const UpdateError& e) {
    EXPECT_NE(std::string(e.what()).find("linux-x86_64"), std::string::npos);
  }
}

TEST_F(UpdaterTest, RefusesAnHttpEndpointWithoutAsking) {
  settings.endpoint = "http://updates.example/manifest/{{target}}/{{arch}}/{{current_version}}";
  EXPECT_THROW(updater().check(), UpdateError);
  // The plain http endpoint is refused before any request is made.
  EXPECT_TRUE(http->requested.empty());
}

TEST_F(UpdaterTest, FailsOnUnusableAnswers) {
  // A server error, a 404 with a body, an HTML page and an empty 200 body all fail as UpdateError.
  const std::vector<HttpResponse> answers = {{500, {}}, {404, bytes_of("{}")}, {200, bytes_of("<html>")}, {200, {}}};
  for (const auto& answer : answers) {
    http->answers[kManifestUrl] = answer;
    EXPECT_THROW(updater().check(), UpdateError) << answer.status;
  }
  http->answers.clear();
  // With no answer at all, FakeHttp throws ConnectionError, and check fails with a
  // std::runtime_error or a type derived from it.
  EXPECT_THROW(updater().check(), std::runtime_error);
}

TEST_F(UpdaterTest, RefusesEverythingWithoutAConfiguredKey) {
  settings.public_key.clear();
  // Without a key nothing is fetched, because no package could be verified.
  EXPECT_THROW(updater().check(), UpdateError);
  EXPECT_TRUE(http->requested.empty());
}

TEST_F(UpdaterTest, DownloadsWithProgressAndChecksTheSignature) {
  const auto update = updater().check();
  ASSERT_TRUE(update);
  std::vector<std::string> events;
  // *length relies on started being given a length, which FakeHttp always passes.
  const DownloadObserver observer{
      .started = [&](std::optional<std::uint64_t> length) { events.push_back("Started " + std::to_string(*length)); },
      .progress = [&](std::size_t chunk) { events.push_back("Progress " + std::to_string(chunk)); },
      .finished = [&] { events.push_back("Finished"); },
  };
  EXPECT_EQ(updater().download(*update, observer), package);
  // Started carries 95 and the ten Progress events add up to 95. Finished comes from the updater,
  // since FakeHttp never calls it.
  EXPECT_EQ(events, (std::vector<std::string>{"Started 95", "Progress 10", "Progress 10", "Progress 10", "Progress 10",
                                              "Progress 10", "Progress 10", "Progress 10", "Progress 10", "Progress 10",
                                              "Progress 5", "Finished"}));

  auto tampered = package;
  // Changing the last byte leaves the manifest signature matching the original, so download throws
  // SignatureError instead of returning the bytes.
  tampered.back() = 'y';
  http->answers[kPackageUrl] = {200, tampered};
  EXPECT_THROW(updater().download(*update, {}), SignatureError);
}

TEST_F(UpdaterTest, RefusesAPackageAddressThatIsNotHttps) {
  auto update = updater().check();
  ASSERT_TRUE(update);
  update->package.url = "http://updates.example/tarnwell-0.2.0";
  EXPECT_THROW(updater().download(*update, {}), UpdateError);
  // Only the check request was made, because the http package address is refused before fetching.
  EXPECT_EQ(http->requested.size(), 1u);
}

TEST_F(UpdaterTest, TheCheckIsBoundedInTimeAndTheDownloadOnlyWhenItStalls) {
  const auto update = updater().check();
  ASSERT_TRUE(update);
  updater().download(*update, {});
  // limits[0] belongs to the check and limits[1] to the download.
  ASSERT_EQ(http->limits.size(), 2u);
  const TransferLimits& check = http->limits[0];
  const TransferLimits& download = http->limits[1];
  EXPECT_GT(check.connect.count(), 0);
  EXPECT_GT(check.low_speed_time.count(), 0);
  EXPECT_GT(check.total.count(), 0);
  // The check has a connect limit, a stall limit and a total limit of at most 60 in the field's
  // unit. The download has a stall limit and a total of 0, which the message reads as no cut-off.
  EXPECT_LE(check.total.count(), 60);
  EXPECT_GT(download.low_speed_time.count(), 0);
  EXPECT_EQ(download.total.count(), 0) << "a long download on a slow line is not cut off";
}

// A server that accepts connections (the kernel completes them) and never says a word.
class SilentServer {
 public:
  // Binding loopback with port 0 lets the kernel pick a free port, which getsockname reads back.
  // With a backlog of 16, the kernel completes connections that are never accepted, so clients
  // connect and then receive nothing.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  // An http address, so the client under test is made with https_only false.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/manifest"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(UpdateTimeouts, AnEndpointThatNeverAnswersFailsWithinTheLimits) {
  const SilentServer server;
  const auto http = make_curl_http_client({.https_only = false, .ca_file = "", .user_agent = "test"});
  // One case relies on the 2 s total limit and the other on the 1 s stall limit, and both must end
  // as a ConnectionError.
  const std::vector<std::pair<const char*, TransferLimits>> cases = {
      {"total", {.connect = std::chrono::seconds(1), .total = std::chrono::seconds(2)}},
      {"low speed", {.connect = std::chrono::seconds(1), .low_speed_time = std::chrono::seconds(1)}},
  };
  for (const auto& [name, limits] : cases) {
    // Run aside, so an unbounded transfer fails the test instead of hanging it.
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto done = outcome->get_future();
    std::thread([http, url = server.url(), limits, outcome] {
      try {
        http->get(url, {}, limits);
        outcome->set_value("answered");
      } catch (const ConnectionError&) {
        outcome->set_value("connection error");
      } catch (const std::exception& e) {
        outcome->set_value(e.what());
      }
    }).detach();
    // Ten seconds is well above either limit, so a timeout here means the limit did not take
    // effect.
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name << ": still waiting";
    // Other exceptions pass on their message, so a mismatch shows what went wrong.
    EXPECT_EQ(done.get(), "connection error") << name;
  }
}

// --- installing -----------------------------------------------------------------------------------

TEST(Installer, AcceptsOnlyExecutablesForThisMachine) {
  // header is 64 bytes of this machine's ELF header, and patched returns a copy with bytes written
  // at the given offset.
  const auto header = executable_package(64);
  const auto patched = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
    auto copy = header;
    std::ranges::copy(bytes, copy.begin() + static_cast<std::ptrdiff_t>(offset));
    return copy;
  };
  // memcpy writes the value in host byte order, which matches the header because it comes from
  // this machine's own binary.
  const auto as_u16 = [](std::uint16_t value) {
    std::vector<std::uint8_t> bytes(2);
    std::memcpy(bytes.data(), &value, 2);
    return bytes;
  };
  EXPECT_NO_THROW(check_executable_format(header));
  EXPECT_NO_THROW(check_executable_format(executable_package(4096)));
  // In the ELF header, offset 4 is the word size class and 5 the byte order, each 1 or 2. Offset
  // 16 is the file type, where 1 is a relocatable object, and 18 is the machine. Each patch moves
  // one field away from this machine, and 40 bytes is too short for the header.
  const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> refused = {
      {"a shell script", bytes_of("#!/bin/sh\necho hello\n" + std::string(64, '#'))},
      {"cut short", std::vector<std::uint8_t>(header.begin(), header.begin() + 40)},
      {"another word size", patched(4, {header[4] == 2 ? std::uint8_t{1} : std::uint8_t{2}})},
      {"another byte order", patched(5, {header[5] == 1 ? std::uint8_t{2} : std::uint8_t{1}})},
      {"an object file", patched(16, as_u16(1))},
      {"another machine", patched(18, as_u16(22))},  // IBM S/390
      {"empty", {}},
  };
  for (const auto& [name, package] : refused)
    EXPECT_THROW(check_executable_format(package), PackageFormatError) << name;
}

// The target ends with mode 0755 and is the only entry left, so any temporary used while writing
// is gone.
TEST(Installer, ReplacesTheExecutableWholeAndExecutable) {
  const TempDir dir;
  const fs::path target = dir.path() / "tarnwell";
  write_file(target, "old");
  replace_executable(target, bytes_of("new program"));
  EXPECT_EQ(read_file(target), "new program");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(Installer, LeavesTheOldProgramWhenItCannotWrite) {
  const TempDir dir;
  // The parent folder is missing, so writing fails with std::system_error and nothing is created.
  const fs::path target = dir.path() / "missing-dir" / "tarnwell";
  EXPECT_THROW(replace_executable(target, bytes_of("new")), std::system_error);
  EXPECT_FALSE(fs::exists(target));
}

class UpdateCommands : public UpdaterTest {
 protected:
  // Builds on UpdaterTest, so the manifest and package are already served. Commands are registered
  // against a file holding "installed program", which tests compare to see whether anything was
  // replaced.
  UpdateCommands() : bridge(platform, default_grant()) {
    write_file(executable, "installed program");
    register_updater_commands(bridge, std::make_shared<const Updater>(settings, http), executable);
  }

  // Sends a call to the bridge as if from window label, with ids counting up from 1, and returns
  // the id for await.
  std::uint64_t invoke(const std::string& cmd, Json args = Json::object(), const std::string& label = "main") {
    const std::uint64_t id = next_id++;
    platform.on_message(label, testing::page_message(platform, {{"id", id}, {"cmd", cmd}, {"args", std::move(args)}}));
    return id;
  }
  // Runs the UI loop until call `id` is answered.
  Json await(std::uint64_t id) {
    // drain runs queued UI work, and reply_to stays null until call id has an answer. After 10 s
    // the test fails and null is returned.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      platform.drain();
      if (Json answer = platform.reply_to(id); !answer.is_null()) return answer;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no answer to call " << id;
    return nullptr;
  }
  std::uint32_t checked_rid() {
    const Json answer = await(invoke("plugin:updater|check"));
    EXPECT_EQ(answer["ok"], true) << answer.dump();
    // The rid from the reply names the update held by the bridge for later download or install
    // calls.
    return answer["value"]["rid"].get<std::uint32_t>();
  }
  // Collects the value of every callback message sent to the page, and each channel event carries
  // an index and the message.
  std::vector<Json> channel_messages() const {
    std::vector<Json> messages;
    for (const auto& sent : platform.sent) {
      if (sent.message["kind"] == "callback") messages.push_back(sent.message["value"]);
    }
    return messages;
  }

  TempDir dir;
  fs::path executable = dir.path() / "tarnwell";
  testing::FakePlatform platform;
  Bridge bridge;
  std::uint64_t next_id = 1;
};

TEST_F(UpdateCommands, CheckAnswersAnUpdateObjectOrNothing) {
  const Json answer = await(invoke("plugin:updater|check"));
  const Json& update = answer["value"];
  EXPECT_GE(update["rid"].get<int>(), 1);
  EXPECT_EQ(update["currentVersion"], "0.1.8");
  EXPECT_EQ(update["version"], "0.2.0");
  EXPECT_EQ(update["body"], "notes");
  EXPECT_EQ(update["date"], nullptr);
  EXPECT_EQ(update["rawJson"]["version"], "0.2.0");

  http->answers[kManifestUrl] = {204, {}};
  // With 204, the second call, id 2, is answered with ok and a null value.
  EXPECT_EQ(await(invoke("plugin:updater|check")),
            (Json{{"kind", "reply"}, {"id", 2}, {"ok", true}, {"value", nullptr}}));
}

TEST_F(UpdateCommands, DownloadAndInstallReportsProgressInOrderThenReplacesTheProgram) {
  const auto rid = checked_rid();
  // onEvent names channel 4, through which progress reaches the page as callback messages.
  const Json answer =
      await(invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 4}}}}));
  EXPECT_EQ(answer["ok"], true) << answer.dump();
  // The installed file now holds exactly the 95 served bytes.
  EXPECT_EQ(read_file(executable), std::string(package.begin(), package.end()));

  const auto messages = channel_messages();
  // 12 messages: Started, ten Progress events for 95 bytes, and Finished. index counts from 0 to
  // 11 without gaps, and the chunk lengths add up to the package size.
  ASSERT_EQ(messages.size(), 12u);
  EXPECT_EQ(messages.front()["message"], (Json{{"event", "Started"}, {"data", {{"contentLength", 95}}}}));
  std::size_t downloaded = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["index"], i);
    if (messages[i]["message"]["event"] == "Progress")
      downloaded += messages[i]["message"]["data"]["chunkLength"].get<std::size_t>();
  }
  EXPECT_EQ(downloaded, package.size());
  EXPECT_EQ(messages.back()["message"], (Json{{"event", "Finished"}}));
}

TEST_F(UpdateCommands, ABadSignatureLeavesTheInstalledProgram) {
  // The manifest now signs other bytes while the served package stays unchanged, so verification
  // fails. The folder then holds only the old program and no temporary.
  serve_update("0.2.0", bytes_of("some other package"));
  const auto rid = checked_rid();
  const Json answer =
      await(invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 4}}}}));
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(answer["error"], "更新包签名无效");
  EXPECT_EQ(read_file(executable), "installed program");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(UpdateCommands, ASignedPackageThatIsNoProgramForThisMachineIsNotInstalled) {
  package = bytes_of("#!/bin/sh\nexec /bin/true\n");
  serve_update("0.2.0", package);
  const auto rid = checked_rid();
  const Json answer =
      await(invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 4}}}}));
  EXPECT_EQ(answer["error"], "更新包不是本机可运行的程序");
  EXPECT_EQ(read_file(executable), "installed program");
}

TEST_F(UpdateCommands, FailuresReachThePageInShortChinese) {
  // An unreachable server gets its own message, while a server error and an unusable body share
  // another.
  http->answers.erase(kManifestUrl);
  EXPECT_EQ(await(invoke("plugin:updater|check"))["error"], "无法连接更新服务器");
  http->answers[kManifestUrl] = {500, {}};
  EXPECT_EQ(await(invoke("plugin:updater|check"))["error"], "检查更新失败");
  http->answers[kManifestUrl] = {200, bytes_of("<html>")};
  EXPECT_EQ(await(invoke("plugin:updater|check"))["error"], "检查更新失败");
}

TEST_F(UpdateCommands, AReleasedUpdateCannotBeInstalled) {
  const auto rid = checked_rid();
  // Closing the rid releases the update, so installing it then fails and the old program stays. A
  // second close fails because the rid is gone.
  EXPECT_EQ(await(invoke("plugin:resources|close", {{"rid", rid}}))["ok"], true);
  const Json answer =
      await(invoke("plugin:updater|download_and_install", {{"rid", rid}, {"onEvent", {{"__channel", 4}}}}));
  EXPECT_EQ(answer["ok"], false);
  EXPECT_EQ(read_file(executable), "installed program");
  EXPECT_EQ(await(invoke("plugin:resources|close", {{"rid", rid}}))["ok"], false);
}

TEST_F(UpdateCommands, AnUpdateReleasedAfterItsDownloadIsNotInstalled) {
  const auto rid = checked_rid();
  EXPECT_EQ(await(invoke("plugin:updater|download", {{"rid", rid}, {"onEvent", {{"__channel", 4}}}}))["ok"], true);
  // The handle is taken before the close, and installing through it afterwards must still be
  // refused.
  auto update = bridge.resources().get<UpdateResource>("main", rid);
  ASSERT_TRUE(update);
  bridge.resources().close("main", rid);
  EXPECT_THROW(update->install(executable), UpdateError);
  EXPECT_EQ(read_file(executable), "installed program");
}

TEST_F(UpdateCommands, DownloadThenInstallInTwoSteps) {
  const auto rid = checked_rid();
  // install before download fails, and download alone leaves the program unchanged. install
  // afterwards writes the package.
  EXPECT_EQ(await(invoke("plugin:updater|install", {{"rid", rid}}))["ok"], false) << "nothing downloaded yet";
  EXPECT_EQ(await(invoke("plugin:updater|download", {{"rid", rid}, {"onEvent", {{"__channel", 4}}}}))["ok"], true);
  EXPECT_EQ(read_file(executable), "installed program");
  EXPECT_EQ(await(invoke("plugin:updater|install", {{"rid", rid}}))["ok"], true);
  EXPECT_EQ(read_file(executable), std::string(package.begin(), package.end()));
}

TEST_F(UpdateCommands, AnUpdateBelongsToTheWindowThatCheckedIt) {
  const auto rid = checked_rid();
  // The rid was created by main, and the same rid sent from the popup window is refused, so
  // resources are looked up per window label.
  EXPECT_EQ(await(invoke("plugin:updater|install", {{"rid", rid}}, "task-reminder-popup"))["ok"], false);
}

}  // namespace
}  // namespace tarnwell::shell
