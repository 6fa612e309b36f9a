// How often a window's page may be reloaded after its web process ended, before the host
// stops reloading and shows an error page instead of looping.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace tarnwell::shell {

class CrashBudget {
 public:
  using Clock = std::chrono::steady_clock;

  CrashBudget(std::size_t allowed, Clock::duration window) : allowed_(allowed), window_(window) {}

  // Records an end at `now`; true while fewer than `allowed` ends fall within the window.
  bool reload_allowed(Clock::time_point now);

 private:
  std::size_t allowed_;
  Clock::duration window_;
  std::deque<Clock::time_point> ends_;
};

}  // namespace tarnwell::shell
