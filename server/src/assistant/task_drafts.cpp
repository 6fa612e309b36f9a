/*
 * Splits a message into task texts and reads each one into a TaskDraft. task_texts drops a list
 * preface, splits at semicolons, full stops and newlines, strips list markers, and splits again a
 * clause naming two or more times; read_task then takes the title from the text with time phrases
 * and priority words removed, the first time phrase that gives a due instant, and the first
 * project named. Each draft records which of title, due date and project are still missing, and
 * its confidence follows from those gaps.
 */
#include "assistant/task_drafts.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "assistant/date_phrases.hpp"
#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

// Titles longer than 60 characters are cut; those under 2 characters count as a missing title.
constexpr std::size_t kMaxTitleChars = 60;
constexpr std::size_t kMinTitleChars = 2;

// Low words are checked and erased before urgent ones, so 不紧急 reads as low and is removed whole
// instead of leaving 不 in the title.
constexpr std::string_view kLowWords[]{"不着急", "不紧急",   "不重要",   "不急", "有空再",
                                       "有空",   "有时间再", "低优先级", "低优"};
// Longer words come before the shorter ones they contain, e.g. 非常紧急 before 紧急, so erasing them
// does not leave 非常 behind.
constexpr std::string_view kUrgentWords[]{"十万火急", "非常紧急", "非常急", "特别急", "紧急", "加急",
                                          "特急",     "很急",     "马上",   "立刻",   "立即", "火速"};
constexpr std::string_view kHighWords[]{"高优先级", "非常重要", "很重要", "重要", "优先", "尽快", "赶紧", "高优"};

// Any of these anywhere in the text marks a task; single characters such as 写 and 改 match inside
// longer words too.
constexpr std::string_view kTaskVerbs[]{"提醒", "待办",   "任务", "安排", "记得", "完成", "提交", "发给",
                                        "发送", "确认",   "联系", "跟进", "整理", "准备", "处理", "修复",
                                        "开会", "会议",   "回复", "沟通", "评审", "上线", "交付", "检查",
                                        "汇报", "打电话", "预约", "购买", "写",   "改"};

// Words that introduce a request rather than name the work; dropped from the front of a title.
constexpr std::string_view kLeadingFillers[]{
    "另外",     "还有",     "然后",     "并且",     "同时",     "以及", "帮我安排", "帮忙", "帮我",     "麻烦",
    "请",       "提醒我",   "提醒",     "记得",     "我要",     "我得", "我需要",   "需要", "创建待办", "新建待办",
    "添加待办", "加个待办", "创建任务", "新建任务", "添加任务", "安排", "截止",     "把",   "再",       "在"};
