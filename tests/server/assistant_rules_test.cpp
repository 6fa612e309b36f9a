// The built-in assistant's rules on Chinese inputs, against a fixed clock: Monday 2026-12-14 10:00 at UTC+8.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assistant/date_phrases.hpp"
#include "assistant/project_draft.hpp"
#include "assistant/project_progress.hpp"
#include "assistant/report_draft.hpp"
#include "assistant/rule_assistant.hpp"
#include "assistant/task_drafts.hpp"
#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {
namespace {

using nlohmann::json;
namespace chrono = std::chrono;

// Checks how the rule-based assistant reads Chinese requests into task drafts, project drafts,
// report requests, report drafts and project summaries, all against the one fixed clock kNow. at()
// turns a local day and clock time into UTC milliseconds, and local() turns an instant back into a
// local "YYYY-MM-DD HH:MM" string, so expected due times are written in local time. workspace()
// feeds a fixed set of projects and tasks through read_context, and the draft, report and progress
// tests match names and counts against it. kOffset is the zone offset in minutes: 8 × 60 = 480.
constexpr int kOffset = 8 * 60;

// Puts plain integers straight into chrono types; nothing here checks that the month or day is in
// range.
Day day(int y, unsigned m, unsigned d) { return Day{chrono::year{y}, chrono::month{m}, chrono::day{d}}; }

ZonedNow at(Day local_day, int hour, int minute = 0) {
  // Converts a local wall-clock time to UTC ms. Hour 10, minute 0 becomes minute 600 of the local
  // day, and the offset travels with the instant in ZonedNow.
  return {local_to_utc_ms(local_day, hour * 60 + minute, kOffset), kOffset};
}

// Ten o'clock local on a Monday. Relative words such as tomorrow, next Monday or "in three days"
// are all measured from here.
const ZonedNow kNow = at(day(2026, 12, 14), 10);

std::string local(std::int64_t utc_ms) {
  Day d = day_of_instant(utc_ms, kOffset);
  // Minutes past local midnight: whole minutes since the epoch plus 480, reduced modulo 1440. An
  // instant at 07:00 UTC is 420 modulo 1440, and 420 + 480 = 900, printed as 15:00.
  auto minute = (utc_ms / 60'000 + kOffset) % (24 * 60);
  char clock[16];
  std::snprintf(clock, sizeof clock, " %02d:%02d", static_cast<int>(minute / 60), static_cast<int>(minute % 60));
  // format_day gives the date. The clock text starts with a space, so the result matches the
  // "YYYY-MM-DD HH:MM" form of TaskCase::dues.
  return format_day(d) + clock;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  // A comma goes only between items, so an empty list gives "", which is what the cases expect
  // when no field is missing.
  for (const auto& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

WorkspaceContext workspace() {
  // Two active projects. p1's full name appears in several inputs below; p2 is matched in one case
  // from its name without the final 项目.
  json projects = json::array({{{"id", "p1"}, {"name", "官网改版"}, {"color", "#409EFF"}, {"status", "active"}},
                               {{"id", "p2"}, {"name", "数据中台项目"}, {"color", "#00B894"}, {"status", "active"}}});
  // Timestamps are in UTC. At +8, t1 and t2 complete on kNow's local day and t5 a week earlier. t3
  // and t6 fall due before kNow, and t4 falls due at 18:00 the next day. The report and progress
  // tests count these.
  json tasks = json::array({
      {{"id", "t1"},
       {"title", "首页改版"},
       {"status", "done"},
       {"priority", "high"},
       {"project_id", "p1"},
       {"project_name", "官网改版"},
       {"completed_at", "2026-12-14T01:00:00.000Z"}},
      {{"id", "t2"},
       {"title", "整理发票"},
       {"status", "done"},
       {"priority", "low"},
       {"completed_at", "2026-12-14T02:00:00.000Z"}},
      {{"id", "t3"},
       {"title", "回复客户邮件"},
       {"status", "in_progress"},
       {"priority", "urgent"},
       {"due_date", "2026-12-13T10:00:00.000Z"}},
      {{"id", "t4"},
       {"title", "准备周会材料"},
       {"status", "todo"},
       {"priority", "medium"},
       {"due_date", "2026-12-15T10:00:00.000Z"}},
      {{"id", "t5"},
       {"title", "旧任务"},
       {"status", "done"},
       {"priority", "medium"},
       {"completed_at", "2026-12-07T02:00:00.000Z"}},
      {{"id", "t6"},
       {"title", "接口联调"},
       {"status", "todo"},
       {"priority", "medium"},
       {"project_id", "p1"},
       {"project_name", "官网改版"},
       {"due_date", "2026-12-10T10:00:00.000Z"}},
  });
  return read_context({{"projects", projects}, {"tasks", tasks}}, json::array(), kOffset);
}

// One parsing case. Priority, project, confidence and missing are checked on the first draft only.
// The defaults state the common outcome: medium priority, no project, high confidence and nothing
// missing.
struct TaskCase {
  std::string text;
  std::vector<std::string> titles;  // one per expected draft
  std::vector<std::string> dues;    // local "YYYY-MM-DD HH:MM", or "" for none
  std::string priority = "medium";
  std::string project = "";  // project name of the first draft
  std::string confidence = "high";
  std::string missing = "";  // of the first draft, comma-joined
};

TEST(AssistantTaskDrafts, ReadsTitlesDueTimesPrioritiesAndProjects) {
  // Worked times from kNow (10:00): "两小时后" gives 12:00 the same day. "9点前" gives 09:00 the next
  // day, since 9:00 has already passed. A day named without a clock time lands at 18:00. A month
  // and day earlier in the year than today rolls into the next year. A list, a semicolon or a
  // comma between clauses splits the input into several drafts.
  const std::vector<TaskCase> cases{
      {"明天下午三点前把官网改版的首页设计稿发给客户，紧急",
       {"官网改版的首页设计稿发给客户"},
       {"2026-12-15 15:00"},
       "urgent",
       "官网改版"},
      {"下周一上午10点开会讨论需求", {"开会讨论需求"}, {"2026-12-21 10:00"}},
      {"12月20日前提交报价单，重要", {"提交报价单"}, {"2026-12-20 18:00"}, "high"},
      {"周五下午5点半跟进合同", {"跟进合同"}, {"2026-12-18 17:30"}},
      {"3天后整理会议纪要，不急", {"整理会议纪要"}, {"2026-12-17 18:00"}, "low"},
      {"今晚8点给客户回电话", {"给客户回电话"}, {"2026-12-14 20:00"}},
      {"两小时后提醒我喝水", {"喝水"}, {"2026-12-14 12:00"}},
      {"9点前打卡", {"打卡"}, {"2026-12-15 09:00"}},
      {"大后天中午12点和客户吃饭", {"和客户吃饭"}, {"2026-12-17 12:00"}},
      {"2026-12-31 18:30 前提交年终总结", {"提交年终总结"}, {"2026-12-31 18:30"}},
      {"月底前完成报销", {"完成报销"}, {"2026-12-31 18:00"}},
      {"星期天晚上九点发周报给老板", {"发周报给老板"}, {"2026-12-20 21:00"}},
      {"十二月二十五日前寄出合同", {"寄出合同"}, {"2026-12-25 18:00"}},
      {"1月5日前续费服务器", {"续费服务器"}, {"2027-01-05 18:00"}},
      {"明天 3 点提醒我给客户发方案", {"给客户发方案"}, {"2026-12-15 15:00"}},
      {"提醒我确认合同", {"确认合同"}, {""}, "medium", "", "medium", "due_date"},
      {"给客户项目写方案", {"给客户项目写方案"}, {""}, "medium", "", "low", "due_date,project_id"},
      {"帮我创建两个待办：明天上午10点前提交周报；后天下午3点联系供应商确认报价",
       {"提交周报", "联系供应商确认报价"},
       {"2026-12-15 10:00", "2026-12-16 15:00"}},
      {"明天上午提交报告，后天下午联系供应商", {"提交报告", "联系供应商"}, {"2026-12-15 10:00", "2026-12-16 15:00"}},
      {"1. 明天提交方案\n2. 周三开评审会", {"提交方案", "开评审会"}, {"2026-12-15 18:00", "2026-12-16 18:00"}},
      {"下周三前完成数据中台的测试；周日前整理发票",
       {"完成数据中台的测试", "整理发票"},
       {"2026-12-23 18:00", "2026-12-20 18:00"},
       "medium",
       "数据中台项目"},
  };
  auto context = workspace();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto drafts = read_task_drafts(c.text, context, kNow);
    // ASSERT, so the index loop below never reads past `titles` or `dues`; `dues` needs one entry
    // per expected title.
    ASSERT_EQ(drafts.size(), c.titles.size());
    for (std::size_t i = 0; i < drafts.size(); ++i) {
      EXPECT_EQ(drafts[i].title, c.titles[i]);
      // A draft without a due time compares as "", matching the empty entries in `dues`.
      EXPECT_EQ(drafts[i].due_ms ? local(*drafts[i].due_ms) : "", c.dues[i]);
    }
    EXPECT_EQ(drafts[0].priority, c.priority);
    EXPECT_EQ(drafts[0].project_name.value_or(""), c.project);
    // Scope is "project" when a project was matched or when project_id is listed as missing, and
    // "personal" otherwise. The 给客户项目写方案 case takes the second branch: no project is matched, yet
    // project_id is reported missing and confidence drops to low.
    EXPECT_EQ(drafts[0].scope,
              drafts[0].project_name || c.missing.find("project_id") != std::string::npos ? "project" : "personal");
    EXPECT_EQ(drafts[0].confidence, c.confidence);
    EXPECT_EQ(joined(drafts[0].missing_fields), c.missing);
  }
}

TEST(AssistantTaskDrafts, DayAloneAfterTheWorkdayEndsAtMidnight) {
  // 19:00 local is past the 18:00 used for a bare day, so "today" alone falls back to 23:59
  // instead.
  auto late = at(day(2026, 12, 14), 19);
  // An empty context, so there is no project to match.
  auto drafts = read_task_drafts("今天提交报销单", {}, late);
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_EQ(local(*drafts[0].due_ms), "2026-12-14 23:59");
}

TEST(AssistantTaskDrafts, JsonCarriesEveryMemberTheInterfaceReads) {
  auto list = task_drafts_json(read_task_drafts("明天下午三点前把首页设计稿发给客户", {}, kNow));
  ASSERT_EQ(list.size(), 1u);
  // Drafts are numbered from 1 in the order they were read.
  EXPECT_EQ(list[0]["draft_id"], "draft-1");
  // 15:00 local at +8 is 07:00 UTC. The wire form is UTC with milliseconds and a Z suffix.
  EXPECT_EQ(list[0]["due_date"], "2026-12-15T07:00:00.000Z");
  EXPECT_TRUE(list[0]["description"].is_null());
  EXPECT_TRUE(list[0]["project_id"].is_null());
  EXPECT_TRUE(list[0]["missing_fields"].is_array());
}

TEST(AssistantDatePhrases, WordsThatOnlyLookLikeTimesAreNotTimes) {
  // Each phrase holds a character or number that also occurs in time words (点, 下, 周, a digit with
  // a unit), yet none of them may yield a when-phrase.
  for (std::string text : {"快一点做完", "确认一下", "写周报", "三个人", "预算 5 万"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(find_when_phrases(text, kNow).empty());
  }
}

// start and end are "YYYY-MM-DD", or "" when absent. missing is the comma-joined list of missing
// fields.
struct ProjectCase {
  std::string text;
  std::string name;
  double amount;
  std::string start, end, missing;
};

TEST(AssistantProjectDraft, ReadsNameBudgetAndPlannedDays) {
  // Amounts come in several spellings: 5 万 is 5 × 10000 = 50000, 三万五千 is 35000 and 8k is 8000. A
  // bare "新建项目" leaves every field missing, in the order name, amount, plan_start_date,
  // plan_end_date.
  const std::vector<ProjectCase> cases{
      {"新建项目 官网改版，预算 5 万，下周一开始，12月31日前上线", "官网改版", 50000, "2026-12-21", "2026-12-31", ""},
      {"创建项目“数据中台”，预算 120000 元，从 2027-01-04 到 2027-03-31", "数据中台", 120000, "2027-01-04",
       "2027-03-31", ""},
      {"帮我新建一个项目叫品牌升级，金额三万五千", "品牌升级", 35000, "", "", "plan_start_date,plan_end_date"},
      {"立项：小程序开发，预算8k，月底交付", "小程序开发", 8000, "", "2026-12-31", "plan_start_date"},
      {"新建项目", "", 0, "", "", "name,amount,plan_start_date,plan_end_date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(asks_for_project(c.text));
    auto draft = read_project_draft(c.text, kNow);
    EXPECT_EQ(draft.name, c.name);
    // An absent amount reads as 0, which the last case expects.
    EXPECT_EQ(draft.amount.value_or(0), c.amount);
    EXPECT_EQ(draft.plan_start ? format_day(*draft.plan_start) : "", c.start);
    EXPECT_EQ(draft.plan_end ? format_day(*draft.plan_end) : "", c.end);
    EXPECT_EQ(joined(draft.missing_fields), c.missing);
  }
  // An empty draft still serializes amount as 0, the dates as null and a default color.
  auto json_draft = project_draft_json(read_project_draft("新建项目", kNow));
  EXPECT_EQ(json_draft["amount"], 0);
  EXPECT_TRUE(json_draft["plan_start_date"].is_null());
  EXPECT_EQ(json_draft["color"], "#409EFF");
}

struct ReportCase {
  std::string text;
  std::string type, date, date_text, scope, projects;
};

TEST(AssistantReportRequest, ReadsTypeDayAndScope) {
  // A weekly report's day is the Monday of its week. kNow is a Monday, so 本周 gives kNow's own day
  // and 上周 the day seven earlier. Naming a project gives the project scope. Pairing "我的" with a
  // project, or asking for all projects, gives mixed.
  const std::vector<ReportCase> cases{
      {"生成今天的日报", "daily", "2026-12-14", "今天", "personal", ""},
      {"昨天的日报", "daily", "2026-12-13", "昨天", "personal", ""},
      {"本周周报", "weekly", "2026-12-14", "本周", "personal", ""},
      {"上周的周报", "weekly", "2026-12-07", "上周", "personal", ""},
      {"官网改版项目的周报", "weekly", "2026-12-14", "本周", "project", "官网改版"},
      {"我的日报，带上官网改版", "daily", "2026-12-14", "今天", "mixed", "官网改版"},
      {"全部项目的日报", "daily", "2026-12-14", "今天", "mixed", ""},
  };
  auto context = workspace();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(asks_for_report(c.text));
    auto request = read_report_request(c.text, context, kNow);
    EXPECT_EQ(request.report_type, c.type);
    EXPECT_EQ(format_day(request.day), c.date);
    EXPECT_EQ(request.date_text, c.date_text);
    EXPECT_EQ(request.scope, c.scope);
    EXPECT_EQ(joined(request.project_names), c.projects);
    auto wire = report_request_json(request);
    EXPECT_TRUE(wire["needs_confirmation"].get<bool>());
    // The wire form of each request offers four report items.
    EXPECT_EQ(wire["report_items"].size(), 4u);
  }
}

TEST(AssistantReportDraft, DailyPersonalReportCountsDoneOverdueAndDueSoon) {
  // In order: type, scope, project names, day and date text.
  ReportRequest request{"daily", "personal", {}, day(2026, 12, 14), "今天"};
  auto report = build_report_draft(request, workspace(), kNow, "r1");
  EXPECT_EQ(report["report_id"], "r1");
  EXPECT_EQ(report["title"], "个人工作日报");
  EXPECT_EQ(report["period_label"], "2026-12-14 周一");
  // The counts come from workspace(). t2 is done today and has no project. t3 is in progress and
  // overdue. t4 falls due within a day. t1 is left out of this personal report because it belongs
  // to p1, and t5 because it finished a week earlier.
  EXPECT_EQ(report["summary"], "今天完成 1 项任务，1 项进行中，1 项已逾期，1 项即将到期。请优先处理逾期事项。");
  EXPECT_EQ(report["highlights"], json::array({"完成「整理发票」"}));
  // t3 was due at 10:00 UTC, shown as 18:00 local.
  EXPECT_EQ(report["risks"][0], "「回复客户邮件」已逾期（截止 12月13日 18:00）");
  EXPECT_EQ(report["next_steps"][0], "「准备周会材料」：12月15日 18:00 前完成");
  std::string markdown = report["markdown"];
  EXPECT_TRUE(markdown.starts_with("# 个人工作日报\n\n> 2026-12-14 周一\n\n## 概述\n\n今天完成 1 项任务"));
  EXPECT_NE(markdown.find("## 工作亮点\n\n- 完成「整理发票」\n"), std::string::npos);
}

TEST(AssistantReportDraft, WeeklyProjectReportKeepsToTheNamedProjects) {
  // A mid-week day still yields the Monday-to-Sunday range that contains it.
  ReportRequest request{"weekly", "project", {"官网改版"}, day(2026, 12, 16), "本周"};
  auto report = build_report_draft(request, workspace(), kNow, "r2");
  EXPECT_EQ(report["title"], "官网改版 项目周报");
  EXPECT_EQ(report["period_label"], "2026-12-14 至 2026-12-20");
  // Only tasks of the named project appear, each with its project name in brackets. t2 and t3,
  // which have no project, are dropped.
  EXPECT_EQ(report["highlights"], json::array({"完成「首页改版」（官网改版）"}));
  EXPECT_EQ(report["risks"], json::array({"「接口联调」（官网改版）已逾期（截止 12月10日 18:00）"}));
  // No open task of the project falls due soon, so next_steps is empty and the markdown section
  // shows a placeholder line instead.
  EXPECT_EQ(report["next_steps"], json::array());
  EXPECT_NE(report["markdown"].get<std::string>().find("## 后续计划\n\n- 暂无\n"), std::string::npos);
}

TEST(AssistantProjectProgress, CountsTasksPerProject) {
  auto summaries = summarize_projects("帮我看看全部项目的当前进度", workspace(), kNow);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0].name, "官网改版");
  EXPECT_EQ(summaries[0].done_count, 1);
  EXPECT_EQ(summaries[0].todo_count, 1);
  // p1 has t1 done and t6 overdue, which marks it at risk. p2 has no tasks and reads as not
  // started.
  EXPECT_EQ(summaries[0].status, "有风险");
  EXPECT_EQ(summaries[1].status, "未开始");
  // Naming one project, even without the 项目 suffix, narrows the list to that project.
  auto named = summarize_projects("数据中台进展怎么样", workspace(), kNow);
  ASSERT_EQ(named.size(), 1u);
  EXPECT_EQ(named[0].id, "p2");
  // Counts serialize as numbers, zero included.
  EXPECT_EQ(project_summaries_json(summaries)[0]["in_progress_count"], 0);
}

TEST(AssistantChat, ChoosesTheResultByWhatTheUserAsks) {
  struct Case {
    std::string text, expect;
  };
  // `expect` names the one result member that must be filled; every other member must stay empty
  // or null. 下班前 counts as a time, so that case yields a draft rather than help.
  const std::vector<Case> cases{
      {"明天下午三点前把官网改版的首页设计稿发给客户，紧急", "drafts"},
      {"明天上午10点前提交周报", "drafts"},
      {"今天下班前提醒我同步项目进度", "drafts"},
      {"新建项目 官网二期，预算 5 万", "project_draft"},
      {"生成本周周报草稿", "report_request"},
      {"帮我看看全部项目的当前进度", "projects"},
      {"你好", "help"},
      {"天气真好", "help"},
  };
  auto context = workspace();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = answer_chat(c.text, context, kNow, "mock-1");
    EXPECT_EQ(result["provider"], "mock");
    EXPECT_EQ(result["conversation_id"], "mock-1");
    EXPECT_FALSE(result["reply"].get<std::string>().empty());
    EXPECT_EQ(!result["drafts"].empty(), c.expect == "drafts");
    EXPECT_EQ(!result["project_draft"].is_null(), c.expect == "project_draft");
    EXPECT_EQ(!result["report_request"].is_null(), c.expect == "report_request");
    EXPECT_EQ(!result["projects"].empty(), c.expect == "projects");
    // Only drafts, project drafts and report requests ask the user to confirm; progress summaries
    // and help do not.
    EXPECT_EQ(result["requires_confirmation"].get<bool>(), c.expect != "projects" && c.expect != "help");
    EXPECT_FALSE(result["suggestions"].empty());
    // task_drafts is an array in every case, even when drafts is empty.
    EXPECT_TRUE(result["task_drafts"].is_array());
  }
}

TEST(AssistantChat, ReadsTheLastUserMessage) {
  json messages = json::array({{{"role", "user"}, {"content", "第一句"}},
                               {{"role", "user"}, {"content", "第二句"}},
                               {{"role", "assistant"}, {"content", "回答"}}});
  // The last message with the user role wins, even when an assistant message follows it.
  EXPECT_EQ(last_user_text(messages), "第二句");
  // Non-string content and a non-array input both give "".
  EXPECT_EQ(last_user_text(json::array({{{"role", "user"}, {"content", 3}}})), "");
  EXPECT_EQ(last_user_text(json("x")), "");
}

TEST(AssistantChat, DeltaTextsGrowToTheWholeReplyAtCharacterBoundaries) {
  std::string reply = "我识别到 2 个待办，请逐个确认后创建：\n1. 提交周报（截止 12月15日 10:00，中优先级）";
  // Asks for at most 8 growing prefixes that end with the whole reply.
  auto texts = delta_texts(reply, 8);
  ASSERT_GE(texts.size(), 2u);
  ASSERT_LE(texts.size(), 8u);
  EXPECT_EQ(texts.back(), reply);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(reply.starts_with(texts[i]));
    // Rebuilding the prefix from its character count reproduces it only if the cut fell between
    // UTF-8 characters, not inside a multibyte sequence.
    EXPECT_EQ(utf8_prefix(reply, utf8_char_count(texts[i])), texts[i]);
    if (i > 0) {
      EXPECT_GT(texts[i].size(), texts[i - 1].size());
    }
  }
  // A one-character reply yields a single text: the whole reply.
  EXPECT_EQ(delta_texts("好", 8), std::vector<std::string>{"好"});
}

}  // namespace
}  // namespace tarnwell::assistant
