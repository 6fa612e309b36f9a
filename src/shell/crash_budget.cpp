/*
 * Keeps the times of recent web-process ends in a sliding window and allows a reload only while
 * their count stays under the limit.
 */
#include "shell/crash_budget.hpp"

namespace tarnwell::shell {

bool CrashBudget::reload_allowed(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= window_) ends_.pop_front();
  ends_.push_back(now);
  // The end just recorded counts, so with allowed 3 the first and second ends within the window
  // give true and the third gives false.
  return ends_.size() < allowed_;
}

}  // namespace tarnwell::shell
