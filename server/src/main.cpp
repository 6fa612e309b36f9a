#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <exception>
#include <iostream>
#include <thread>

#include "core/backup.hpp"
#include "core/config.hpp"
#include "core/data_dir.hpp"
#include "service.hpp"

namespace {

// Allocations below this come from the heap, whose freed memory is reused; above it, from the kernel.
constexpr int kKeptAllocation = 8 * 1024 * 1024;
// Freed heap memory kept for reuse before any is given back.
constexpr int kKeptFreeMemory = 64 * 1024 * 1024;

// --backup copies the store while a service may be running; --restore needs the directory to itself.
int run_backup_action(const tarnwell::ParsedCommandLine& parsed) {
  using namespace tarnwell;
  try {
    if (parsed.action == StartAction::backup) {
      if (std::filesystem::exists(parsed.backup_file)) {
        throw std::runtime_error(parsed.backup_file.string() + " already exists; choose a new file name");
      }
      back_up_database(parsed.config.data_dir / "tarnwell.db", parsed.backup_file);
      std::cout << "backup written to " << parsed.backup_file.string() << "\n";
    } else {
      DataDirectory dir(parsed.config.data_dir);
      restore_database(parsed.backup_file, dir.database_file(), dir.backup_dir());
      std::cout << "restored " << parsed.backup_file.string() << "; the replaced database is kept in "
                << dir.backup_dir().string() << "\n";
    }
  } catch (const std::exception& error) {
    std::cerr << "tarnwell-server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarnwell;
  ParsedCommandLine parsed = parse_command_line(std::vector<std::string>(argv + 1, argv + argc), process_environment);
  if (!parsed.error.empty()) {
    std::cerr << "tarnwell-server: " << parsed.error << "\n\n" << usage_text();
    return 2;
  }
  if (parsed.action == StartAction::help) {
    std::cout << usage_text();
    return 0;
  }
  if (parsed.action == StartAction::version) {
    std::cout << "tarnwell-server " << TARNWELL_SERVER_VERSION << "\n";
    return 0;
  }
  if (parsed.action == StartAction::backup || parsed.action == StartAction::restore) {
    return run_backup_action(parsed);
  }

  // Each list answer and SQLite sort takes and frees blocks of tens to hundreds of KB: keep freed
  // memory for the next request instead of handing it back to the kernel and faulting it in again.
  mallopt(M_MMAP_THRESHOLD, kKeptAllocation);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);

  // Termination signals are taken by one thread with sigwait, so stopping the server never
  // happens inside a signal handler; every other thread inherits the blocked mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    Service service(parsed.config);
    int port = service.bind();
    std::cout << "listening on http://" << parsed.config.host << ":" << port << std::endl;
    std::thread waiter([&] {
      int received = 0;
      sigwait(&signals, &received);
      service.stop();
    });
    std::exception_ptr failure;
    try {
      service.run();
    } catch (...) {
      failure = std::current_exception();
    }
    // run() also ends on a start-up failure; wake the waiter in that case.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    std::cerr << "tarnwell-server: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
