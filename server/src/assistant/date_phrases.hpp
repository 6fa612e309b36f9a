// Finds Chinese date and time phrases ("明天下午三点前", "下周一", "12月20日", "两小时后") and resolves them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "assistant/zoned_time.hpp"

namespace tarnwell::assistant {

struct WhenPhrase {
  std::size_t begin = 0;  // byte span in the scanned text, a trailing 前/之前 included
  std::size_t end = 0;
  std::optional<Day> day;
  std::optional<int> minute_of_day;        // a clock time or a part of the day
  std::optional<std::int64_t> instant_ms;  // set by durations such as "两小时后"
  bool deadline = false;                   // followed by 前, 之前 or 以前
};

struct PhraseOptions {
  // Day and month without a year, or a day of the month, that already passed mean the next one.
  bool prefer_future = true;
};

std::vector<WhenPhrase> find_when_phrases(std::string_view text, const ZonedNow& now, PhraseOptions options = {});

// The instant a phrase names as a due time: a day alone means 18:00 (23:59 once that passed today),
// a time alone means today, or tomorrow once it passed.
std::optional<std::int64_t> due_instant(const WhenPhrase& phrase, const ZonedNow& now);

}  // namespace tarnwell::assistant
