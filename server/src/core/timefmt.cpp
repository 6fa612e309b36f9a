/*
 * Reads the clock and converts between milliseconds since the Unix epoch and ISO 8601 UTC text.
 * The two normalize functions check text with a regex, then with calendar and range checks, and
 * return a canonical form or nothing.
 */
#include "core/timefmt.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <regex>

namespace tarnwell {

namespace {

// chrono's ok() rejects months outside 1–12 and days past the month's end, leap years included, so
// 2023-02-29 fails while 2024-02-29 passes.
bool valid_day(int year, int month, int day) {
  namespace chrono = std::chrono;
  auto date =
      chrono::year{year} / chrono::month{static_cast<unsigned>(month)} / chrono::day{static_cast<unsigned>(day)};
  return year >= 1 && year <= 9999 && date.ok();
}

}  // namespace

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_from_ms(std::int64_t ms) {
  std::int64_t seconds = ms / 1000;
  int millis = static_cast<int>(ms % 1000);
  // Floors toward the earlier second for times before the epoch: -1 ms gives seconds -1 and millis
  // 999, 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buffer;
}

std::string iso_now() { return iso_from_ms(now_ms()); }

std::string today_utc() { return iso_now().substr(0, 10); }

std::optional<std::string> normalize_iso_instant(std::string_view text) {
  static const std::regex pattern(
      R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}:?\d{2})$)");
  std::cmatch m;
  // A second of 60 is refused below.
  if (text.size() > 64 || !std::regex_match(text.begin(), text.end(), m, pattern)) return std::nullopt;
  int year = std::stoi(m[1]), month = std::stoi(m[2]), day = std::stoi(m[3]);
  int hour = std::stoi(m[4]), minute = std::stoi(m[5]);
  int second = m[6].matched ? std::stoi(m[6]) : 0;
  if (!valid_day(year, month, day) || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  int millis = 0;
  if (m[7].matched) {
    std::string fraction = m[7].str();
    // The fraction is padded or cut to three digits: ".5" gives 500 ms and ".123456" gives 123.
    fraction.resize(3, '0');
    millis = std::stoi(fraction.substr(0, 3));
  }
  int offset_minutes = 0;
  std::string zone = m[8].str();
  if (zone != "Z") {
    std::string digits;
    for (char c : zone.substr(1))
      if (c != ':') digits += c;
    int hours = std::stoi(digits.substr(0, 2)), minutes = std::stoi(digits.substr(2, 2));
    if (hours > 23 || minutes > 59) return std::nullopt;
    offset_minutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  }
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, then the offset is taken off: "2024-05-01 17:05+08:00" gives
  // 2024-05-01T09:05:00.000Z.
  std::int64_t seconds = static_cast<std::int64_t>(timegm(&tm)) - offset_minutes * 60;
  return iso_from_ms(seconds * 1000 + millis);
}

std::optional<std::string> normalize_calendar_day(std::string_view text) {
  static const std::regex pattern(R"(^(\d{4})-(\d{2})-(\d{2})(T.*)?$)");
  std::cmatch m;
  if (text.size() > 64 || !std::regex_match(text.begin(), text.end(), m, pattern)) return std::nullopt;
  if (!valid_day(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]))) return std::nullopt;
  // The day is returned as written; whatever follows the "T" is never checked.
  return std::string(text.substr(0, 10));
}

}  // namespace tarnwell
