// Local calendar arithmetic for the assistant: "now" and the user's UTC offset are passed in, never read here.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::assistant {

using Day = std::chrono::year_month_day;

// One instant and the local zone it is seen from.
struct ZonedNow {
  std::int64_t utc_ms = 0;
  int offset_minutes = 0;  // local time minus UTC
};

// The service's clock and the zone of its host (TZ), read once per request.
ZonedNow system_now();

Day local_day(const ZonedNow& now);
int local_minute_of_day(const ZonedNow& now);
// 1 = Monday ... 7 = Sunday.
int iso_weekday(const Day& day);
Day add_days(const Day& day, int days);
Day last_day_of_month(const Day& day);

// The instant of a local day and minute of that day, in milliseconds since the epoch.
std::int64_t local_to_utc_ms(const Day& day, int minute_of_day, int offset_minutes);
// The local day an instant falls on.
Day day_of_instant(std::int64_t utc_ms, int offset_minutes);

std::string format_day(const Day& day);                                  // 2026-12-14
std::string format_day_short(const Day& day);                            // 12月14日
std::string format_local_time(std::int64_t utc_ms, int offset_minutes);  // 12月14日 15:00
std::optional<Day> parse_day(std::string_view text);                     // YYYY-MM-DD, rest ignored
std::string format_iso_utc(std::int64_t utc_ms);                         // 2026-12-14T07:00:00.000Z
// ISO 8601 instant ("Z" or an offset, or a bare day read as local midnight) in milliseconds.
std::optional<std::int64_t> parse_instant(std::string_view text, int offset_minutes);

}  // namespace tarnwell::assistant
