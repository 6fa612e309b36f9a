/*
 * Extracts a project draft (name, budget amount and planned start and end days) from free Chinese
 * text, using fixed word lists. read_project_draft runs three separate passes over the same text:
 * name_after_trigger, amount_in and assign_dates. The name pass and the date pass both use
 * find_when_phrases from the shared date helpers. Every field left empty is listed in
 * missing_fields. project_draft_json then shapes the draft with a default color and 0 for a
 * missing amount.
 */
#include "assistant/project_draft.hpp"

#include <nlohmann/json.hpp>

#include "assistant/date_phrases.hpp"
#include "assistant/text_scan.hpp"

namespace tarnwell::assistant {

namespace {

// Searched in this order, and the first one found anywhere wins, so "创建一个项目" is matched before the
// "建一个项目" it contains.
constexpr std::string_view kProjectTriggers[]{"新建一个项目", "新建项目", "创建一个项目", "创建项目",
                                              "建一个项目",   "建个项目", "开一个项目",   "开个项目",
                                              "新开项目",     "新项目",   "立项"};
// Where a name ends: punctuation, or a word that starts the budget or the dates.
constexpr std::string_view kNameEnds[]{"，",   ",",    "。",   "；",   ";",  "\n",   "、",   "预算", "金额", "合同额",
                                       "报价", "费用", "计划", "周期", "从", "开始", "结束", "截止", "上线", "交付"};
// One of these found right at the name start is skipped before the name is read.
constexpr std::string_view kNameLeads[]{"：",     ":",      "叫做",   "叫", "名为", "名称是",
                                        "名称为", "名字是", "名字叫", "为", "是"};
constexpr std::string_view kAmountWords[]{"预算", "金额", "合同额", "合同金额", "报价", "费用", "总价"};
constexpr std::string_view kStartWords[]{"开始", "启动", "开工", "开启", "起"};
constexpr std::string_view kEndWords[]{"结束", "完成", "截止", "上线", "交付", "完工", "验收"};
constexpr std::string_view kRangeWords[]{"到", "至", "~", "～", "-", "—"};
constexpr std::string_view kDefaultColor = "#409EFF";

// Quote kinds are tried in table order. A kind with an opening mark and a later closing mark gives
// the trimmed text between them, and an empty pair such as “” moves on to the next kind.
std::optional<std::string> quoted_name(std::string_view text) {
  constexpr std::pair<std::string_view, std::string_view> kQuotes[]{
      {"“", "”"}, {"「", "」"}, {"《", "》"}, {"\"", "\""}};
  for (auto [open, close] : kQuotes) {
    auto begin = text.find(open);
    if (begin == std::string_view::npos) continue;
    begin += open.size();
    auto end = text.find(close, begin);
    if (end != std::string_view::npos && end > begin) return std::string(trim_spaces(text.substr(begin, end - begin)));
  }
  return std::nullopt;
}

// A quoted name wins over the trigger. Otherwise the name runs from after the trigger and an
// optional lead word up to the first end word or date phrase. "新建项目：官网改版，预算5万" gives "官网改版".
std::string name_after_trigger(std::string_view text, const ZonedNow& now) {
  if (auto quoted = quoted_name(text)) return *quoted;
  std::size_t pos = std::string_view::npos;
  for (auto trigger : kProjectTriggers) {
    if (auto at = text.find(trigger); at != std::string_view::npos) {
      pos = at + trigger.size();
      break;
    }
  }
  if (pos == std::string_view::npos) return {};
  skip_spaces(text, pos);
  if (auto length = word_at(text, pos, kNameLeads)) pos += *length;
  skip_spaces(text, pos);
  // Phrases are searched from pos onward, so their offsets are relative to pos, which is why the
  // loop compares against end - pos.
  auto phrases = find_when_phrases(text.substr(pos), now);
  std::size_t end = pos;
  while (end < text.size() && !word_at(text, end, kNameEnds)) {
    bool at_phrase = !phrases.empty() && end - pos == phrases.front().begin;
    if (at_phrase) break;
    // Advances by whole UTF-8 characters so a multi-byte character is never split.
    end += utf8_length_at(text, end);
  }
  return std::string(trim_clause(text.substr(pos, end - pos)));
}

// Moves pos past a unit word when one follows: ten thousand for 万 or w, a thousand for 千 or k,
// otherwise 1.
double unit_after(std::string_view text, std::size_t& pos) {
  skip_spaces(text, pos);
  if (auto length = word_at(text, pos, {"万元", "万", "w", "W"})) {
    pos += *length;
    return 10000;
  }
  if (auto length = word_at(text, pos, {"千元", "千", "k", "K"})) {
    pos += *length;
    return 1000;
  }
  return 1;
}

// "预算 5 万", "金额：120000 元", "预算五万".
std::optional<double> amount_in(std::string_view text) {
  // Amount words are tried in table order, and only the first occurrence of each is looked at. A
  // word with no readable number after it is passed over, and "预算 5 万" gives 5 × 10000 = 50000.
  for (auto word : kAmountWords) {
    auto at = text.find(word);
    if (at == std::string_view::npos) continue;
    std::size_t pos = at + word.size();
    skip_spaces(text, pos);
    // One filler word or currency sign is skipped, then a currency sign once more, so both "约￥"
    // and "：¥" reach the number.
    if (auto length = word_at(text, pos, {"大约", "大概", "约", "是", "为", "：", ":", "￥", "¥"})) pos += *length;
    skip_spaces(text, pos);
    if (auto length = word_at(text, pos, {"￥", "¥"})) pos += *length;
    auto number = read_number(text, pos);
    if (!number) continue;
    pos = number->end;
    return number->value * unit_after(text, pos);
  }
  return std::nullopt;
}

// An optional 前 or 之前 right after the day is skipped first, so "6月1日前上线" counts as followed by an
// end word.
bool followed_by(std::string_view text, std::size_t pos, Words words) {
  skip_spaces(text, pos);
  if (auto length = word_at(text, pos, {"前", "之前", "以前"})) pos += *length;
  return word_at(text, pos, words).has_value() || word_at(text, pos, {"前", "之前"}).has_value();
}

// Uses only phrases that resolve to a day, in text order. A day is an end when it is a deadline,
// is followed by an end word, or comes after a range word following the previous day. It is a
// start when a range word and the next day follow within a gap of one "至" (three bytes), or when a
// start word follows. Otherwise the first free slot is filled, start before end. "6月1日到6月30日" thus
// gives start 6月1日 and end 6月30日.
void assign_dates(std::string_view text, const ZonedNow& now, ProjectDraft& draft) {
  std::vector<WhenPhrase> days;
  for (const auto& phrase : find_when_phrases(text, now)) {
    if (phrase.day) days.push_back(phrase);
  }
  for (std::size_t i = 0; i < days.size(); ++i) {
    const auto& phrase = days[i];
    bool range_start = i + 1 < days.size() && word_at(text, phrase.end, kRangeWords) &&
                       days[i + 1].begin - phrase.end <= std::string_view("至").size();
    bool ends = phrase.deadline || followed_by(text, phrase.end, kEndWords) ||
                (i > 0 && word_at(text, days[i - 1].end, kRangeWords));
    bool starts = range_start || followed_by(text, phrase.end, kStartWords);
    // An end takes precedence over a start, and a slot that is already set is never overwritten;
    // any extra days fall through.
    if (ends && !draft.plan_end) {
      draft.plan_end = phrase.day;
    } else if (starts && !draft.plan_start) {
      draft.plan_start = phrase.day;
    } else if (!draft.plan_start) {
      draft.plan_start = phrase.day;
    } else if (!draft.plan_end) {
      draft.plan_end = phrase.day;
    }
  }
}

}  // namespace

bool asks_for_project(std::string_view text) { return contains_any(text, kProjectTriggers); }

// Missing fields are listed in the order name, amount, plan_start_date, plan_end_date.
ProjectDraft read_project_draft(std::string_view text, const ZonedNow& now) {
  ProjectDraft draft;
  draft.name = name_after_trigger(text, now);
  draft.amount = amount_in(text);
  assign_dates(text, now, draft);
  if (draft.name.empty()) draft.missing_fields.emplace_back("name");
  if (!draft.amount) draft.missing_fields.emplace_back("amount");
  if (!draft.plan_start) draft.missing_fields.emplace_back("plan_start_date");
  if (!draft.plan_end) draft.missing_fields.emplace_back("plan_end_date");
  return draft;
}

nlohmann::json project_draft_json(const ProjectDraft& draft) {
  auto day = [](const std::optional<Day>& value) {
    return value ? nlohmann::json(format_day(*value)) : nlohmann::json(nullptr);
  };
  // description is always empty; a missing amount becomes 0 and a missing date becomes null.
  return {{"name", draft.name},
          {"description", ""},
          {"amount", draft.amount.value_or(0)},
          {"color", kDefaultColor},
          {"plan_start_date", day(draft.plan_start)},
          {"plan_end_date", day(draft.plan_end)},
          {"missing_fields", draft.missing_fields}};
}

}  // namespace tarnwell::assistant
