// Clock readings and ISO 8601 / calendar-day text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// Milliseconds since the Unix epoch, now.
std::int64_t now_ms();
// An instant as ISO 8601 UTC text with milliseconds: 2024-05-01T09:05:07.000Z.
std::string iso_from_ms(std::int64_t ms);
std::string iso_now();
// Today's calendar day in UTC, "YYYY-MM-DD".
std::string today_utc();

// Reads an ISO 8601 date-time (with "Z" or a numeric offset, seconds and fraction optional)
// and answers it normalised to UTC text; nothing when it is not a valid instant.
std::optional<std::string> normalize_iso_instant(std::string_view text);
// Reads a calendar day "YYYY-MM-DD" (anything after a "T" is ignored); nothing when invalid.
std::optional<std::string> normalize_calendar_day(std::string_view text);

}  // namespace tarnwell
