// The streaming multipart/form-data parser: parts and bytes whatever the piece sizes, boundary
// look-alikes inside file data, malformed bodies.
#include "core/multipart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwell {
namespace {

// One part as collected: its headers and all its data joined.
struct Seen {
  std::string name;
  std::string file_name;  // "-" for a text field
  std::string media_type;
  std::string data;
};

// fed turns false once feed refuses a piece; complete is what the parser reports after the last
// piece.
struct Parse {
  bool fed = true;
  bool complete = false;
  std::vector<Seen> parts;
};

// Feeds `body` in pieces of `piece` bytes and collects the parts, checking offsets as it goes.
Parse parse(const std::string& body, std::size_t piece, std::string_view boundary = "XyZ") {
  Parse out;
  // The sink gets each run of part data with its offset inside the part. Offset 0 starts a new
  // entry, so an empty part must still produce a call at offset 0, as the "empty" field expects.
  MultipartParser parser(boundary, [&](const PartHead& part, std::string_view data, std::uint64_t offset) {
    if (offset == 0) out.parts.push_back({part.name, part.file_name.value_or("-"), part.media_type, {}});
    // Each offset must equal the bytes already collected, which catches lost or repeated data.
    EXPECT_EQ(offset, out.parts.back().data.size());
    out.parts.back().data.append(data);
    return true;
  });
  // Feeding stops at the first refused piece.
  for (std::size_t at = 0; at < body.size() && out.fed; at += piece) {
    out.fed = parser.feed(std::string_view(body).substr(at, piece));
  }
  out.complete = parser.complete();
  return out;
}

std::string field(std::string_view name, std::string_view value) {
  return "--XyZ\r\nContent-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n" + std::string(value) +
         "\r\n";
}

std::string file(std::string_view disposition, std::string_view data) {
  return "--XyZ\r\nContent-Disposition: form-data; " + std::string(disposition) +
         "\r\nContent-Type: application/pdf\r\n\r\n" + std::string(data) + "\r\n";
}

constexpr std::string_view kEnd = "--XyZ--\r\n";

TEST(MultipartParserTest, PartsAndBytesDoNotDependOnHowTheBodyArrives) {
  // File data full of near-delimiters: only the exact CRLF "--XyZ" ends a part.
  std::string tricky = "a\r\n--XyY\r\n--Xy\r\n-\r\n--XyX-XyZ--XyZ\r\n\r\n--xyz\r\r\n--X";
  // The preamble before the first delimiter and the epilogue after the closing one must be
  // ignored.
  std::string body = "preamble\r\n" + field("title", "周报") + field("empty", "") +
                     file(R"(name="file"; filename="../报告 \"终\".pdf")", tricky) + std::string(kEnd) + "epilogue";
  const std::vector<Seen> expected = {
      {"title", "-", "", "周报"}, {"empty", "-", "", ""}, {"file", "../报告 \"终\".pdf", "application/pdf", tricky}};
  // Every piece size from 1 byte to the whole body, so each delimiter and header gets split at
  // every position.
  for (std::size_t piece = 1; piece <= body.size(); ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    Parse result = parse(body, piece);
    ASSERT_TRUE(result.fed);
    EXPECT_TRUE(result.complete);
    ASSERT_EQ(result.parts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(result.parts[i].name, expected[i].name);
      EXPECT_EQ(result.parts[i].file_name, expected[i].file_name);
      EXPECT_EQ(result.parts[i].media_type, expected[i].media_type);
      EXPECT_EQ(result.parts[i].data, expected[i].data);
    }
  }
}

TEST(MultipartParserTest, LargeFileDataPassesThroughInLargePieces) {
  std::string data(3 * 1024 * 1024 + 7, '\0');
  // A pattern that changes with each position, covering every byte value including CR, LF and '-',
  // so a misplaced or dropped byte changes the result.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + (i >> 9)) & 0xFF);
  std::string body = file(R"(name="file"; filename="big.bin")", data) + std::string(kEnd);
  // 65537 is not a power of two, so piece edges fall at shifting positions inside the data.
  for (std::size_t piece : {std::size_t{256 * 1024}, std::size_t{65537}}) {
    Parse result = parse(body, piece);
    ASSERT_TRUE(result.complete);
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_TRUE(result.parts[0].data == data) << "pieces of " << piece;
  }
}

TEST(MultipartParserTest, MalformedBodiesAreRefusedOrLeftIncomplete) {
  struct Case {
    std::string label;
    std::string body;
    bool fed;
  };
  // fed true means the bytes are accepted but the parse never completes; fed false means the
  // parser refuses the body.
  const std::vector<Case> cases = {
      {"no closing delimiter", field("title", "x"), true},
      {"cut inside a part", "--XyZ\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\nabc", true},
      {"no delimiter at all", "just text", true},
      {"a part without a name", "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n" + std::string(kEnd), false},
      {"a header line without a colon", "--XyZ\r\nnonsense\r\n\r\nx\r\n" + std::string(kEnd), false},
      {"junk after a delimiter", "--XyZ!!\r\n", false},
      {"headers without end", "--XyZ\r\nX-Pad: " + std::string(20 * 1024, 'p'), false},
  };
  for (const Case& c : cases) {
    // Pieces of 1 byte, 7 bytes and the whole body.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, c.body.size()}) {
      SCOPED_TRACE(c.label + ", pieces of " + std::to_string(piece));
      Parse result = parse(c.body, piece);
      EXPECT_EQ(result.fed, c.fed);
      EXPECT_FALSE(result.complete);
    }
  }
}

TEST(MultipartParserTest, TheSinkStopsTheParse) {
  // A sink that returns false makes feed fail and leaves the parse incomplete.
  MultipartParser parser("XyZ", [](const PartHead&, std::string_view, std::uint64_t) { return false; });
  EXPECT_FALSE(parser.feed(field("title", "x") + std::string(kEnd)));
  EXPECT_FALSE(parser.complete());
}

TEST(MultipartParserTest, BoundaryComesFromTheContentType) {
  struct Case {
    std::string content_type;
    std::optional<std::string> boundary;
  };
  // Type and parameter names match without regard to case, and a quoted value may hold spaces and
  // semicolons. A missing, empty or 71-character boundary gives nullopt, as do multipart types
  // other than form-data.
  const std::vector<Case> cases = {
      {"multipart/form-data; boundary=----WebKitFormBoundary7MA4", "----WebKitFormBoundary7MA4"},
      {"Multipart/Form-Data;charset=utf-8; BOUNDARY=\"a b;c\"", "a b;c"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=" + std::string(71, 'b'), std::nullopt},
      {"multipart/mixed; boundary=abc", std::nullopt},
      {"application/json", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(MultipartParser::boundary_of(c.content_type), c.boundary) << c.content_type;
}

}  // namespace
}  // namespace tarnwell
