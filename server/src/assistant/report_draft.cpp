/*
 * Reads a daily, weekly or monthly report request from the user's text and builds the report draft
 * from workspace tasks. read_report_request settles the type, the anchor day, the named projects
 * and the scope. build_report_draft turns that request into a UTC millisecond period and sorts the
 * in-scope tasks into done, in-progress, overdue and upcoming sections. It then writes a summary,
 * three capped lists and Markdown from those sections. Day boundaries use the UTC offset in
 * ZonedNow.
 */
#include "assistant/report_draft.hpp"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "assistant/date_phrases.hpp"
#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace chrono = std::chrono;

namespace {

constexpr std::size_t kMaxItemsPerSection = 8;
// Indexed by ISO weekday, Monday 1 to Sunday 7; index 0 is unused.
constexpr std::string_view kWeekdayNames[] = {"", "周一", "周二", "周三", "周四", "周五", "周六", "周日"};

// A half-open span [begin_ms, end_ms) in UTC milliseconds, with its display label.
struct Period {
  std::int64_t begin_ms;
  std::int64_t end_ms;
  std::string label;
  std::string spoken;  // "今天", "本周", "本月" as the summary says it
};

// Weekly runs from Monday 00:00 to the next Monday 00:00 in local time; a Wednesday (weekday 3)
// moves back 3 − 1 = 2 days to its Monday. Monthly runs from the 1st to the 1st of the next month,
// and daily covers one day. The spoken word differs when the period does not contain today.
Period period_of(const ReportRequest& request, const ZonedNow& now) {
  int offset = now.offset_minutes;
  Day today = local_day(now);
  if (request.report_type == "weekly") {
    Day monday = add_days(request.day, 1 - iso_weekday(request.day));
    Day sunday = add_days(monday, 6);
    bool current = monday <= today && today <= sunday;
    return {local_to_utc_ms(monday, 0, offset), local_to_utc_ms(add_days(monday, 7), 0, offset),
            format_day(monday) + " 至 " + format_day(sunday), current ? "本周" : "该周"};
  }
  if (request.report_type == "monthly") {
    Day first{request.day.year() / request.day.month() / 1};
    Day next = first + chrono::months{1};
    bool current = first.year() == today.year() && first.month() == today.month();
    return {local_to_utc_ms(first, 0, offset), local_to_utc_ms(next, 0, offset),
            std::to_string(static_cast<int>(first.year())) + "年" +
                std::to_string(static_cast<unsigned>(first.month())) + "月",
            current ? "本月" : "当月"};
  }
  return {local_to_utc_ms(request.day, 0, offset), local_to_utc_ms(add_days(request.day, 1), 0, offset),
          format_day(request.day) + " " + std::string(kWeekdayNames[iso_weekday(request.day)]),
          request.day == today ? "今天" : "当天"};
}

// Personal tasks have no project id. Scope "personal" keeps only those, while "project" keeps
// project tasks whose project name, or id matched through a context project of that name, was
// requested. Any other scope keeps personal tasks, plus all project tasks when no names are given
// or only the named ones otherwise.
bool in_scope(const ContextTask& task, const ReportRequest& request, const WorkspaceContext& context) {
  bool personal = !task.project_id;
  auto named = [&] {
    return std::ranges::any_of(request.project_names, [&](const std::string& name) {
      if (task.project_name == name) return true;
      return std::ranges::any_of(context.projects,
                                 [&](const auto& p) { return p.name == name && task.project_id == p.id; });
    });
  };
  if (request.scope == "personal") return personal;
  if (request.scope == "project") return !personal && named();
  return personal || request.project_names.empty() || named();
}

std::string quoted(const ContextTask& task) {
  std::string text = "「" + task.title + "」";
  if (task.project_name) text += "（" + *task.project_name + "）";
  return text;
}

struct Sections {
  std::vector<const ContextTask*> done, in_progress, overdue, upcoming;
};

Sections sort_tasks(const ReportRequest& request, const WorkspaceContext& context, const Period& period,
                    const ZonedNow& now) {
  Sections sections;
  // Overdue is judged against now clamped into the period, so for a past week it means due before
  // that week's end. For a future period it means due before the period's start.
  std::int64_t reference = std::clamp(now.utc_ms, period.begin_ms, period.end_ms);
  // Upcoming reaches one period length past the end, e.g. one more week for a weekly period.
  std::int64_t horizon = period.end_ms + (period.end_ms - period.begin_ms);
  for (const auto& task : context.tasks) {
    if (!in_scope(task, request, context)) continue;
    if (task.status == "done") {
      // A done task counts only when its completion time, or its update time when there is none,
      // falls inside the period.
      auto finished = task.completed_ms ? task.completed_ms : task.updated_ms;
      if (finished && *finished >= period.begin_ms && *finished < period.end_ms) sections.done.push_back(&task);
      continue;
    }
    // An in-progress task can also appear in the overdue or upcoming section.
    if (task.status == "in_progress") sections.in_progress.push_back(&task);
    if (task.due_ms && *task.due_ms < reference) {
      sections.overdue.push_back(&task);
    } else if (task.due_ms && *task.due_ms < horizon) {
      sections.upcoming.push_back(&task);
    }
  }
  // Both sorted lists hold only tasks with a due time, earliest first.
  auto by_due = [](const ContextTask* a, const ContextTask* b) { return a->due_ms < b->due_ms; };
  std::ranges::sort(sections.overdue, by_due);
  std::ranges::sort(sections.upcoming, by_due);
  return sections;
}

std::vector<std::string> limited(std::vector<std::string> items) {
  // Each list keeps only its first eight items, in the order already built.
  if (items.size() > kMaxItemsPerSection) items.resize(kMaxItemsPerSection);
  return items;
}

std::vector<std::string> highlights_of(const Sections& sections) {
  std::vector<std::string> items;
  for (const auto* task : sections.done) items.push_back("完成" + quoted(*task));
  return limited(std::move(items));
}

// Overdue tasks come first, then urgent in-progress tasks not already listed as overdue, so no
// task is listed twice.
std::vector<std::string> risks_of(const Sections& sections, const ZonedNow& now) {
  std::vector<std::string> items;
  for (const auto* task : sections.overdue) {
    items.push_back(quoted(*task) + "已逾期（截止 " + format_local_time(*task->due_ms, now.offset_minutes) + "）");
  }
  for (const auto* task : sections.in_progress) {
    if (task->priority == "urgent" &&
        !(task->due_ms && std::ranges::find(sections.overdue, task) != sections.overdue.end())) {
      items.push_back(quoted(*task) + "为紧急任务，仍在进行中");
    }
  }
  return limited(std::move(items));
}

// Upcoming tasks with their due time come first, then in-progress tasks not already shown as
// upcoming or overdue.
std::vector<std::string> next_steps_of(const Sections& sections, const ZonedNow& now) {
  std::vector<std::string> items;
  for (const auto* task : sections.upcoming) {
    items.push_back(quoted(*task) + "：" + format_local_time(*task->due_ms, now.offset_minutes) + " 前完成");
  }
  for (const auto* task : sections.in_progress) {
    bool listed = std::ranges::find(sections.upcoming, task) != sections.upcoming.end() ||
                  std::ranges::find(sections.overdue, task) != sections.overdue.end();
    if (!listed) items.push_back("继续推进" + quoted(*task));
  }
  return limited(std::move(items));
}

std::string title_of(const ReportRequest& request) {
  std::string kind = report_type_label(request.report_type);
  // Personal scope ignores project names; several names are joined with 、.
  if (request.scope == "personal") return "个人工作" + kind;
  if (request.project_names.empty()) return "工作" + kind;
  std::string names;
  for (const auto& name : request.project_names) names += (names.empty() ? "" : "、") + name;
  return names + " 项目" + kind;
}

std::string markdown_list(const std::vector<std::string>& items) {
  // An empty list still prints one placeholder line, so no Markdown section is left blank.
  if (items.empty()) return "- 暂无\n";
  std::string text;
  for (const auto& item : items) text += "- " + item + "\n";
  return text;
}

// Any type other than daily or weekly gets the monthly labels.
std::vector<nlohmann::json> report_items(const std::string& report_type) {
  std::string next = report_type == "daily" ? "明日计划" : report_type == "weekly" ? "下周计划" : "下月计划";
  std::string done = report_type == "daily" ? "今日完成" : report_type == "weekly" ? "本周完成" : "本月完成";
  return {{{"type", "completed"}, {"label", done}},
          {{"type", "in_progress"}, {"label", "进行中"}},
          {{"type", "risks"}, {"label", "风险与阻塞"}},
          {{"type", "next_steps"}, {"label", next}}};
}

std::string day_text_for(const ReportRequest& request, std::string_view text, const WhenPhrase* phrase) {
  // The user's own wording for the day, or a default word for the type when no day phrase was
  // found.
  if (phrase) return std::string(text.substr(phrase->begin, phrase->end - phrase->begin));
  if (request.report_type == "weekly") return "本周";
  if (request.report_type == "monthly") return "本月";
  return "今天";
}

}  // namespace

