/*
 * Process control on Linux through /proc. It finds this process's children by scanning /proc for
 * entries whose parent is getpid(), stops and reaps them, and re-executes the program from a path
 * and argument list captured earlier by current_executable. The exit command ends the process at
 * once with the page's integer code, or 0. The restart command runs restart_process, which either
 * replaces the image or throws.
 */
#include "shell/commands/process.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

namespace tarnwell::shell {
namespace {

// The parent process id in /proc/<pid>/stat: the fourth field, after the name in parentheses.
std::optional<pid_t> parent_of(const std::filesystem::path& process) {
  std::ifstream in(process / "stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Searching from the end for ')' finds where the name ends even when the name itself contains
  // ')' or spaces; an unreadable stat file gives an empty text and so no parent.
  const auto name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string state;
  pid_t parent = 0;
  if (!(fields >> state >> parent)) return std::nullopt;
  return parent;
}

std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Only numeric entries are processes; entries such as self or sys are skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (parent_of(it->path()) == ::getpid()) children.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return children;
}

// True once `pid` was reaped here or by someone else.
bool reaped(pid_t pid) {
  const pid_t result = ::waitpid(pid, nullptr, WNOHANG);
  // ECHILD means the pid is not, or no longer, a child of this process, so it is treated as gone
  // instead of being polled until the deadline.
  return result == pid || (result < 0 && errno == ECHILD);
}

}  // namespace

void stop_child_processes(std::chrono::milliseconds grace) {
  std::vector<pid_t> running = child_processes();
  for (const pid_t pid : running) ::kill(pid, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  // Polls every 10 ms until all children are reaped or the grace runs out; with a 2 s grace, a
  // helper that exits after 300 ms is dropped on the first poll after it ends.
  while (!running.empty() && std::chrono::steady_clock::now() < deadline) {
    std::erase_if(running, reaped);
    if (!running.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const pid_t pid : running) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

ExecutableInfo current_executable() {
  ExecutableInfo info;
  std::error_code error;
  info.path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::system_error(error, "cannot resolve the running program");
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
  // Arguments are separated by NUL: "a\0b\0" yields {"a","b"} and the loop stops when start
  // reaches the size; without a trailing NUL, find returns npos and substr takes the rest.
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    info.argv.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return info;
}

void restart_process(const ExecutableInfo& executable) {
  std::vector<char*> argv;
  for (const std::string& argument : executable.argv) argv.push_back(const_cast<char*>(argument.c_str()));
  // With no recorded arguments, the program path itself becomes argv[0].
  if (argv.empty()) argv.push_back(const_cast<char*>(executable.path.c_str()));
  argv.push_back(nullptr);
  stop_child_processes(std::chrono::seconds(2));
  ::execv(executable.path.c_str(), argv.data());
  throw std::system_error(errno, std::generic_category(), "cannot restart " + executable.path.string());
}

void register_process_commands(Bridge& bridge, ExecutableInfo executable) {
  bridge.add_command("plugin:process|exit", [](const Invocation& invocation) -> Json {
    const auto code = invocation.args.find("code");
    std::exit(code != invocation.args.end() && code->is_number_integer() ? code->get<int>() : 0);
  });
  bridge.add_command("plugin:process|restart",
                     [executable = std::move(executable)](const Invocation&) -> Json { restart_process(executable); });
}

}  // namespace tarnwell::shell