// Only these end a whole task; commas split a clause later, and only when it names several times.
constexpr std::string_view kClauseSeparators[]{"；", ";", "\n", "。"};
constexpr std::string_view kCommas[]{"，", ","};
constexpr std::string_view kPrefaceWords[]{"待办", "任务", "安排", "提醒", "帮我", "创建", "添加", "新建", "记一下"};
constexpr std::string_view kListMarkers[]{"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "-", "*", "•", "·"};

// "帮我创建两个待办：A；B" - what precedes the colon only introduces the list.
std::string_view drop_preface(std::string_view text, const ZonedNow& now) {
  // Only the first colon of each kind is tried. The preface must hold a preface word and no time
  // phrase, so "提醒我明天：开会" keeps its whole text.
  for (std::string_view colon : {"：", ":"}) {
    auto at = text.find(colon);
    if (at == std::string_view::npos) continue;
    auto preface = text.substr(0, at);
    if (contains_any(preface, kPrefaceWords) && find_when_phrases(preface, now).empty()) {
      return text.substr(at + colon.size());
    }
  }
  return text;
}

// "1." "2、" "（3）" "①" at the start of a list item.
std::string_view drop_list_marker(std::string_view item) {
  // Symbol markers are tried first; otherwise an optional opening parenthesis, then digits, then a
  // closer.
  if (auto length = word_at(item, 0, kListMarkers)) return trim_spaces(item.substr(*length));
  std::size_t pos = 0;
  bool parenthesis = false;
  if (auto length = word_at(item, 0, {"（", "("})) {
    pos = *length;
    parenthesis = true;
  }
  std::size_t digits_end = pos;
  while (digits_end < item.size() && item[digits_end] >= '0' && item[digits_end] <= '9') ++digits_end;
  // No digits: the item is returned unchanged, even when it began with a parenthesis.
  if (digits_end == pos) return item;
  static constexpr std::string_view kClosingParentheses[]{"）", ")"};
  static constexpr std::string_view kNumberClosers[]{"、", ".", "．", ")", "）"};
  // After an opening parenthesis only a closing one ends the number, e.g. "（3）写报告" gives "写报告";
  // "2、写报告" gives "写报告", while "12月31日交付" stays whole since 月 is no closer.
  Words closers = parenthesis ? Words(kClosingParentheses) : Words(kNumberClosers);
  if (auto length = word_at(item, digits_end, closers)) return trim_spaces(item.substr(digits_end + *length));
  return item;
}

// A clause with several times named holds several tasks: each comma part that names a time starts one,
// the other parts ("紧急", "发给客户") stay with the task before them.
std::vector<std::string> split_by_times(std::string_view clause, const ZonedNow& now) {
  auto parts = split_clauses(clause, kCommas);
  auto timed = std::ranges::count_if(parts, [&](auto part) { return !find_when_phrases(part, now).empty(); });
  // Fewer than two timed parts: the clause stays one task, commas included.
  if (timed < 2) return {std::string(clause)};
  std::vector<std::string> tasks;
  bool current_has_time = false;
  for (auto part : parts) {
    bool has_time = !find_when_phrases(part, now).empty();
    // A timed part starts a new task only when the current one already has a time. Example:
    // "整理文档，明天交，周五开会" gives "整理文档，明天交" and "周五开会", since the first timed part joins the untimed
    // one before it.
    if (tasks.empty() || (has_time && current_has_time)) {
      tasks.emplace_back(part);
      current_has_time = has_time;
    } else {
      tasks.back() += "，";
      tasks.back() += part;
      current_has_time = current_has_time || has_time;
    }
  }
  return tasks;
}

std::vector<std::string> task_texts(std::string_view text, const ZonedNow& now) {
  std::vector<std::string> texts;
  for (auto clause : split_clauses(drop_preface(text, now), kClauseSeparators)) {
    auto item = drop_list_marker(clause);
    for (auto& task : split_by_times(item, now)) texts.push_back(std::move(task));
  }
  // A lone text is kept even if it names no task; among several, those with neither a task verb
  // nor a time are dropped.
  if (texts.size() > 1) {
    std::erase_if(texts, [&](const std::string& t) { return !mentions_tasks(t, now); });
  }
  return texts;
}

std::string clean_title(std::string text, const std::vector<WhenPhrase>& phrases) {
  // Phrases are replaced back to front so the byte offsets of earlier phrases stay valid; each
  // becomes a comma that trim_clause can strip at the edges.
  for (auto it = phrases.rbegin(); it != phrases.rend(); ++it) text.replace(it->begin, it->end - it->begin, "，");
  for (Words words : {Words(kLowWords), Words(kUrgentWords), Words(kHighWords)}) {
    for (auto word : words) erase_all(text, word);
  }
  erase_all(text, "优先级");
  std::string_view title = trim_clause(text);
  // Fillers are stripped repeatedly: "另外帮我把方案发给客户" loses 另外, then 帮我, then 把, leaving "方案发给客户".
  for (bool changed = true; changed && !title.empty();) {
    changed = false;
    if (auto length = word_at(title, 0, kLeadingFillers)) {
      title = trim_clause(title.substr(*length));
      changed = true;
    }
  }
  std::string result(title);
  // Replacing time phrases can leave commas side by side; each pair collapses to one until none is
  // left.
  for (std::string_view doubled : {"，，", "， ，"}) {
    for (auto at = result.find(doubled); at != std::string::npos; at = result.find(doubled)) {
      result.replace(at, doubled.size(), "，");
    }
  }
  // The limit counts characters, not bytes, so a Chinese title is cut at a character boundary.
  if (utf8_char_count(result) > kMaxTitleChars) result = std::string(utf8_prefix(result, kMaxTitleChars));
  return result;
}

// A too-short title is always low; otherwise none missing is high, one is medium and more is low.
std::string confidence_for(const TaskDraft& draft) {
  if (utf8_char_count(draft.title) < kMinTitleChars) return "low";
  if (draft.missing_fields.empty()) return "high";
  return draft.missing_fields.size() == 1 ? "medium" : "low";
}

TaskDraft read_task(const std::string& text, const WorkspaceContext& context, const ZonedNow& now) {
  auto phrases = find_when_phrases(text, now);
  TaskDraft draft;
  draft.title = clean_title(text, phrases);
  draft.priority = priority_in(text);
  for (const auto& phrase : phrases) {
    // The first phrase that yields a due instant wins; later phrases do not change it.
    if ((draft.due_ms = due_instant(phrase, now))) break;
  }
  // Only the first project named is taken, even when the text names several.
  auto named = projects_named_in(text, context);
  if (!named.empty()) {
    draft.scope = "project";
    draft.project_id = named.front()->id;
    draft.project_name = named.front()->name;
  } else if (contains(text, "项目")) {
    draft.scope = "project";  // a project is meant but none of the user's projects was named
  }
  if (utf8_char_count(draft.title) < kMinTitleChars) draft.missing_fields.emplace_back("title");
  if (!draft.due_ms) draft.missing_fields.emplace_back("due_date");
  if (draft.scope == "project" && !draft.project_id) draft.missing_fields.emplace_back("project_id");
  draft.confidence = confidence_for(draft);
  return draft;
}

}  // namespace

