// The service binary run as a child process on a free loopback port, for tests and benchmarks.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwell::test {

class ServerProcess {
 public:
  // Runs `binary --port 0 --data-dir <data_dir> <arguments…>` with its request log dropped and
  // reads the chosen port from the first line it prints; throws when it does not start.
  ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& data_dir,
                const std::vector<std::string>& arguments = {});
  // The same on a fresh data directory of its own, removed again when it stops.
  static ServerProcess on_fresh_data(const std::filesystem::path& binary,
                                     const std::vector<std::string>& arguments = {});
  // Stops it as an operator would (SIGTERM) and waits for it.
  ~ServerProcess();
  ServerProcess(ServerProcess&& other) noexcept;
  ServerProcess& operator=(ServerProcess&&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& data_dir() const { return data_dir_; }
  pid_t pid() const { return pid_; }
  // Kills it without warning (SIGKILL), as a crash or power loss would.
  void kill_now();

 private:
  void end(int signal);

  pid_t pid_ = -1;
  int port_ = 0;
  std::filesystem::path data_dir_;
  bool owns_data_dir_ = false;
};

}  // namespace tarnwell::test
