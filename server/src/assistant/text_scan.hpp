// Byte-level helpers for scanning UTF-8 Chinese text: word matches, trimming, splitting, numbers.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::assistant {

using Words = std::span<const std::string_view>;
using WordList = std::initializer_list<std::string_view>;

std::size_t utf8_length_at(std::string_view text, std::size_t pos);
std::size_t utf8_char_count(std::string_view text);
// The first `count` characters.
std::string_view utf8_prefix(std::string_view text, std::size_t count);

bool contains(std::string_view text, std::string_view word);
bool contains_any(std::string_view text, Words words);
inline bool contains_any(std::string_view text, WordList words) { return contains_any(text, Words(words)); }
// Length of the first of `words` found at `pos`, or nothing.
std::optional<std::size_t> word_at(std::string_view text, std::size_t pos, Words words);
inline std::optional<std::size_t> word_at(std::string_view text, std::size_t pos, WordList words) {
  return word_at(text, pos, Words(words));
}

// Trims ASCII white space, full-width spaces and the punctuation that separates clauses.
std::string_view trim_clause(std::string_view text);
std::string_view trim_spaces(std::string_view text);
void erase_all(std::string& text, std::string_view word);
void skip_spaces(std::string_view text, std::size_t& pos);

// Splits at any of the separators, dropping them; pieces are trimmed and empty ones dropped.
std::vector<std::string_view> split_clauses(std::string_view text, Words separators);
inline std::vector<std::string_view> split_clauses(std::string_view text, WordList separators) {
  return split_clauses(text, Words(separators));
}

struct NumberMatch {
  double value = 0;
  std::size_t end = 0;
  bool chinese = false;  // written in Chinese numerals
};

// An Arabic (with decimals) or Chinese (十二, 二十三, 两, 五万) number starting at `pos`.
std::optional<NumberMatch> read_number(std::string_view text, std::size_t pos);

}  // namespace tarnwell::assistant
