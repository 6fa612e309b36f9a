/*
 * Finds Chinese date and time expressions in free text and resolves each one to a day, a minute of
 * the day, an absolute instant, or a day plus a minute. find_when_phrases moves through the text
 * and asks Scanner::phrase_at for a phrase at each position. A phrase is an optional day part (a
 * relative day word, month end, weekday, calendar date or "N days later") followed by an optional
 * time part (a working-day landmark, a part of the day, a clock time). When both are absent it may
 * be a duration instead, and an optional 前/之前/以前 suffix marks it as a deadline. The Scanner keeps
 * one byte cursor, and each reader either advances it past what matched or rewinds it through
 * fail. due_instant then turns a phrase into UTC milliseconds, filling in default times.
 */
#include "assistant/date_phrases.hpp"

#include <array>
#include <utility>

#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace chrono = std::chrono;

namespace {

// 18:00 as minutes of the day (1080): the due time for a day named without a time.
constexpr int kEndOfWorkday = 18 * 60;
// 23:59 (1439): the latest minute a resolved time may take.
constexpr int kLastMinute = 23 * 60 + 59;
constexpr std::int64_t kMsPerMinute = 60'000;

enum class Period { kNone, kEarly, kMorning, kForenoon, kNoon, kAfternoon, kDusk, kEvening };

struct PeriodWord {
  std::string_view word;
  Period period;
  // Used when the word comes without a clock time; "下午" alone gives 900, that is 15:00.
  int default_minute;
};

// read_time takes the first entry whose word starts at the cursor.
constexpr std::array<PeriodWord, 12> kPeriods{{{"凌晨", Period::kEarly, 6 * 60},
                                               {"早上", Period::kMorning, 9 * 60},
                                               {"早晨", Period::kMorning, 9 * 60},
                                               {"上午", Period::kForenoon, 10 * 60},
                                               {"中午", Period::kNoon, 12 * 60},
                                               {"午后", Period::kAfternoon, 15 * 60},
                                               {"下午", Period::kAfternoon, 15 * 60},
                                               {"傍晚", Period::kDusk, 18 * 60},
                                               {"晚上", Period::kEvening, 20 * 60},
                                               {"晚间", Period::kEvening, 20 * 60},
                                               {"夜里", Period::kEvening, 20 * 60},
                                               {"夜间", Period::kEvening, 20 * 60}}};

// Working-day landmarks that name a time by themselves; they already read as a deadline.
constexpr std::array<std::pair<std::string_view, int>, 6> kLandmarks{{{"下班之前", 18 * 60},
                                                                      {"下班前", 18 * 60},
                                                                      {"下班", 18 * 60},
                                                                      {"上班之前", 9 * 60},
                                                                      {"上班前", 9 * 60},
                                                                      {"午饭前", 12 * 60}}};

struct RelativeDay {
  std::string_view word;
  int offset;
  Period period;
};

// Offsets count days from today; a non-kNone period lets the day word set the time too, so "明晚8点"
// gives tomorrow at 20:00.
constexpr std::array<RelativeDay, 15> kRelativeDays{{{"大后天", 3, Period::kNone},
                                                     {"后天", 2, Period::kNone},
                                                     {"明天", 1, Period::kNone},
                                                     {"明日", 1, Period::kNone},
                                                     {"明早", 1, Period::kMorning},
                                                     {"明晚", 1, Period::kEvening},
                                                     {"今天", 0, Period::kNone},
                                                     {"今日", 0, Period::kNone},
                                                     {"今早", 0, Period::kMorning},
                                                     {"今晚", 0, Period::kEvening},
                                                     {"今夜", 0, Period::kEvening},
                                                     {"昨天", -1, Period::kNone},
                                                     {"昨日", -1, Period::kNone},
                                                     {"昨晚", -1, Period::kEvening},
                                                     {"前天", -2, Period::kNone}}};

struct WeekPrefix {
  std::string_view word;
  // Weeks relative to the current week, counted from its Monday.
  int weeks;
  bool explicit_week;  // "本周五" stays in this week even when Friday passed; "周五" moves on
};

// Entries with explicit_week false are the bare forms; they have weeks 0 and move a passed weekday
// into next week.
constexpr std::array<WeekPrefix, 19> kWeekPrefixes{{{"下下周", 2, true},
                                                    {"下下星期", 2, true},
                                                    {"下下个星期", 2, true},
                                                    {"下个星期", 1, true},
                                                    {"下个礼拜", 1, true},
                                                    {"下星期", 1, true},
                                                    {"下礼拜", 1, true},
                                                    {"下周", 1, true},
                                                    {"上个星期", -1, true},
                                                    {"上星期", -1, true},
                                                    {"上周", -1, true},
                                                    {"这个星期", 0, true},
                                                    {"这星期", 0, true},
                                                    {"本星期", 0, true},
                                                    {"这周", 0, true},
                                                    {"本周", 0, true},
                                                    {"星期", 0, false},
                                                    {"礼拜", 0, false},
                                                    {"周", 0, false}}};

// ISO weekday numbers, Monday 1 to Sunday 7; 天 and 七 both give Sunday, and 末 gives Saturday, so
// "周末" resolves to Saturday.
constexpr std::array<std::pair<std::string_view, int>, 10> kWeekdays{
    {{"一", 1}, {"二", 2}, {"三", 3}, {"四", 4}, {"五", 5}, {"六", 6}, {"日", 7}, {"天", 7}, {"末", 6}, {"七", 7}}};

// What the day part found: the day and a part of the day some words carry ("今晚").
struct DayMatch {
  Day day;
  Period period = Period::kNone;
};

// Holds the text, today's local day and a byte cursor pos_. Readers either advance pos_ past their
// match or rewind it on failure. landmark_deadline_ is set by read_time and read by phrase_at
// within the same call.
class Scanner {
 public:
  Scanner(std::string_view text, const ZonedNow& now, PhraseOptions options)
      : text_(text), today_(local_day(now)), now_(now), options_(options) {}

