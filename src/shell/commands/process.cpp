#include "shell/commands/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tarnwell::shell {

ExecutableInfo current_executable() {
  ExecutableInfo info;
  std::error_code error;
  info.path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::system_error(error, "cannot resolve the running program");
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>()};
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
  if (argv.empty()) argv.push_back(const_cast<char*>(executable.path.c_str()));
  argv.push_back(nullptr);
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
