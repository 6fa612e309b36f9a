// One running host per data folder: the first start holds a lock there and listens on a
// socket beside it; a later start asks it to show its main window and ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace tarnwell::shell {

class SingleInstance {
 public:
  // Takes the lock in `directory` (created 0700 if missing) and opens the socket. Nothing
  // when another process holds the lock. A folder that cannot hold them (unwritable) gives
  // an instance that guards nothing, so the program still starts.
  static std::unique_ptr<SingleInstance> acquire(const std::filesystem::path& directory);

  // Asks the process holding the lock in `directory` to show its main window, retrying for
  // `patience` while it is still starting; false when it could not be reached.
  static bool ask_running_to_show(const std::filesystem::path& directory,
                                  std::chrono::milliseconds patience = std::chrono::seconds(5));

  // Runs `on_show` (on a listener thread) for every request of a later start by this user.
  void listen(std::function<void()> on_show);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance(int lock_fd, int socket_fd) : lock_fd_(lock_fd), socket_fd_(socket_fd) {}
  void serve(const std::function<void()>& on_show) const;

  int lock_fd_;
  int socket_fd_;
  std::thread listener_;
};

}  // namespace tarnwell::shell