  std::optional<WhenPhrase> phrase_at(std::size_t begin) {
    pos_ = begin;
    WhenPhrase phrase;
    phrase.begin = begin;
    // A missing day part is not a failure; the time part and the duration are tried next.
    std::optional<DayMatch> day = read_day();
    if (day) phrase.day = day->day;
    skip_spaces(text_, pos_);
    Period period = day ? day->period : Period::kNone;
    // The day's own period is passed on, so "今晚8点" reads as 20:00. The has_day flag also lets a
    // bare Chinese 一点 count as a time.
    phrase.minute_of_day = read_time(period, day.has_value());
    // A duration is tried only when neither a day nor a time matched, so "明天两小时后" does not combine
    // the two.
    if (!day && !phrase.minute_of_day) {
      phrase.instant_ms = read_duration();
      if (!phrase.instant_ms) return std::nullopt;
    }
    // Spaces before a missing suffix are given back, so the phrase ends at its last matched
    // character.
    std::size_t before_spaces = pos_;
    skip_spaces(text_, pos_);
    if (auto length = word_at(text_, pos_, {"之前", "以前", "前"})) {
      pos_ += *length;
      phrase.deadline = true;
    } else {
      pos_ = before_spaces;
    }
    // Landmarks such as "下班" already read as a deadline without a suffix.
    phrase.deadline = phrase.deadline || landmark_deadline_;
    phrase.end = pos_;
    return phrase;
  }

 private:
  std::optional<DayMatch> read_day() {
    for (const auto& relative : kRelativeDays) {
      if (take(relative.word)) return DayMatch{add_days(today_, relative.offset), relative.period};
    }
    if (auto day = read_month_end()) return DayMatch{*day};
    if (auto day = read_week_day()) return DayMatch{*day};
    if (auto day = read_calendar_day()) return DayMatch{*day};
    if (auto day = read_days_later()) return DayMatch{*day};
    return std::nullopt;
  }

  std::optional<Day> read_month_end() {
    if (take_any({"下个月底", "下月底", "下个月末", "下月末"})) {
      // The first of this month plus one month is the first of next month; taking that month's
      // last day yields next month's end, and the year rolls over after December.
      return last_day_of_month(Day{today_.year() / today_.month() / 1} + chrono::months{1});
    }
    if (take_any({"本月底", "这个月底", "月底", "本月末", "月末"})) return last_day_of_month(today_);
    return std::nullopt;
  }

