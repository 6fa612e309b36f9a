/*
 * Turns one chat message into the result object the interface reads, using rules instead of a
 * model. answer_chat starts from a result that already has every key set to null or empty, picks
 * one answer in a fixed order (project draft, report request, progress summary, task drafts, else
 * help), and the chosen answer_* helper overwrites the reply, drafts and suggestions on that
 * shared json. Report and progress answers are passed over when the text names a clock time, and
 * such text then always reaches the task answer, because a found time phrase makes mentions_tasks
 * true. last_user_text picks the message to answer from a chat request, and delta_texts cuts the
 * finished reply into growing prefixes for streaming.
 */
#include "assistant/rule_assistant.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "assistant/date_phrases.hpp"
#include "assistant/project_draft.hpp"
#include "assistant/project_progress.hpp"
#include "assistant/report_draft.hpp"
#include "assistant/task_drafts.hpp"
#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

using nlohmann::json;

// Target characters per streamed piece: delta_texts makes one piece per started block of this many
// characters, capped by max_pieces.
constexpr std::size_t kDeltaChars = 12;

const std::vector<std::string> kTaskSuggestions{"帮我看看全部项目的当前进度", "生成今天的日报草稿"};
const std::vector<std::string> kHelpSuggestions{"明天下午三点前把方案发给客户，紧急", "帮我看看全部项目的当前进度",
                                                "生成本周周报草稿"};

// Any value other than "urgent", "high" or "low", "medium" included, shows as 中.
std::string priority_label(std::string_view priority) {
  if (priority == "urgent") return "紧急";
  if (priority == "high") return "高";
  if (priority == "low") return "低";
  return "中";
}

// Display names for the missing-field codes of both task and project drafts; an unknown code is
// shown as it stands.
std::string missing_label(std::string_view field) {
  if (field == "title") return "待办标题";
  if (field == "due_date") return "截止时间";
  if (field == "project_id") return "所属项目";
  if (field == "name") return "项目名称";
  if (field == "amount") return "项目金额";
  if (field == "plan_start_date") return "开始时间";
  if (field == "plan_end_date") return "结束时间";
  return std::string(field);
}

std::string joined_missing(const std::vector<std::string>& fields) {
  std::string text;
  // The 、 separator goes only between labels, so {"title", "due_date"} gives 待办标题、截止时间 with
  // nothing in front.
  for (const auto& field : fields) text += (text.empty() ? "" : "、") + missing_label(field);
  return text;
}

std::string format_amount(double amount) {
  char buffer[32];
  // Whole hundreds from 10000 up are shown in 万 through %g, e.g. 50000 gives "5 万元" and 12300
  // gives "1.23 万元"; anything else, e.g. 10050, gives "10050.00 元".
  if (amount >= 10000 && std::fmod(amount, 100) == 0) {
    std::snprintf(buffer, sizeof buffer, "%g 万元", amount / 10000);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.2f 元", amount);
  }
  return buffer;
}

// Every key the interface reads is present from the start, so each answer only has to set the
// parts it fills and the rest stay null, empty or false.
json empty_result(const std::string& conversation_id) {
  return {{"provider", kRuleProvider},
          {"conversation_id", conversation_id},
          {"reply", ""},
          {"suggestions", json::array()},
          {"drafts", json::array()},
          {"task_drafts", json::array()},
          {"project_draft", nullptr},
          {"report_request", nullptr},
          {"report_draft", nullptr},
          {"projects", json::array()},
          {"requires_confirmation", false}};
}

void answer_tasks(const std::vector<TaskDraft>& drafts, const ZonedNow& now, json& result) {
  // A single draft gets its own wording; every other count takes the numbered heading.
  std::string reply = drafts.size() == 1
                          ? "我帮你整理了 1 个待办，确认无误后点击“确认创建待办”：\n"
                          : "我识别到 " + std::to_string(drafts.size()) + " 个待办，请逐个确认后创建：\n";
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const auto& draft = drafts[i];
    reply += std::to_string(i + 1) + ". " + (draft.title.empty() ? "（待补充标题）" : draft.title) + "（";
    // The due time is shown in the user's local offset taken from now, not in UTC.
    reply += draft.due_ms ? "截止 " + format_local_time(*draft.due_ms, now.offset_minutes) : "未设置截止时间";
    reply += "，" + priority_label(draft.priority) + "优先级";
    if (draft.project_name) reply += "，项目：" + *draft.project_name;
    reply += "）";
    if (!draft.missing_fields.empty()) reply += "，还需要补充" + joined_missing(draft.missing_fields);
    reply += "\n";
  }
  // The heading and every item line end with "\n", so dropping the last character removes exactly
  // the trailing newline.
  result["reply"] = reply.substr(0, reply.size() - 1);
  result["drafts"] = task_drafts_json(drafts);
  result["requires_confirmation"] = true;
  result["suggestions"] = kTaskSuggestions;
}