// Checked low, urgent, high in that order, so "不紧急但重要" reads as low.
std::string priority_in(std::string_view text) {
  if (contains_any(text, kLowWords)) return "low";
  if (contains_any(text, kUrgentWords)) return "urgent";
  if (contains_any(text, kHighWords)) return "high";
  return "medium";
}

bool mentions_tasks(std::string_view text, const ZonedNow& now) {
  return contains_any(text, kTaskVerbs) || !find_when_phrases(text, now).empty();
}

std::vector<TaskDraft> read_task_drafts(std::string_view text, const WorkspaceContext& context, const ZonedNow& now) {
  std::vector<TaskDraft> drafts;
  for (const auto& task : task_texts(text, now)) drafts.push_back(read_task(task, context, now));
  return drafts;
}

nlohmann::json task_drafts_json(const std::vector<TaskDraft>& drafts) {
  auto list = nlohmann::json::array();
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const auto& draft = drafts[i];
    auto optional_text = [](const std::optional<std::string>& value) {
      return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    // Ids follow position, so they only tell drafts apart within one result; the due date is
    // written as ISO UTC.
    list.push_back(
        {{"draft_id", "draft-" + std::to_string(i + 1)},
         {"title", draft.title},
         {"description", nullptr},
         {"priority", draft.priority},
         {"scope", draft.scope},
         {"project_id", optional_text(draft.project_id)},
         {"project_name", optional_text(draft.project_name)},
         {"due_date", draft.due_ms ? nlohmann::json(format_iso_utc(*draft.due_ms)) : nlohmann::json(nullptr)},
         {"confidence", draft.confidence},
         {"missing_fields", draft.missing_fields}});
  }
  return list;
}

}  // namespace tarnwell::assistant
