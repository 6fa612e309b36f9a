/*
 * Byte-level helpers for scanning UTF-8 Chinese text: counting and cutting by character, trimming
 * blanks (the ideographic space U+3000 included) and edge punctuation, finding words from a list
 * at a position or anywhere, splitting at separators, and reading Arabic or Chinese numerals.
 * Returned views point into the caller's text, so that text must outlive them. Word lists are
 * tried in their given order and the first match wins.
 */
#include "assistant/text_scan.hpp"

#include <array>
#include <utility>

namespace tarnwell::assistant {

namespace {

// Both 零 and 〇 read as 0, and 两 as 2 alongside 二.
constexpr std::array<std::pair<std::string_view, int>, 12> kChineseDigits{{{"零", 0},
                                                                           {"〇", 0},
                                                                           {"一", 1},
                                                                           {"二", 2},
                                                                           {"两", 2},
                                                                           {"三", 3},
                                                                           {"四", 4},
                                                                           {"五", 5},
                                                                           {"六", 6},
                                                                           {"七", 7},
                                                                           {"八", 8},
                                                                           {"九", 9}}};
constexpr std::array<std::pair<std::string_view, int>, 3> kChineseUnits{{{"十", 10}, {"百", 100}, {"千", 1000}}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A fraction is read only when a digit follows the dot: "3.5万" gives 3.5 ending before 万, while
// "3." gives 3 and leaves the dot unread.
std::optional<NumberMatch> read_arabic(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  double value = 0;
  while (end < text.size() && is_digit(text[end])) value = value * 10 + (text[end++] - '0');
  if (end == pos) return std::nullopt;
  if (end + 1 < text.size() && text[end] == '.' && is_digit(text[end + 1])) {
    double scale = 0.1;
    for (++end; end < text.size() && is_digit(text[end]); ++end, scale /= 10) value += (text[end] - '0') * scale;
  }
  return NumberMatch{value, end, false};
}

// Standard reading of Chinese numerals: digits multiply the unit that follows them, 万 closes a section.
std::optional<NumberMatch> read_chinese(std::string_view text, std::size_t pos) {
  // Example "两万三千": 两 sets digit 2, 万 moves 20000 into total, 三 sets 3, 千 makes section 3000,
  // giving 23000. "一百零五" gives 100, then 零 and 五 leave digit 5, giving 105.
  double total = 0, section = 0, digit = 0;
  std::size_t end = pos;
  bool any = false;
  while (end < text.size()) {
    bool matched = false;
    for (auto [word, value] : kChineseDigits) {
      if (text.substr(end).starts_with(word)) {
        digit = value;
        end += word.size();
        matched = true;
        break;
      }
    }
    if (!matched) {
      for (auto [word, value] : kChineseUnits) {
        if (text.substr(end).starts_with(word)) {
          // A unit with no digit before it counts as one, so "十二" reads 10 + 2 = 12.
          section += (digit == 0 ? 1 : digit) * value;
          digit = 0;
          end += word.size();
          matched = true;
          break;
        }
      }
    }
    // 万 is taken only after some numeral, so a leading 万 starts no number.
    if (!matched && any && text.substr(end).starts_with("万")) {
      total += (section + digit) * 10000;
      section = digit = 0;
      end += std::string_view("万").size();
      matched = true;
    }
    if (!matched) break;
    any = true;
  }
  if (!any) return std::nullopt;
  return NumberMatch{total + section + digit, end, true};
}

bool is_space_at(std::string_view text, std::size_t pos) {
  return text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r' ||
         text.substr(pos).starts_with("\u3000");
}

}  // namespace

std::size_t utf8_length_at(std::string_view text, std::size_t pos) {
  // The length is capped by the bytes left, so a sequence cut short at the end never reaches past
  // the text.
  auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(length, text.size() - pos);
}

std::size_t utf8_char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += utf8_length_at(text, pos)) ++count;
  return count;
}

// A count larger than the text returns the whole text.
std::string_view utf8_prefix(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (; pos < text.size() && count > 0; --count) pos += utf8_length_at(text, pos);
  return text.substr(0, pos);
}

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool contains_any(std::string_view text, Words words) {
  for (auto word : words) {
    if (contains(text, word)) return true;
  }
  return false;
}

// Returns the byte length of the first listed word found at pos, so callers can step past it; list
// order settles overlapping words.
std::optional<std::size_t> word_at(std::string_view text, std::size_t pos, Words words) {
  for (auto word : words) {
    if (text.substr(pos).starts_with(word)) return word.size();
  }
  return std::nullopt;
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && is_space_at(text, 0)) text.remove_prefix(utf8_length_at(text, 0));
  while (!text.empty()) {
    std::size_t last = text.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    if (!is_space_at(text, last)) break;
    text = text.substr(0, last);
  }
  return text;
}

std::string_view trim_clause(std::string_view text) {
  static constexpr std::string_view kEdges[]{"，", "。", "；", "：", "、", "！", "？", ",",
                                             ".",  ";",  ":",  "!",  "?",  "~",  "～"};
  // Repeats because stripping punctuation can uncover spaces and the reverse: " ，任务。 " becomes
  // "任务".
  for (bool changed = true; changed;) {
    changed = false;
    text = trim_spaces(text);
    if (auto length = word_at(text, 0, kEdges)) {
      text.remove_prefix(*length);
      changed = true;
    }
    for (auto edge : kEdges) {
      if (text.ends_with(edge)) {
        text.remove_suffix(edge.size());
        changed = true;
      }
    }
  }
  return text;
}

void erase_all(std::string& text, std::string_view word) {
  for (auto pos = text.find(word); pos != std::string::npos; pos = text.find(word, pos)) text.erase(pos, word.size());
}

// Advances pos in place past blanks, whole characters at a time.
void skip_spaces(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_space_at(text, pos)) pos += utf8_length_at(text, pos);
}

// Pieces are trimmed and empty ones dropped, so "A；；B；" gives just "A" and "B".
std::vector<std::string_view> split_clauses(std::string_view text, Words separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0, pos = 0;
  auto flush = [&](std::size_t end) {
    auto piece = trim_clause(text.substr(start, end - start));
    if (!piece.empty()) pieces.push_back(piece);
  };
  while (pos < text.size()) {
    if (auto length = word_at(text, pos, separators)) {
      flush(pos);
      pos += *length;
      start = pos;
    } else {
      // Other text advances by whole characters, so a separator is matched only at a character
      // start.
      pos += utf8_length_at(text, pos);
    }
  }
  flush(text.size());
  return pieces;
}

std::optional<NumberMatch> read_number(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  return is_digit(text[pos]) ? read_arabic(text, pos) : read_chinese(text, pos);
}

}  // namespace tarnwell::assistant
