// The reload budget after web process ends: reload twice, stop at the third end within a minute.
#include <gtest/gtest.h>

#include "shell/crash_budget.hpp"

namespace tarnwell::shell {
namespace {

using std::chrono::seconds;

// Checks CrashBudget's sliding window: with a limit of 3 per 60 seconds, reload_allowed refuses
// the end that would be the third within the last minute. Each case feeds end times to a fresh
// budget starting at the clock's epoch.
TEST(CrashBudget, StopsReloadingAtTheThirdEndWithinAMinute) {
  struct Case {
    const char* name;
    std::vector<int> ends_at;  // seconds
    std::vector<bool> reloads;
  };
  const std::vector<Case> cases = {
      {"one end", {0}, {true}},
      {"three quick ends", {0, 1, 2}, {true, true, false}},
      {"and after that still none", {0, 1, 2, 3}, {true, true, false, false}},
      {"spread over minutes", {0, 40, 80, 120}, {true, true, true, true}},
      {"the oldest leaves the window", {0, 30, 59, 61}, {true, true, false, false}},
      {"a quiet minute resets", {0, 1, 2, 200}, {true, true, false, true}},
  };
  for (const Case& c : cases) {
    CrashBudget budget(3, seconds(60));
    const CrashBudget::Clock::time_point start{};
    std::vector<bool> reloads;
    // Refused ends still count. At 61 s the end at 0 has left the window, yet the ends at 30, 59
    // and 61 still make three.
    for (const int at : c.ends_at) reloads.push_back(budget.reload_allowed(start + seconds(at)));
    EXPECT_EQ(reloads, c.reloads) << c.name;
  }
}

}  // namespace
}  // namespace tarnwell::shell
