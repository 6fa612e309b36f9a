// Restart's clean-up: the children of this process end and are reaped, so none stays behind
// as a zombie of the re-executed image.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "shell/commands/process.hpp"

namespace tarnwell::shell {
namespace {

pid_t spawn_child(bool ignore_term) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (ignore_term) ::signal(SIGTERM, SIG_IGN);
    for (;;) ::pause();
  }
  return pid;
}

TEST(Process, StoppingTheChildrenLeavesNoneBehindNotEvenAStubbornOne) {
  const pid_t polite = spawn_child(false);
  const pid_t stubborn = spawn_child(true);
  ASSERT_GT(polite, 0);
  ASSERT_GT(stubborn, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the second has set its handler
  stop_child_processes(std::chrono::milliseconds(300));
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child left, not even a zombie";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_NE(::kill(polite, 0), 0);
  EXPECT_NE(::kill(stubborn, 0), 0);
}

}  // namespace
}  // namespace tarnwell::shell