// Budget, start and end appear only when the draft holds them; missing fields go on their own line
// before the confirmation hint.
void answer_project(const ProjectDraft& draft, json& result) {
  std::string reply = "我整理了一个项目草稿：" + (draft.name.empty() ? std::string("（待补充名称）") : draft.name);
  if (draft.amount) reply += "，预算 " + format_amount(*draft.amount);
  if (draft.plan_start) reply += "，" + format_day(*draft.plan_start) + " 开始";
  if (draft.plan_end) reply += "，" + format_day(*draft.plan_end) + " 结束";
  reply += "。";
  if (!draft.missing_fields.empty()) reply += "\n还需要补充：" + joined_missing(draft.missing_fields) + "。";
  reply += "\n确认无误后点击“确认创建项目”。";
  result["reply"] = reply;
  result["project_draft"] = project_draft_json(draft);
  result["requires_confirmation"] = true;
  result["suggestions"] = std::vector<std::string>{"帮我看看全部项目的当前进度"};
}

void answer_report(const ReportRequest& request, json& result) {
  std::string kind = report_type_label(request.report_type);
  // date_text is the day in the user's own words, so the reply echoes their phrasing rather than a
  // formatted date.
  result["reply"] = "好的，我来为你准备" + request.date_text + "的" + kind +
                    "。请确认报告类型、日期和汇报范围，然后点击“确认生成报告”。";
  result["report_request"] = report_request_json(request);
  result["requires_confirmation"] = true;
  result["suggestions"] = std::vector<std::string>{"帮我看看全部项目的当前进度"};
}

void answer_progress(const std::vector<ProjectSummary>& summaries, json& result) {
  // With no projects, "projects" stays empty and the reply offers a creation example instead of an
  // empty list.
  if (summaries.empty()) {
    result["reply"] = "你目前还没有项目。可以对我说“新建项目 官网改版，预算 5 万，下周一开始”来创建一个。";
    result["suggestions"] = std::vector<std::string>{"新建项目 官网改版，预算 5 万，下周一开始"};
    return;
  }
  std::string reply =
      summaries.size() == 1 ? "项目进度如下：" : "共 " + std::to_string(summaries.size()) + " 个项目，进度如下：";
  for (const auto& summary : summaries)
    reply += "\n· " + summary.name + "（" + summary.status + "）：" + summary.summary;
  result["reply"] = reply;
  result["projects"] = project_summaries_json(summaries);
  result["suggestions"] = std::vector<std::string>{"生成本周周报草稿", "今天下班前提醒我同步项目进度"};
}

void answer_help(std::string_view text, json& result) {
  // A greeting only changes the opening sentence; the usage examples follow either way.
  bool greeting = contains_any(text, {"你好", "您好", "hi", "Hi", "hello", "Hello", "在吗"});
  std::string reply = greeting ? "你好！我是你的工作助手。" : "我还没能从这句话里识别出要处理的事情。";
  reply +=
      "你可以这样告诉我：\n"
      "· 安排待办：“明天下午三点前把设计稿发给客户，紧急”\n"
      "· 新建项目：“新建项目 官网改版，预算 5 万，下周一开始，12月31日前上线”\n"
      "· 生成报告：“生成今天的日报”或“本周周报”\n"
      "· 查看进度：“帮我看看全部项目的当前进度”";
  result["reply"] = reply;
  result["suggestions"] = kHelpSuggestions;
}

// A day alone does not count; only a phrase that carries a time of day or an exact instant does.
bool names_clock_time(std::string_view text, const ZonedNow& now) {
  auto phrases = find_when_phrases(text, now);
  return std::ranges::any_of(phrases, [](const WhenPhrase& p) { return p.minute_of_day || p.instant_ms; });
}

}  // namespace

// The order of the branches decides between overlapping requests: a project request wins over
// everything, and the help reply takes whatever is left.
json answer_chat(std::string_view text, const WorkspaceContext& context, const ZonedNow& now,
                 const std::string& conversation_id) {
  json result = empty_result(conversation_id);
  // "明天上午10点前提交周报" is a to-do, not a report request: a clock time marks work to schedule.
  bool schedules = names_clock_time(text, now);
  if (asks_for_project(text)) {
    answer_project(read_project_draft(text, now), result);
  } else if (asks_for_report(text) && !schedules) {
    answer_report(read_report_request(text, context, now), result);
  } else if (asks_for_progress(text) && !schedules) {
    answer_progress(summarize_projects(text, context, now), result);
  } else if (mentions_tasks(text, now)) {
    answer_tasks(read_task_drafts(text, context, now), now, result);
  } else {
    answer_help(text, result);
  }
  return result;
}

// Walks from the end so the latest user message wins; entries that are not objects, not from
// "user" or without string content are passed over.
std::string last_user_text(const json& messages) {
  if (!messages.is_array()) return {};
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->is_object() && it->value("role", json()) == "user" && it->contains("content") &&
        (*it)["content"].is_string()) {
      return (*it)["content"].get<std::string>();
    }
  }
  return {};
}

// Example: a 30-character reply with max_pieces 5 gives ceil(30 / 12) = 3 pieces, ending at
// characters 10, 20 and 30; an empty reply still yields one empty piece.
std::vector<std::string> delta_texts(std::string_view reply, std::size_t max_pieces) {
  std::size_t chars = utf8_char_count(reply);
  std::size_t pieces = std::max<std::size_t>(1, std::min(max_pieces, (chars + kDeltaChars - 1) / kDeltaChars));
  std::vector<std::string> texts;
  // Cutting by character count through utf8_prefix keeps multi-byte characters whole, and at i ==
  // pieces the cut is chars, so the last text is the whole reply.
  for (std::size_t i = 1; i <= pieces; ++i) texts.emplace_back(utf8_prefix(reply, chars * i / pieces));
  return texts;
}

}  // namespace tarnwell::assistant