  std::optional<Day> read_week_day() {
    std::size_t start = pos_;
    for (const auto& prefix : kWeekPrefixes) {
      if (!take(prefix.word)) continue;
      // Today's ISO weekday rewinds to this week's Monday before whole weeks are added; on a
      // Wednesday (3) with "下周", the offset is 7 - 2 = +5 days.
      Day monday = add_days(today_, (prefix.weeks * 7) - (iso_weekday(today_) - 1));
      for (auto [word, weekday] : kWeekdays) {
        if (!take(word)) continue;
        Day day = add_days(monday, weekday - 1);
        // A bare "周五" said on a Saturday gives this week's Friday, which is before today, so it
        // moves to next Friday; the same weekday as today stays today.
        if (!prefix.explicit_week && day < today_) day = add_days(day, 7);
        return day;
      }
      // A bare 周/星期/礼拜 with no weekday after it is not a phrase, so the cursor is rewound; the
      // loop ends at the first prefix that matched.
      if (prefix.explicit_week) return whole_week(prefix.weeks, monday);
      pos_ = start;
      return std::nullopt;
    }
    return std::nullopt;
  }

  // "下周" alone starts next week; "本周" alone is a deadline by this week's Friday (Sunday at the weekend).
  Day whole_week(int weeks, Day monday) const {
    // A non-zero week offset gives that week's Monday; for example "上周" alone is last Monday.
    if (weeks != 0) return monday;
    Day friday = add_days(monday, 4);
    // On Saturday or Sunday this week's Friday has passed, so Sunday is used instead.
    return friday < today_ ? add_days(monday, 6) : friday;
  }

  std::optional<Day> read_calendar_day() {
    std::size_t start = pos_;
    if (auto day = read_numeric_date()) return day;
    pos_ = start;
    // "下个月"/"下月" must be followed directly by a day number with 号 or 日, because the 月 branch below
    // is skipped for it.
    bool next_month = take_any({"下个月", "下月"});
    auto first = read_number(text_, pos_);
    if (!first) return fail(start);
    pos_ = first->end;
    int year = static_cast<int>(today_.year());
    bool year_given = false;
    std::optional<int> month;
    // Only an ASCII number of at least 1000 followed by 年 counts as a year; Chinese numerals never
    // do.
    if (!first->chinese && first->value >= 1000 && take("年")) {
      year = static_cast<int>(first->value);
      year_given = true;
      first = read_number(text_, pos_);
      if (!first) return fail(start);
      pos_ = first->end;
    }
    // After 月 the closing 日/号 is optional, so "12月20" also matches; without 月, 号 or 日 is required,
    // as in "20号".
    if (!next_month && take("月")) {
      month = static_cast<int>(first->value);
      first = read_number(text_, pos_);
      if (!first) return fail(start);
      pos_ = first->end;
      take_any({"日", "号"});
    } else if (!take_any({"号", "日"})) {
      return fail(start);
    }
    return resolve_calendar_day(year, year_given, month, next_month, static_cast<int>(first->value), start);
  }

  std::optional<Day> resolve_calendar_day(int year, bool year_given, std::optional<int> month, bool next_month,
                                          int day_number, std::size_t start) {
    Day this_month{today_.year() / today_.month() / 1};
    Day base = next_month ? Day{this_month.year() / this_month.month() / 1} + chrono::months{1} : this_month;
    auto day_of = [&](chrono::year y, chrono::month m) {
      return Day{y, m, chrono::day{static_cast<unsigned>(day_number)}};
    };
    // Without a named month, the base month is used (this month, or next month after "下个月").
    chrono::month named_month = month ? chrono::month{static_cast<unsigned>(*month)} : base.month();
    Day day = day_of(year_given || month ? chrono::year{year} : base.year(), named_month);
    // Only a valid day that is already past, with no year given, moves forward. A named month
    // moves to the same month next year. A bare day number moves to the month after the base: on
    // the 20th, "5号" gives the 5th of next month.
    if (options_.prefer_future && !year_given && day.ok() && day < today_) {
      Day following = base + chrono::months{1};
      day = month ? day_of(day.year() + chrono::years{1}, named_month) : day_of(following.year(), following.month());
    }
    // Day number 0, or a day missing from its month, fails here; that includes a "31号" rolled into
    // a 30-day month.
    if (day_number < 1 || !day.ok()) return fail(start);
    return day;
  }

  // 2026-12-20 or 2026/12/20.
  std::optional<Day> read_numeric_date() {
    auto year = read_number(text_, pos_);
    // The year must be exactly four ASCII bytes wide.
    if (!year || year->chinese || year->end - pos_ != 4) return std::nullopt;
    std::size_t at = year->end;
    if (at >= text_.size() || (text_[at] != '-' && text_[at] != '/')) return std::nullopt;
    char separator = text_[at];
    auto month = read_number(text_, at + 1);
    // The same separator must appear twice, so a date mixing - and / is rejected; pos_ moves only
    // after the whole date is valid.
    if (!month || month->chinese || month->end >= text_.size() || text_[month->end] != separator) return std::nullopt;
    auto day = read_number(text_, month->end + 1);
    if (!day || day->chinese) return std::nullopt;
    Day result{chrono::year{static_cast<int>(year->value)}, chrono::month{static_cast<unsigned>(month->value)},
               chrono::day{static_cast<unsigned>(day->value)}};
    if (!result.ok()) return std::nullopt;
    pos_ = day->end;
    return result;
  }

