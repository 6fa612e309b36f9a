/*
 * Starts the service binary as a child process for a test and learns the port it listens on. The
 * constructor forks and execs the binary with its stdout on a pipe and its stderr on /dev/null. It
 * then reads the first line the child prints and parses the port from it. on_fresh_data puts a
 * temporary data directory around that constructor. The destructor and kill_now both go through
 * end, which signals the child and reaps it.
 */
#include "server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>
#include <utility>

namespace tarnwell::test {

namespace {

// The port at the end of the service's "listening on http://host:port" line.
int port_of(const std::string& line) {
  std::size_t colon = line.rfind(':');
  int port = 0;
  if (colon == std::string::npos ||
      std::from_chars(line.data() + colon + 1, line.data() + line.size(), port).ptr != line.data() + line.size() ||
      port <= 0) {
    throw std::runtime_error("the service did not start: " + line);
  }
  return port;
}

// Reads one byte at a time up to the newline. It stops early with what it has when the pipe
// reaches end of file, for example when exec fails and the child exits.
std::string first_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& binary, const std::filesystem::path& data_dir,
                             const std::vector<std::string>& arguments)
    : data_dir_(data_dir) {
  // Port 0 leaves the choice of a free port to the service, which reports it on its first line.
  std::vector<std::string> words{binary.string(), "--port", "0", "--data-dir", data_dir.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into words, which must outlive the execv call below.
  for (std::string& word : words) argv.push_back(word.data());
  // execv needs the argument array to end with a null pointer.
  argv.push_back(nullptr);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    // One log line per request would dominate a measurement and clutter a test's output.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(out[0]);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the parent's atexit handlers and buffered streams
    // that the child inherited.
    _exit(127);
  }
  // The parent must drop its write end, or first_line would never see end of file if the child
  // died without printing.
  close(out[1]);
  std::string line = first_line(out[0]);
  close(out[0]);
  try {
    port_ = port_of(line);
  } catch (...) {
    // A throwing constructor never runs the destructor, so the child has to be killed and reaped
    // here.
    kill_now();
    throw;
  }
}

ServerProcess ServerProcess::on_fresh_data(const std::filesystem::path& binary,
                                           const std::vector<std::string>& arguments) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-server-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in pattern in place, so pattern then names the created directory.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary directory");
  try {
    ServerProcess server(binary, pattern, arguments);
    // Ownership is set only after construction succeeds. A failed start is cleaned up by the catch
    // below instead.
    server.owns_data_dir_ = true;
    return server;
  } catch (...) {
    std::filesystem::remove_all(pattern);
    throw;
  }
}

// The moved-from object is left with pid -1 and no ownership, so its destructor neither signals
// nor deletes anything.
ServerProcess::ServerProcess(ServerProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      port_(other.port_),
      data_dir_(other.data_dir_),
      owns_data_dir_(std::exchange(other.owns_data_dir_, false)) {}

ServerProcess::~ServerProcess() {
  end(SIGTERM);
  // end has already waited for the child, so the directory is removed only after the service has
  // exited.
  if (owns_data_dir_) std::filesystem::remove_all(data_dir_);
}

void ServerProcess::kill_now() { end(SIGKILL); }

void ServerProcess::end(int signal) {
  // Makes end a no-op after kill_now, after a move, or when called twice.
  if (pid_ <= 0) return;
  ::kill(pid_, signal);
  // Waiting reaps the child so that no zombie is left behind.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

}  // namespace tarnwell::test
