/*
 * Does calendar arithmetic and text conversion for instants held as milliseconds since the epoch,
 * seen from a zone given as minutes east of UTC. Every local value comes from shifting the instant
 * by the offset and splitting it into whole days with floor_div, so instants before the epoch land
 * on the right day. Days are std::chrono::year_month_day values, moved through sys_days. Parsing
 * runs the other way: parse_day reads the fixed-width date, parse_instant adds the clock and zone,
 * and local_to_utc_ms turns that local reading back into an instant.
 */
#include "assistant/zoned_time.hpp"

#include <cstdio>
#include <ctime>

namespace tarnwell::assistant {

namespace chrono = std::chrono;

namespace {

constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerDay = 86'400'000;

std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  // Rounds toward negative infinity: floor_div(-1, 86'400'000) is -1, not 0, so one millisecond
  // before the epoch falls on the day before it.
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

std::int64_t local_ms(const ZonedNow& now) { return now.utc_ms + now.offset_minutes * kMsPerMinute; }

// Reads exactly `width` ASCII digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

ZonedNow system_now() {
  auto ms = chrono::duration_cast<chrono::milliseconds>(chrono::system_clock::now().time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff is in seconds east of UTC, so a host at UTC+8 gives 480 minutes.
  return {ms, static_cast<int>(local.tm_gmtoff / 60)};
}

Day local_day(const ZonedNow& now) { return day_of_instant(now.utc_ms, now.offset_minutes); }

int local_minute_of_day(const ZonedNow& now) {
  std::int64_t ms = local_ms(now);
  // Subtracting the start of the local day leaves 0 to 86'399'999 ms, even for negative instants;
  // 15:30 local gives 930.
  return static_cast<int>((ms - floor_div(ms, kMsPerDay) * kMsPerDay) / kMsPerMinute);
}

int iso_weekday(const Day& day) { return static_cast<int>(chrono::weekday{chrono::sys_days{day}}.iso_encoding()); }

Day add_days(const Day& day, int days) { return Day{chrono::sys_days{day} + chrono::days{days}}; }

Day last_day_of_month(const Day& day) { return Day{day.year() / day.month() / chrono::last}; }

std::int64_t local_to_utc_ms(const Day& day, int minute_of_day, int offset_minutes) {
  std::int64_t days = chrono::sys_days{day}.time_since_epoch().count();
  // Subtracting the offset turns local time into UTC. For example, 2026-12-14 at minute 900
  // (15:00) with offset 480 gives that day's midnight plus 420 minutes, which is 07:00 UTC.
  return days * kMsPerDay + (minute_of_day - offset_minutes) * kMsPerMinute;
}

Day day_of_instant(std::int64_t utc_ms, int offset_minutes) {
  std::int64_t days = floor_div(utc_ms + offset_minutes * kMsPerMinute, kMsPerDay);
  return Day{chrono::sys_days{chrono::days{days}}};
}

std::string format_day(const Day& day) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return buffer;
}

std::string format_day_short(const Day& day) {
  return std::to_string(static_cast<unsigned>(day.month())) + "月" + std::to_string(static_cast<unsigned>(day.day())) +
         "日";
}

std::string format_local_time(std::int64_t utc_ms, int offset_minutes) {
  std::int64_t local = utc_ms + offset_minutes * kMsPerMinute;
  int minute = static_cast<int>((local - floor_div(local, kMsPerDay) * kMsPerDay) / kMsPerMinute);
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d", minute / 60, minute % 60);
  return format_day_short(day_of_instant(utc_ms, offset_minutes)) + " " + clock;
}

std::string format_iso_utc(std::int64_t utc_ms) {
  std::int64_t day_ms = floor_div(utc_ms, kMsPerDay) * kMsPerDay;
  auto rest = utc_ms - day_ms;
  char clock[24];
  std::snprintf(clock, sizeof clock, "T%02d:%02d:%02d.%03dZ", static_cast<int>(rest / 3'600'000),
                static_cast<int>(rest / kMsPerMinute % 60), static_cast<int>(rest / 1000 % 60),
                static_cast<int>(rest % 1000));
  // Offset 0 makes the date the UTC day that the clock fields belong to.
  return format_day(day_of_instant(utc_ms, 0)) + clock;
}

std::optional<Day> parse_day(std::string_view text) {
  auto year = digits(text, 0, 4);
  auto month = digits(text, 5, 2);
  auto day = digits(text, 8, 2);
  // The digit checks run first and need at least ten characters, so the separator tests at 4 and 7
  // never read past the text. result.ok() then rejects dates such as 2026-02-30.
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  Day result{chrono::year{*year}, chrono::month{static_cast<unsigned>(*month)},
             chrono::day{static_cast<unsigned>(*day)}};
  if (!result.ok()) return std::nullopt;
  return result;
}

std::optional<std::int64_t> parse_instant(std::string_view text, int offset_minutes) {
  auto day = parse_day(text);
  if (!day) return std::nullopt;
  // A bare day means local midnight in the caller's offset.
  if (text.size() == 10) return local_to_utc_ms(*day, 0, offset_minutes);
  if (text[10] != 'T' && text[10] != ' ') return std::nullopt;
  auto hour = digits(text, 11, 2);
  auto minute = digits(text, 14, 2);
  if (!hour || !minute || text.size() < 16 || text[13] != ':' || *hour > 23 || *minute > 59) return std::nullopt;
  std::size_t pos = 16;
  int seconds = 0;
  double fraction = 0;
  if (pos < text.size() && text[pos] == ':') {
    auto sec = digits(text, pos + 1, 2);
    if (!sec || *sec > 59) return std::nullopt;
    seconds = *sec;
    pos += 3;
    if (pos < text.size() && text[pos] == '.') {
      double scale = 0.1;
      // Fraction digits of any count are summed with falling weights, so ".5" gives 0.5 and ".123"
      // about 0.123; only whole milliseconds are kept at the end.
      for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, scale /= 10) {
        fraction += (text[pos] - '0') * scale;
      }
    }
  }
  // Without a zone suffix, the clock is read in the caller's offset.
  int zone = offset_minutes;
  std::string_view rest = text.substr(pos);
  if (rest == "Z") {
    zone = 0;
  } else if (!rest.empty()) {
    auto zone_hour = digits(rest, 1, 2);
    // Both "+08:00" (six characters, minutes at 4) and "+0800" (five characters, minutes at 3) are
    // accepted; "-05:30" gives -330.
    std::size_t minute_at = rest.size() == 6 ? 4 : 3;
    auto zone_minute = digits(rest, minute_at, 2);
    bool shape_ok = (rest.size() == 6 && rest[3] == ':') || rest.size() == 5;
    if ((rest[0] != '+' && rest[0] != '-') || !zone_hour || !zone_minute || !shape_ok) return std::nullopt;
    zone = (rest[0] == '-' ? -1 : 1) * (*zone_hour * 60 + *zone_minute);
  }
  return local_to_utc_ms(*day, *hour * 60 + *minute, zone) + seconds * 1000 +
         static_cast<std::int64_t>(fraction * 1000);
}

}  // namespace tarnwell::assistant
