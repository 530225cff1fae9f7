// Tokens of the MDL text with their lines and columns, and the comments.
#include "mdl/mdl_lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel::mdl {
namespace {

// Owns a copy of the token's text, so the tokens a test expects can be written as plain literals.
// The defaulted == compares all five fields, and the << below it is what a failed EXPECT_EQ
// prints.
struct Seen {
  TokenKind kind;
  std::uint32_t line, column;
  std::string text;
  bool afterLineEnd;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << static_cast<int>(s.kind) << " " << s.line << ":" << s.column << " '" << s.text << "'"
            << (s.afterLineEnd ? " after a line end" : "");
}

// Every token up to the end or the error.
std::vector<Seen> Lex(Lexer& lexer) {
  // The end or the error token is pushed before the return, so the last element always tells how
  // the text finished. The lexer comes in by reference: callers go on to ask it for its comments,
  // its error or one more token.
  std::vector<Seen> out;
  for (;;) {
    const Token t = lexer.Next();
    out.push_back({t.kind, t.line, t.column, std::string(t.text), t.afterLineEnd});
    if (t.kind == TokenKind::kEnd || t.kind == TokenKind::kError) return out;
  }
}

TEST(MdlLexer, TokensWithLinesAndColumns) {
  using K = TokenKind;
  const std::string text =
      "Model \"A\\b\" {\r\n"
      "\tMinimumExtent { -1.5, 2e-007 }, // note\r\n"
      "\t0: x9\n"
      "  \"two\nlines\" }";
  const std::vector<Seen> expected = {
      {K::kKeyword, 1, 1, "Model", false},
      {K::kString, 1, 7, "A\\b", false},
      {K::kOpen, 1, 13, "", false},
      {K::kKeyword, 2, 2, "MinimumExtent", true},
      {K::kOpen, 2, 16, "", false},
      {K::kNumber, 2, 18, "-1.5", false},
      {K::kComma, 2, 22, "", false},
      {K::kNumber, 2, 24, "2e-007", false},
      {K::kClose, 2, 31, "", false},
      {K::kComma, 2, 32, "", false},
      // The line end after a comment is the comment's.
      {K::kNumber, 3, 2, "0", false},
      {K::kColon, 3, 3, "", false},
      {K::kKeyword, 3, 5, "x9", false},
      {K::kString, 4, 3, "two\nlines", true},
      {K::kClose, 5, 8, "", false},
      {K::kEnd, 5, 9, "", false},
  };
  Lexer lexer(text);
  EXPECT_EQ(Lex(lexer), expected);
  ASSERT_EQ(lexer.Comments().size(), 1u);
  EXPECT_EQ(lexer.Comments()[0].text, "// note");  // without its CR
  EXPECT_EQ(lexer.Comments()[0].line, 2u);
  EXPECT_EQ(lexer.Comments()[0].column, 34u);
  // The end and an error repeat.
  EXPECT_EQ(lexer.Next().kind, TokenKind::kEnd);
  // Offsets turn back into the same lines and columns.
  std::uint32_t line = 0, column = 0;
  // This offset lies inside a string token, so the line ends within strings have to be counted
  // too.
  lexer.Lines().Position(static_cast<std::uint32_t>(text.find("lines")), line, column);
  EXPECT_EQ(line, 5u);
  EXPECT_EQ(column, 1u);
  lexer.Lines().Position(static_cast<std::uint32_t>(text.find("2e")), line, column);
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(column, 24u);
}

TEST(MdlLexer, StopsAtTheFirstBadByte) {
  Lexer lexer("A\n  B \x80");
  const std::vector<Seen> seen = Lex(lexer);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].kind, TokenKind::kError);
  EXPECT_EQ(lexer.Error(), "line 2, column 5: unexpected byte 0x80 outside a string");
  EXPECT_EQ(lexer.Next().kind, TokenKind::kError);
  // A string the text ends in reads nothing past it, however long.
  const std::string open = "\"" + std::string(100'000, 'a');
  Lexer unclosed(open);
  EXPECT_EQ(Lex(unclosed).back().kind, TokenKind::kError);
  // The error names the opening quote at column 1, not the end of the text where the quote was
  // missed.
  EXPECT_EQ(unclosed.Error(),
            "line 1, column 1: expected '\"' to close this string before the end of the text");
}

TEST(MdlLexer, OwnComments) {
  // The prefix must match exactly, with its capitals, its space after the slashes and its colon. A
  // bare prefix succeeds with an empty payload, so the return value and not the payload tells the
  // two kinds of comment apart.
  std::string_view payload = "x";
  Comment c;
  c.text = "// quarvel: geoset 0 uv 1";
  EXPECT_TRUE(OwnCommentText(c, payload));
  EXPECT_EQ(payload, "geoset 0 uv 1");
  c.text = "// quarvel:";
  EXPECT_TRUE(OwnCommentText(c, payload));
  EXPECT_EQ(payload, "");
  for (const char* other : {"// quarvel", "//quarvel: x", "// Quarvel: x", "// saved"}) {
    c.text = other;
    EXPECT_FALSE(OwnCommentText(c, payload)) << other;
    EXPECT_EQ(payload, "");
  }
}

}  // namespace
}  // namespace quarvel::mdl