  std::optional<Day> read_days_later() {
    std::size_t start = pos_;
    auto count = read_number(text_, pos_);
    if (!count) return std::nullopt;
    pos_ = count->end;
    // The measure word is optional: "3个星期后" and "3星期后" both match.
    take("个");
    // 天 counts single days and 周/星期/礼拜 count weeks of 7 days; "3周后" gives today + 21 and "3天内"
    // gives today + 3.
    int unit = take("天") ? 1 : take_any({"周", "星期", "礼拜"}) ? 7 : 0;
    if (unit == 0 || !take_any({"以后", "之后", "后", "内"})) return fail(start);
    return add_days(today_, static_cast<int>(count->value) * unit);
  }

  std::optional<int> read_time(Period period, bool has_day) {
    // Reset on every call so a landmark from an earlier phrase cannot mark this one as a deadline.
    landmark_deadline_ = false;
    // A landmark fixes the time by itself and is returned without looking for a clock time after
    // it.
    for (auto [word, minute] : kLandmarks) {
      if (take(word)) {
        landmark_deadline_ = true;
        return minute;
      }
    }
    std::optional<int> period_default;
    for (const auto& entry : kPeriods) {
      if (take(entry.word)) {
        period = entry.period;
        period_default = entry.default_minute;
        break;
      }
    }
    // When only the day word carried a period, as with "今晚", that period's default minute is
    // looked up, giving 20:00.
    if (!period_default && period != Period::kNone) {
      for (const auto& entry : kPeriods) {
        if (entry.period == period) period_default = entry.default_minute;
      }
    }
    skip_spaces(text_, pos_);
    // A bare Chinese 一点 is accepted only when a day or a part of the day gives context.
    if (auto clock = read_clock(period, has_day || period != Period::kNone)) return clock;
    // With no clock time the part-of-day default applies, so "明天下午" gives 900; with neither, the
    // result is nullopt.
    return period_default;
  }

  std::optional<int> read_clock(Period period, bool has_context) {
    std::size_t start = pos_;
    auto hour = read_number(text_, pos_);
    // Fractional hours such as "1.5点" are not clock times.
    if (!hour || hour->value != static_cast<int>(hour->value)) return std::nullopt;
    pos_ = hour->end;
    if (!hour->chinese) skip_spaces(text_, pos_);  // "3 点"
    int minute = 0;
    if (!hour->chinese && take_any({":", "："})) {
      auto minutes = read_number(text_, pos_);
      // Minutes after a colon must be exactly two ASCII digits: "3:05" matches, but "3:5" fails.
      if (!minutes || minutes->chinese || minutes->end - pos_ != 2) return fail(start);
      minute = static_cast<int>(minutes->value);
      pos_ = minutes->end;
    } else if (take_any({"点", "时"})) {
      // "快一点" and "早一点" are not times: a lone Chinese 一点 needs a day or a part of the day.
      if (hour->chinese && hour->value == 1 && !has_context) return fail(start);
      minute = read_clock_minutes();
    } else {
      return fail(start);
    }
    int h = static_cast<int>(hour->value);
    // Hour 24 is allowed, and the result is capped at 23:59: "24点" gives 1440, then 1439; any
    // minute count above 59 fails.
    if (h > 24 || minute > 59) return fail(start);
    return std::min(apply_period(h, period) * 60 + minute, kLastMinute);
  }

  // Minutes after 点: 半 is 30, 一刻 is 15, 三刻 is 45 and 整 is 0. A Chinese number needs 分 ("三点十分"),
  // while an ASCII number may stand alone ("3点15"); anything else gives 0 with the cursor rewound.
  int read_clock_minutes() {
    if (take("半")) return 30;
    if (take("一刻")) return 15;
    if (take("三刻")) return 45;
    if (take("整")) return 0;
    std::size_t start = pos_;
    if (auto minutes = read_number(text_, pos_)) {
      pos_ = minutes->end;
      if (take("分") || !minutes->chinese) return static_cast<int>(minutes->value);
      pos_ = start;
    }
    return 0;
  }

