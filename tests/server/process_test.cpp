/*
 * Runs the built server binary, whose path and version come from the TARNWELL_SERVER_BINARY and
 * TARNWELL_SERVER_VERSION macros, as a child process. run_to_end captures only the stdout of a
 * shell command. The second test forks, sends the child's stdout and stderr into pipes and starts
 * the server on port 0. It reads the first stdout line to learn the port, drives the server with
 * ApiClient, stops it with SIGTERM and only then reads stderr as the request log.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <regex>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// popen runs the command through the shell; fgets appends up to 255 bytes at a time until end of
// file.
std::string run_to_end(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

TEST(Process, HelpAndVersion) {
  EXPECT_NE(run_to_end(std::string(TARNWELL_SERVER_BINARY) + " --help").find("--web-root"), std::string::npos);
  // The version output is exactly one line with a trailing newline.
  EXPECT_EQ(run_to_end(std::string(TARNWELL_SERVER_BINARY) + " --version"),
            std::string("tarnwell-server ") + TARNWELL_SERVER_VERSION + "\n");
}

// The way the end-to-end suites start it: a free port printed on stdout, a fresh data directory,
// a clean exit on SIGTERM, and one log line per request that never shows a token.
TEST(Process, PortZeroPrintsTheAddressAndLogsWithoutSecrets) {
  TempDir dir;
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    std::string data_dir = (dir.path() / "data").string();
    execl(TARNWELL_SERVER_BINARY, TARNWELL_SERVER_BINARY, "--port", "0", "--data-dir", data_dir.c_str(), nullptr);
    // This is reached only if execl fails; _exit leaves the child without running the parent's
    // exit handlers.
    _exit(127);
  }
  // The parent closes its write ends, so reads see end of file once the child has exited.
  close(out[1]);
  close(err[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))"))) << line;
  int port = std::stoi(m[1]);

  ApiClient api(port);
  api.sign_up_and_in("processuser");
  // The token is also sent in the query string so the log check below covers tokens in URLs; the
  // expected log line shows the path without its query.
  EXPECT_EQ(api.get("/tasks?token=" + api.access_token()).status, 200);

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status)) << "stops cleanly on SIGTERM";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log;
  while (read(err[0], &c, 1) == 1) log += c;
  close(out[0]);
  close(err[0]);
  EXPECT_NE(log.find("POST /api/v1/auth/login 200"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /api/v1/tasks 200"), std::string::npos) << log;
  EXPECT_EQ(log.find(api.access_token()), std::string::npos);
  EXPECT_EQ(log.find(api.refresh_token()), std::string::npos);
  EXPECT_EQ(log.find("processuser-pass"), std::string::npos);
}

}  // namespace
}  // namespace tarnwell::test
