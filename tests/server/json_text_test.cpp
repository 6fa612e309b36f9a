#include "core/json_text.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace tarnwell {
namespace {

using nlohmann::json;

std::string library_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

TEST(JsonText, StringsMatchTheJsonLibraryByteForByte) {
  const std::string cases[] = {
      "",
      "plain ascii longer than eight bytes",
      "中文 与 😀",
      "quote \" backslash \\ slash /",
      "\b\f\n\r\t",
      std::string("nul \0 inside", 12),
      "\x01\x1f\x7f",
      "bad \xff byte",
      "cut \xe4\xb8",
      "overlong \xc0\xaf and surrogate \xed\xa0\x80",
      "beyond \xf4\x90\x80\x80",
      // Escapes and multi-byte text on either side of an eight-byte boundary.
      "0123456\"89abcdef",
      "01234567\x1f",
      "abcdefgh\\ijklmnop\n",
      "abcdefg\xe4\xb8\xad and \x7f\x7f\x7f\x7f\x7f\x7f\x7f\x7f plain",
      "一二三四五六七八九十 tail after \xe4",
      // Three-byte forms beside the ones checked four bytes at a time: the edges of each lead
      // byte's range, a last character with nothing after it, bad continuations mid-run.
      "\xe0\xa0\x80\xe0\x9f\xbf 中",
      "\xed\x9f\xbf\xed\xa0\x80 中",
      "\xef\xbf\xbf\xee\x80\x80\xec\xbf\xbf\xe1\x80\x80",
      "中文中",
      "中\xe4\x28\xad文",
      "中\xe4\xb8\xc0文",
      "中\xe4\xb8",
  };
  for (const std::string& value : cases) {
    std::string out;
    append_json_string(out, value);
    EXPECT_EQ(out, library_text(value)) << value;
  }
}

TEST(JsonText, ObjectsMatchTheJsonLibraryWhenKeysComeInOrder) {
  std::string out;
  JsonObjectText object(out);
  object.text("a", "x");
  object.integer("b", -9007199254740993);
  object.null("c");
  object.optional_text("d", std::nullopt);
  object.optional_text("e", "y");
  object.integer("f", 0);
  object.integer_text("g", 9223372036854775807);
  object.end();
  json expected = {{"a", "x"}, {"b", -9007199254740993},    {"c", nullptr}, {"d", nullptr}, {"e", "y"},
                   {"f", 0},   {"g", "9223372036854775807"}};
  EXPECT_EQ(out, library_text(expected));
}

}  // namespace
}  // namespace tarnwell
