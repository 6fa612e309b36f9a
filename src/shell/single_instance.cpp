/*
 * Keeps one host running per data folder. acquire takes an exclusive flock on a lock file and,
 * while holding it, binds a Unix socket beside it. A later start that fails the lock calls
 * ask_running_to_show, which connects and sends "show\n". The holder's listener thread accepts
 * each connection, checks that the peer has the same user id, reads exactly that request and then
 * calls on_show. The destructor shuts the socket to end that thread's accept, joins it, and then
 * closes both descriptors.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "shell/bridge.hpp"

namespace tarnwell::shell {
namespace {

constexpr char kLockName[] = "instance.lock";
constexpr char kSocketName[] = "instance.sock";
constexpr std::string_view kShowRequest = "show\n";

std::optional<sockaddr_un> socket_address(const std::filesystem::path& directory) {
  const std::string path = (directory / kSocketName).string();
  sockaddr_un address{};
  // The path and its terminating NUL must fit in sun_path; a longer folder path gives no socket,
  // so a later start cannot reach this one.
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

int listening_socket(const std::filesystem::path& directory) {
  const auto address = socket_address(directory);
  if (!address) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(address->sun_path);  // left by a run that ended without cleaning up; we hold the lock
  // A backlog of 8 pending connections; serve handles them one at a time.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Only a process of the same user may ask; the folder is private too, this makes it certain.
bool same_user(int connection) {
  ucred peer{};
  socklen_t length = sizeof peer;
  // A failing getsockopt counts as a different user, so the request is refused.
  return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

bool read_show_request(int connection) {
  // A one-second receive timeout, so a client that connects and sends nothing holds up the single
  // listener only briefly.
  const timeval timeout{1, 0};
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  char buffer[16];
  std::size_t received = 0;
  // Reads exactly the five request bytes, looping over partial reads; EINTR retries, while a
  // timeout, an error or an early close refuses the request.
  while (received < kShowRequest.size()) {
    const ssize_t got = ::recv(connection, buffer + received, kShowRequest.size() - received, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    received += static_cast<std::size_t>(got);
  }
  return std::string_view(buffer, received) == kShowRequest;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  const int lock_fd = ::open((directory / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    log("cannot lock " + directory.string() + ": " + std::strerror(errno) + "; a second start is not prevented");
    // With both descriptors at -1, listen does nothing and the destructor closes nothing.
    return std::unique_ptr<SingleInstance>(new SingleInstance(-1, -1));
  }
  // LOCK_NB fails at once when another process holds the lock, and the null result tells the
  // caller to ask that process to show instead. The lock lasts as long as lock_fd stays open.
  if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd);
    return nullptr;
  }
  const int socket_fd = listening_socket(directory);
  // Failing to listen still returns the instance, which holds the lock.
  if (socket_fd < 0) log("cannot listen in " + directory.string() + "; a second start cannot show this window");
  return std::unique_ptr<SingleInstance>(new SingleInstance(lock_fd, socket_fd));
}

bool SingleInstance::ask_running_to_show(const std::filesystem::path& directory, std::chrono::milliseconds patience) {
  const auto address = socket_address(directory);
  if (!address) return false;
  // The running process may hold the lock a moment before its socket listens.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool sent =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        ::send(fd, kShowRequest.data(), kShowRequest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kShowRequest.size());
    ::close(fd);
    if (sent) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Retries every 100 ms; with the default 5 s patience, that makes about 50 attempts.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void SingleInstance::listen(std::function<void()> on_show) {
  if (socket_fd_ < 0) return;
  // The listener takes no signals: the toolkit and the web engine expect theirs on the main
  // thread (with this thread able to take them, a second web view's page never finished
  // loading).
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // A new thread inherits the creator's signal mask, so all signals are blocked just for the
  // thread's creation, and the previous mask is restored right after.
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  listener_ = std::thread([this, on_show = std::move(on_show)] { serve(on_show); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void SingleInstance::serve(const std::function<void()>& on_show) const {
  for (;;) {
    const int connection = ::accept4(socket_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      // Interrupted or aborted accepts are retried; any other error, including the one caused by
      // the shutdown in the destructor, ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the socket was shut down
    }
    const bool show = same_user(connection) && read_show_request(connection);
    ::close(connection);
    // on_show runs on this listener thread after the connection is closed.
    if (show) on_show();
  }
}

SingleInstance::~SingleInstance() {
  // Shutting the socket down wakes the blocked accept4, so the join below can return.
  if (socket_fd_ >= 0) ::shutdown(socket_fd_, SHUT_RDWR);
  if (listener_.joinable()) listener_.join();
  if (socket_fd_ >= 0) ::close(socket_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace tarnwell::shell