  // Examples: "下午3点" gives 15, "中午1点" gives 13 and "早上12点" gives 0. With no period, hours 1 to 6
  // are moved into the afternoon, so "3点" is 15:00 but "7点" stays 7:00.
  static int apply_period(int hour, Period period) {
    switch (period) {
      case Period::kAfternoon:
      case Period::kDusk:
      case Period::kEvening: return hour < 12 ? hour + 12 : hour;
      case Period::kNoon: return hour <= 5 ? hour + 12 : hour;
      case Period::kEarly:
      case Period::kMorning:
      case Period::kForenoon: return hour == 12 ? 0 : hour;
      case Period::kNone: return hour >= 1 && hour <= 6 ? hour + 12 : hour;  // office hours: 3点 is 15:00
    }
    return hour;
  }

  // The result is an absolute UTC instant: "两小时后" is now plus 120 minutes and "半小时后" is now plus
  // 30 minutes. Minutes are truncated to a whole number before scaling, so "1.5小时后" is 90 minutes.
  std::optional<std::int64_t> read_duration() {
    std::size_t start = pos_;
    double count = 0;
    if (take("半")) {
      count = 0.5;
    } else if (auto number = read_number(text_, pos_)) {
      count = number->value;
      pos_ = number->end;
    } else {
      return std::nullopt;
    }
    take("个");
    double minutes_per_unit = take_any({"小时", "钟头"}) ? 60 : take("分钟") ? 1 : 0;
    if (minutes_per_unit == 0 || !take_any({"以后", "之后", "后"})) {
      pos_ = start;
      return std::nullopt;
    }
    return now_.utc_ms + static_cast<std::int64_t>(count * minutes_per_unit) * kMsPerMinute;
  }

  // The comparison is byte-wise on UTF-8, so the cursor advances by the word's byte length, not
  // its character count.
  bool take(std::string_view word) {
    if (!text_.substr(pos_).starts_with(word)) return false;
    pos_ += word.size();
    return true;
  }

  bool take_any(WordList words) {
    auto length = word_at(text_, pos_, words);
    if (length) pos_ += *length;
    return length.has_value();
  }

  // Returning nullopt_t lets any reader write return fail(start) whatever optional type it
  // returns.
  std::nullopt_t fail(std::size_t start) {
    pos_ = start;
    return std::nullopt;
  }

  std::string_view text_;
  Day today_;
  ZonedNow now_;
  PhraseOptions options_;
  std::size_t pos_ = 0;
  bool landmark_deadline_ = false;
};

}  // namespace

std::vector<WhenPhrase> find_when_phrases(std::string_view text, const ZonedNow& now, PhraseOptions options) {
  std::vector<WhenPhrase> phrases;
  Scanner scanner(text, now, options);
  // After a match the scan jumps to the phrase's end, so found phrases never overlap. Otherwise it
  // skips one whole UTF-8 character, so no scan starts in the middle of a character.
  for (std::size_t pos = 0; pos < text.size();) {
    if (auto phrase = scanner.phrase_at(pos)) {
      phrases.push_back(*phrase);
      pos = phrase->end;
    } else {
      pos += utf8_length_at(text, pos);
    }
  }
  return phrases;
}

std::optional<std::int64_t> due_instant(const WhenPhrase& phrase, const ZonedNow& now) {
  if (phrase.instant_ms) return phrase.instant_ms;
  Day today = local_day(now);
  if (phrase.day) {
    int minute = phrase.minute_of_day.value_or(kEndOfWorkday);
    // Example: "今天" gives 18:00 when said at 10:00, but 23:59 of the same day when said at 19:30,
    // so the due time is not already past.
    if (!phrase.minute_of_day && *phrase.day == today && local_minute_of_day(now) >= kEndOfWorkday) {
      minute = kLastMinute;
    }
    return local_to_utc_ms(*phrase.day, minute, now.offset_minutes);
  }
  if (!phrase.minute_of_day) return std::nullopt;
  // A time equal to the current minute counts as passed: "3点" (15:00) said at 15:00 or 16:00 is
  // due tomorrow at 15:00.
  bool passed = *phrase.minute_of_day <= local_minute_of_day(now);
  return local_to_utc_ms(passed ? add_days(today, 1) : today, *phrase.minute_of_day, now.offset_minutes);
}

}  // namespace tarnwell::assistant