bool asks_for_report(std::string_view text) { return contains_any(text, {"日报", "周报", "月报"}); }

std::string report_type_label(std::string_view report_type) {
  if (report_type == "weekly") return "周报";
  if (report_type == "monthly") return "月报";
  return "日报";
}

ReportRequest read_report_request(std::string_view text, const WorkspaceContext& context, const ZonedNow& now) {
  ReportRequest request;
  // 周报 wins when both 周报 and 月报 appear; with neither, the report is daily.
  request.report_type = contains(text, "周报") ? "weekly" : contains(text, "月报") ? "monthly" : "daily";
  request.day = local_day(now);
  // Phrases are read with prefer_future off, and the first one that resolves to a day becomes the
  // anchor.
  auto phrases = find_when_phrases(text, now, {.prefer_future = false});
  const WhenPhrase* named_day = nullptr;
  for (const auto& phrase : phrases) {
    if (phrase.day) {
      named_day = &phrase;
      request.day = *phrase.day;
      break;
    }
  }
  // Any day of the week names the same weekly report; "本周" stays today rather than this Friday.
  Day today = local_day(now);
  // Subtracting the ISO weekday gives the Sunday before each week, so two days match exactly when
  // they share a Monday-to-Sunday week.
  if (request.report_type == "weekly" &&
      add_days(request.day, -iso_weekday(request.day)) == add_days(today, -iso_weekday(today))) {
    request.day = today;
  }
  if (request.report_type == "monthly" && contains(text, "上个月")) {
    // Moves to the last day of the month before the anchor's month: an anchor of 15 March becomes
    // 28 or 29 February.
    request.day = add_days(Day{request.day.year() / request.day.month() / 1}, -1);
  }
  // Uses the phrase the user wrote even when the anchor day was changed above.
  request.date_text = day_text_for(request, text, named_day);
  for (const auto* project : projects_named_in(text, context)) request.project_names.push_back(project->name);
  bool mentions_self = contains_any(text, {"个人", "我的", "自己"});
  // Named projects give "project" scope, or "mixed" when the user also mentions themselves. With
  // no names, the word 项目 gives "mixed" and otherwise "personal".
  if (!request.project_names.empty()) {
    request.scope = mentions_self ? "mixed" : "project";
  } else {
    request.scope = contains(text, "项目") ? "mixed" : "personal";
  }
  return request;
}

