// Process control: exit, and restart by re-executing the installed program.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/bridge.hpp"

namespace tarnwell::shell {

// The program file and arguments of this process, read once at start-up: after a
// self-update /proc/self/exe names the replaced (deleted) file, so restart and install
// must use the path as it was resolved before.
struct ExecutableInfo {
  std::filesystem::path path;
  std::vector<std::string> argv;
};

ExecutableInfo current_executable();

// Ends this process's child processes (the web view's helpers) and reaps them: SIGTERM,
// then SIGKILL for those still running after `grace`. A re-executed image would never
// wait for them, so they would stay behind as zombies.
void stop_child_processes(std::chrono::milliseconds grace);

// Replaces this process with a fresh run of `executable`; returns only by throwing.
[[noreturn]] void restart_process(const ExecutableInfo& executable);

void register_process_commands(Bridge& bridge, ExecutableInfo executable);

}  // namespace tarnwell::shell