nlohmann::json report_request_json(const ReportRequest& request) {
  // missing_fields is always empty and needs_confirmation always true here.
  return {{"report_type", request.report_type},
          {"scope", request.scope},
          {"project_names", request.project_names},
          {"report_items", report_items(request.report_type)},
          {"missing_fields", nlohmann::json::array()},
          {"date", format_day(request.day)},
          {"date_text", request.date_text},
          {"needs_confirmation", true}};
}

nlohmann::json build_report_draft(const ReportRequest& request, const WorkspaceContext& context, const ZonedNow& now,
                                  const std::string& report_id) {
  Period period = period_of(request, now);
  Sections sections = sort_tasks(request, context, period, now);
  auto highlights = highlights_of(sections);
  auto risks = risks_of(sections, now);
  auto next_steps = next_steps_of(sections, now);
  // The counts cover the full sections, not the eight-item lists, so they can exceed what the
  // lists show.
  std::string summary = period.spoken + "完成 " + std::to_string(sections.done.size()) + " 项任务，" +
                        std::to_string(sections.in_progress.size()) + " 项进行中，" +
                        std::to_string(sections.overdue.size()) + " 项已逾期，" +
                        std::to_string(sections.upcoming.size()) + " 项即将到期。";
  // The smooth-progress sentence needs at least one done task and no overdue ones.
  if (sections.overdue.empty() && !sections.done.empty()) summary += "整体进展顺利。";
  if (!sections.overdue.empty()) summary += "请优先处理逾期事项。";
  std::string title = title_of(request);
  // In-progress tasks have no list of their own in the Markdown; they appear through the risks and
  // next steps lists.
  std::string markdown = "# " + title + "\n\n> " + period.label + "\n\n## 概述\n\n" + summary + "\n\n## 工作亮点\n\n" +
                         markdown_list(highlights) + "\n## 风险与阻塞\n\n" + markdown_list(risks) +
                         "\n## 后续计划\n\n" + markdown_list(next_steps);
  return {
      {"report_id", report_id}, {"report_type", request.report_type}, {"title", title}, {"period_label", period.label},
      {"summary", summary},     {"highlights", highlights},           {"risks", risks}, {"next_steps", next_steps},
      {"markdown", markdown}};
}

}  // namespace tarnwell::assistant
