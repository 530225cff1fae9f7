// The MDL text's tree: what other writers' tolerances read as, the errors
// with their line and column, the limits, and the shared MDL files.
#include "mdl/mdl_syntax.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace quarvel::mdl {
namespace {

// The tree as one line: (static? Keyword values {items}), [frame: value
// tangents], {vector}, "string"; numbers and words as spelled.
std::string Dump(Items items);

// DumpItem and Dump call each other, one level of nesting per call, which is why Dump is declared
// ahead. The depth of a tree that Parse accepted is bounded by kMaxDepth, so the recursion is too.
std::string DumpItem(Item item) {
  switch (item.Kind()) {
    case NodeKind::kNumber:
    case NodeKind::kWord:
      return std::string(item.Text());
    case NodeKind::kString:
      return "\"" + std::string(item.Text()) + "\"";
    case NodeKind::kVector:
      return "{" + Dump(item.Values()) + "}";
    case NodeKind::kStatement: {
      std::string s = "(";
      // Text() of a static statement is still its keyword, so "static Alpha 0.5" needs the flag to
      // come out as "(static Alpha 0.5)".
      if (item.IsStatic()) s += "static ";
      s += item.Text();
      const std::string values = Dump(item.Values());
      // Testing the dumped text drops the blank only when there are no values at all. An empty
      // string value still dumps as two quotes, so Path "" becomes (Path "").
      if (!values.empty()) s += " " + values;
      // HasBody is asked instead of testing the dump for emptiness, so a block with nothing in it
      // shows as "{}" and differs from a bare keyword such as TwoSided.
      if (item.HasBody()) s += " {" + Dump(item.Body()) + "}";
      return s + ")";
    }
    // Frame and value come first, then the tangents in a fixed order whatever their order in the
    // text. Each tangent is itself a statement, hence "[0: 1 (InTan 1) (OutTan 1)]".
    case NodeKind::kKey: {
      std::string s = "[" + DumpItem(item.Frame()) + ": " + DumpItem(item.Value());
      for (const char* t : {"InTan", "OutTan"}) {
        // Tangent gives an Item that tests false when the key has none, so a Linear key dumps as
        // plain "[500: 0]".
        if (Item tan = item.Tangent(t)) s += " " + DumpItem(tan);
      }
      return s + "]";
    }
    // A body is printed through the statement that owns it. If one did turn up as an item, the "?"
    // below would match no expected dump.
    case NodeKind::kBody:
      break;
  }
  return "?";
}

// Joins the dumps with single blanks and gives an empty string for no items, which the statement
// case of DumpItem relies on.
std::string Dump(Items items) {
  std::string s;
  for (Item item : items) {
    if (!s.empty()) s += " ";
    s += DumpItem(item);
  }
  return s;
}

// A failed parse comes back as text with an "error: " prefix, so a comparison against an expected
// dump fails with the parser's message in view. The dump copies everything into its own string
// before the tree goes away.
std::string DumpText(std::string_view text) {
  Tree tree;
  std::string error;
  if (!Parse(text, tree, error)) return "error: " + error;
  return Dump(tree.Top());
}

// The counterpart of DumpText for texts that must fail. Success returns "parsed: " and the dump, a
// prefix that NestingIsBounded also tests for.
std::string ParseError(std::string_view text) {
  Tree tree;
  std::string error;
  if (Parse(text, tree, error)) return "parsed: " + Dump(tree.Top());
  // A failed parse must not leave a partial tree behind, even when whole blocks were read before
  // the error.
  EXPECT_TRUE(tree.Top().empty());
  return error;
}

// One row of a table test. The text and the expected result are std::string, not char pointers, so
// that they can hold zero bytes; the name is printed when the row fails.
struct Case {
  const char* name;
  std::string text;
  std::string expected;
};

// The rows with zero bytes need the s suffix: without it the literal would be taken as a C string
// and end at the first \0.
TEST(MdlSyntax, ReadsWhatWritersWrite) {
  using namespace std::string_literals;
  // The rows fix how items are told apart when commas are missing. In "GlobalSeqId 0 10: 1" the
  // colon makes 10 the frame of a key, not a second value, giving "(GlobalSeqId 0) [10: 1]".
  // Numbers keep their spelling, so ".5" and "5." are not normalised, and keywords the format
  // doesn't know get the same treatment as known ones.
  const Case cases[] = {
      {"statements, counts, names",
       "Version {\n\tFormatVersion 800,\n}\nSequences 1 {\n"
       "\tAnim \"Stand 1\" {\n\t\tInterval { 0, 83333 },\n\t\tNonLooping,\n\t}\n}\n",
       "(Version {(FormatVersion 800)}) (Sequences 1 {(Anim \"Stand 1\" {(Interval {0 83333}) "
       "(NonLooping)})})"},
      {"CR LF line ends", "Model \"A\" {\r\n\tBlendTime 150,\r\n\tFilterMode None,\r\n}\r\n",
       "(Model \"A\" {(BlendTime 150) (FilterMode None)})"},
      {"comments between any tokens",
       "// top\nModel // a\n\"A\" // b\n{ // c\n BlendTime // d\n 150 // e\n , // f\n "
       "FilterMode // g\n None // h\n , } // i\n// end",
       "(Model \"A\" {(BlendTime 150) (FilterMode None)})"},
      {"comment at the end without a line end", "Version { FormatVersion 800 }//x",
       "(Version {(FormatVersion 800)})"},
      {"commas left out",
       "Model \"A\" {\n\tBlendTime 150\n\tMinimumExtent { -16 -16 0 }\n\tFilterMode None\n"
       "\tTwoSided\n\tstatic TextureID 0\n\tUnshaded\n}\n",
       "(Model \"A\" {(BlendTime 150) (MinimumExtent {-16 -16 0}) (FilterMode None) (TwoSided) "
       "(static TextureID 0) (Unshaded)})"},
      {"static values and blocks",
       "GeosetAnim {\n\tstatic Alpha 0.5,\n\tstatic Color { 1, 0.5, 0 },\n\tGeosetId 0,\n}\n",
       "(GeosetAnim {(static Alpha 0.5) (static Color {1 0.5 0}) (GeosetId 0)})"},
      {"a track with tangents",
       "Alpha 2 {\n\tHermite,\n\tGlobalSeqId 0,\n\t0: 1,\n\t\tInTan 1,\n\t\tOutTan 1,\n\t500: "
       "{ 0, 0, 1 },\n\t\tInTan { 0, 0, 0 },\n\t\tOutTan { 1, 1, 1 },\n}\n",
       "(Alpha 2 {(Hermite) (GlobalSeqId 0) [0: 1 (InTan 1) (OutTan 1)] [500: {0 0 1} (InTan "
       "{0 0 0}) (OutTan {1 1 1})]})"},
      {"a track without commas",
       "Alpha 2 {\n\tLinear\n\tGlobalSeqId 0\n\t0: 1\n\t\tInTan 1\n\t\tOutTan 1\n\t500: 0\n}\n",
       "(Alpha 2 {(Linear) (GlobalSeqId 0) [0: 1 (InTan 1) (OutTan 1)] [500: 0]})"},
      {"geoset lists",
       "Geoset {\n\tVertices 2 {\n\t\t{ 0, 0, 0 },\n\t\t{ 10, 0, 0 },\n\t}\n"
       "\tVertexGroup {\n\t\t0,\n\t\t0,\n\t}\n\tFaces 1 3 {\n\t\tTriangles {\n"
       "\t\t\t{ 0, 1, 2 },\n\t\t}\n\t}\n\tGroups 1 1 {\n\t\tMatrices { 0 },\n\t}\n"
       "\tSkinWeights 1 {\n\t\t0, 0, 0, 0, 255, 0, 0, 0,\n\t}\n}\n",
       "(Geoset {(Vertices 2 {{0 0 0} {10 0 0}}) (VertexGroup {0 0}) (Faces 1 3 {(Triangles "
       "{{0 1 2}})}) (Groups 1 1 {(Matrices {0})}) (SkinWeights 1 {0 0 0 0 255 0 0 0})})"},
      {"nested blocks and a comma after a brace",
       "ParticleEmitter2 \"E\" {\n\tSegmentColor {\n\t\tColor { 1, 1, 1 },\n\t\tColor { 0, 0, "
       "0 },\n\t},\n\tDontInherit { Translation },\n\tGeosetId Multiple,\n}\n",
       "(ParticleEmitter2 \"E\" {(SegmentColor {(Color {1 1 1}) (Color {0 0 0})}) (DontInherit "
       "{(Translation)}) (GeosetId Multiple)})"},
      {"an unknown block, read like any other",
       "Gizmo 2 \"g\" {\n\tWhatever 1 2 \"x\",\n\tInner { Deep { 1 } }\n}\nVersion { "
       "FormatVersion 800, }\n",
       "(Gizmo 2 \"g\" {(Whatever 1 2 \"x\") (Inner {(Deep {1})})}) (Version {(FormatVersion "
       "800)})"},
      {"number forms",
       "A { 0.25 1 -305.24634 2.2972281e-007 3.402820018375656e+38 .5 -.5 5. 1E3 +2 }",
       "(A {0.25 1 -305.24634 2.2972281e-007 3.402820018375656e+38 .5 -.5 5. 1E3 +2})"},
      {"strings hold anything but a quote",
       "Bitmap {\n\tImage \"Textures\\Foo.blp\",\n\tPath \"\",\n\tName \"a\xC3\xA9 \x01"s +
           "\0b\nc\",\n}\n"s,
       "(Bitmap {(Image \"Textures\\Foo.blp\") (Path \"\") (Name \"a\xC3\xA9 \x01"s +
           "\0b\nc\")})"s},
      {"a key after a statement without its comma", "Alpha 1 {\n\tGlobalSeqId 0 10: 1\n}",
       "(Alpha 1 {(GlobalSeqId 0) [10: 1]})"},
      {"words as key values", "Alpha 1 { 0: NaN }", "(Alpha 1 {[0: NaN]})"},
      {"an empty text", "", ""},
      {"blanks and comments only", " \t\r\n// nothing\n", ""},
  };
  // EXPECT, not ASSERT, so one failing row doesn't hide the rows after it.
  for (const Case& c : cases) EXPECT_EQ(DumpText(c.text), c.expected) << c.name;
}

// A model as the writers lay it out, with every kind of item.
const char kModel[] =
    "// written by hand\n"
    "Version {\n"
    "\tFormatVersion 800,\n"
    "}\n"
    "Model \"Crate\" {\n"
    "\tNumGeosets 1,\n"
    "\tBlendTime 150,\n"
    "\tMinimumExtent { -16, -16, 0 },\n"
    "\tBoundsRadius 27.7128,\n"
    "}\n"
    "Materials 1 {\n"
    "\tMaterial {\n"
    "\t\tConstantColor,\n"
    "\t\tLayer {\n"
    "\t\t\tFilterMode Blend,\n"
    "\t\t\tstatic TextureID 0,\n"
    "\t\t\tTwoSided,\n"
    "\t\t\tAlpha 2 {\n"
    "\t\t\t\tHermite,\n"
    "\t\t\t\tGlobalSeqId 0,\n"
    "\t\t\t\t0: 1,\n"
    "\t\t\t\t\tInTan 1,\n"
    "\t\t\t\t\tOutTan 1,\n"
    "\t\t\t\t500: 0,\n"
    "\t\t\t\t\tInTan 0,\n"
    "\t\t\t\t\tOutTan 0,\n"
    "\t\t\t}\n"
    "\t\t}\n"
    "\t}\n"
    "}\n"
    "Geoset {\n"
    "\tVertices 3 {\n"
    "\t\t{ 0, 0, 0 },\n"
    "\t\t{ 10, 0, 0 },\n"
    "\t\t{ 0, 10, 0 },\n"
    "\t}\n"
    "\tVertexGroup {\n"
    "\t\t0,\n"
    "\t\t0,\n"
    "\t\t0,\n"
    "\t}\n"
    "\tFaces 1 3 {\n"
    "\t\tTriangles {\n"
    "\t\t\t{ 0, 1, 2 },\n"
    "\t\t}\n"
    "\t}\n"
    "\tGroups 1 1 {\n"
    "\t\tMatrices { 0 },\n"
    "\t}\n"
    "\tMaterialID 0,\n"
    "}\n"
    "Bone \"Arm\" {\n"
    "\tObjectId 1,\n"
    "\tParent 0,\n"
    "\tBillboarded,\n"
    "\tDontInherit { Rotation },\n"
    "\tRotation 2 {\n"
    "\t\tLinear,\n"
    "\t\t0: { 0, 0, 0, 1 },\n"
    "\t\t1000: { 0, 0, 0.707107, 0.707107 },\n"
    "\t}\n"
    "\tGeosetId 0,\n"
    "\tGeosetAnimId None,\n"
    "}\n"
    "ParticleEmitter2 \"Fire\" {\n"
    "\tstatic Speed 2.2972281e-007,\n"
    "\tSegmentColor {\n"
    "\t\tColor { 0, 0.682353, 1 },\n"
    "\t\tColor { 1, 1, 1 },\n"
    "\t},\n"
    "\tAlpha { 255, 128, 0 },\n"
    "\tHead,\n"
    "}\n"
    "Widget 2 \"unknown\" {\n"
    "\tThing \"x\" 3,\n"
    "}\n"
    "PivotPoints 1 {\n"
    "\t{ 0, 0, 12.5 },\n"
    "}\n";

// The token spellings of a text, strings with their quotes.
std::vector<std::string> Spellings(std::string_view text) {
  // Runs the lexer alone and cuts each token out of the source by offset and length, so the pieces
  // can be put together again with other spacing.
  Lexer lexer(text);
  std::vector<std::string> out;
  for (Token t = lexer.Next(); t.kind != TokenKind::kEnd; t = lexer.Next()) {
    EXPECT_NE(t.kind, TokenKind::kError) << lexer.Error();
    // ASSERT can't be used in a function that returns a value, so the failure is recorded above
    // and the loop is left by hand.
    if (t.kind == TokenKind::kError) break;
    // A string's text leaves out its quotes while its offset is at the opening one, so "Crate" is
    // 5 + 2 = 7 bytes. Strings must be tested first: an empty string also has empty text and would
    // otherwise be taken for punctuation, which is 1 byte long.
    std::size_t size = t.kind == TokenKind::kString ? t.text.size() + 2
                       : t.text.empty()             ? 1
                                                    : t.text.size();
    out.emplace_back(text.substr(t.offset, size));
  }
  return out;
}

std::string Replace(std::string s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text. Turning "\n" into "\r\n" would otherwise find the
  // new "\n" again and never end. The text searched for must not be empty, for the same reason.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// The same model spelled as other writers and hand edits spell it reads to
// the same tree.
TEST(MdlSyntax, SameTreeHoweverSpelled) {
  const std::string reference = DumpText(kModel);
  // Searching backwards from position 0 tests for a prefix. Without this stop, variants that fail
  // with the same message as the reference would count as equal.
  ASSERT_EQ(reference.rfind("error", 0), std::string::npos) << reference;
  const std::vector<std::string> tokens = Spellings(kModel);
  // Puts the separator after each token, the last one included. A separator that is a comment must
  // therefore bring its own line end, or it would swallow the token that follows.
  auto joined = [&](std::string_view between, bool commas) {
    std::string s;
    for (const std::string& t : tokens) {
      if (!commas && t == ",") continue;
      s += t;
      s += between;
    }
    return s;
  };
  // Only where two words or numbers meet does a blank separate them.
  std::string tight;
  // Builds the tightest spelling that still splits into the same tokens: BlendTime and 150 keep a
  // blank, while Model and "Crate" become Model"Crate".
  for (const std::string& t : tokens) {
    // std::isalnum is undefined for negative values, which a plain char can have, hence the cast.
    auto wordy = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; };
    // The minus counts on the right side only, because a sign directly after a number or word
    // would run into it. back() and front() are valid here: tight is tested first, and each
    // spelling is at least one byte long.
    if (!tight.empty() && wordy(tight.back()) && (wordy(t.front()) || t.front() == '-'))
      tight += ' ';
    tight += t;
  }
  // The replacements work on raw text, strings included, so the strings in kModel must stay free
  // of commas, tabs and line ends. No variant drops both commas and line ends, since one of the
  // two still has to part a statement from the next.
  const std::pair<const char*, std::string> variants[] = {
      {"CR LF", Replace(kModel, "\n", "\r\n")},
      {"four spaces a level", Replace(kModel, "\t", "    ")},
      {"a comment after every token", joined(" // note\n", true)},
      {"a comment after every token, CR LF", joined(" //\r\n", true)},
      {"no commas", Replace(kModel, ",", "")},
      {"no commas, CR LF", Replace(Replace(kModel, ",", ""), "\n", "\r\n")},
      {"no line ends", joined(" ", true)},
      {"no blanks where none are needed", tight},
  };
  for (const auto& [name, text] : variants) EXPECT_EQ(DumpText(text), reference) << name;
}

// What the record readers ask of the tree.
TEST(MdlSyntax, QueriesOfTheRecordReaders) {
  Tree tree;
  std::string error;
  ASSERT_TRUE(Parse(kModel, tree, error)) << error;
  // operator[] starts a missing count at 0, so the comparison catches a block that is missing,
  // extra or repeated.
  std::map<std::string, int> tops;
  for (Item top : tree.Top()) ++tops[std::string(top.Text())];
  EXPECT_EQ(tops, (std::map<std::string, int>{{"Version", 1},
                                              {"Model", 1},
                                              {"Materials", 1},
                                              {"Geoset", 1},
                                              {"Bone", 1},
                                              {"ParticleEmitter2", 1},
                                              {"Widget", 1},
                                              {"PivotPoints", 1}}));

  Item model;
  for (Item top : tree.Top())
    if (top.Text() == "Model") model = top;
  EXPECT_EQ(model.Values().First().Text(), "Crate");
  EXPECT_TRUE(model.Values().First().IsString());
  float extent[3] = {};
  // Operands reaches the numbers whether they stand in braces, as here, or directly after the
  // keyword, as in "BlendTime 150" below.
  ASSERT_TRUE(model.Find("MinimumExtent").Operands().Reals(extent, 3));
  EXPECT_EQ(extent[0], -16.0f);
  // Three values don't fit a request for two: Reals refuses instead of reading the first ones.
  EXPECT_FALSE(model.Find("MinimumExtent").Operands().Reals(extent, 2));
  // A keyword that isn't there gives an Item that tests false, so callers can tell an absent field
  // from a present one.
  EXPECT_FALSE(model.Find("MaximumExtent"));
  std::int32_t blend = 0;
  EXPECT_EQ(model.Find("BlendTime").Operands().First().Int32(blend), NumberRead::kOk);
  EXPECT_EQ(blend, 150);
  // 27.7128 is reported as not an integer, not cut down to 27.
  EXPECT_EQ(model.Find("BoundsRadius").Operands().First().Int32(blend), NumberRead::kNotInteger);
  // Where the statement stands, for the reader's own messages.
  EXPECT_EQ(model.Find("BlendTime").Message("expected a frame"),
            "line 7, column 2: expected a frame");
  EXPECT_EQ(model.Values().First().Column(), 7);  // the opening quote

  Item layer;
  for (Item top : tree.Top())
    if (top.Text() == "Materials") layer = top.Find("Material").Find("Layer");
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer.Find("FilterMode").Values().First().Text(), "Blend");
  EXPECT_TRUE(layer.Find("FilterMode").Values().First().IsWord());
  // The lookup goes by the keyword behind "static", and the flag is asked separately.
  EXPECT_TRUE(layer.Find("TextureID").IsStatic());
  EXPECT_FALSE(layer.Find("TwoSided").HasBody());
  Item alpha = layer.Find("Alpha");
  std::vector<Item> keys;
  // A track's body holds its settings, here Hermite and GlobalSeqId, next to its keys, so a reader
  // has to pick out the keys.
  for (Item i : alpha.Body())
    if (i.IsKey()) keys.push_back(i);
  ASSERT_EQ(keys.size(), 2u);
  std::int32_t frame = 0;
  // The expected tangents are 0, so starting from -1 shows that Real really wrote its result.
  float in = -1, out = -1;
  EXPECT_EQ(keys[1].Frame().Int32(frame), NumberRead::kOk);
  EXPECT_EQ(frame, 500);
  EXPECT_EQ(keys[1].Tangent("InTan").Operands().First().Real(in), NumberRead::kOk);
  EXPECT_EQ(keys[1].Tangent("OutTan").Operands().First().Real(out), NumberRead::kOk);
  EXPECT_EQ(in, 0.0f);
  EXPECT_EQ(out, 0.0f);
  EXPECT_EQ(keys[0].Line(), 21u);

  Item geoset;
  for (Item top : tree.Top())
    if (top.Text() == "Geoset") geoset = top;
  Item vertices = geoset.Find("Vertices");
  std::uint32_t count = 0;
  EXPECT_EQ(vertices.Values().First().Uint32(count), NumberRead::kOk);
  EXPECT_EQ(count, 3u);
  // The declared count and the entries found are separate facts of the tree; comparing them is
  // left to the reader of the record.
  EXPECT_EQ(vertices.Body().Count(), 3u);
  float v[3];
  std::size_t n = 0;
  for (Item e : vertices.Body()) {
    ASSERT_TRUE(e.IsVector());
    ASSERT_TRUE(e.Operands().Reals(v, 3));
    ++n;
  }
  // v still holds the last vertex, { 0, 10, 0 }, so this also checks that the entries come in text
  // order.
  EXPECT_EQ(v[1], 10.0f);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(geoset.Find("Faces").Values().Count(), 2u);
  // The body of Triangles has one list as its first item, and the three indices are the values of
  // that list.
  EXPECT_EQ(geoset.Find("Faces").Find("Triangles").Body().First().Values().Count(), 3u);

  Item bone;
  for (Item top : tree.Top())
    if (top.Text() == "Bone") bone = top;
  Item rotation = bone.Find("Rotation");
  float q[4];
  Item key;
  // With no break, the loop leaves the last key, the one at frame 1000. Operands of a key are the
  // numbers of its value, without the frame.
  for (Item i : rotation.Body())
    if (i.IsKey()) key = i;
  ASSERT_TRUE(key.Operands().Reals(q, 4));
  // The comparison is exact, so the reader must round the decimal text to the same float as the
  // compiler does.
  EXPECT_EQ(q[3], 0.707107f);
  // A lone word in a body is read as a statement without values, so the name is its Text().
  EXPECT_EQ(bone.Find("DontInherit").Body().First().Text(), "Rotation");
}

// In this regex grammar a dot doesn't match a line end, and regex_match needs the whole message. A
// message that quoted a raw line end from the text would therefore fail.
std::regex PositionPattern() { return std::regex("^line [0-9]+, column [0-9]+: .+"); }

TEST(MdlSyntax, FirstErrorWithLineAndColumn) {
  using namespace std::string_literals;
  // Columns count bytes from 1. An unclosed string is reported at its opening quote, an unclosed
  // block where the text ends, naming the innermost open one: Material, not Materials, once Layer
  // is closed. Line ends inside strings count, and CR LF is one line end. The zero byte row splits
  // its literal because "\000" would be a single octal escape.
  const Case cases[] = {
      {"a string the text ends in", "Model \"Crate {\n}\n",
       "line 1, column 7: expected '\"' to close this string before the end of the text"},
      {"a block the text ends in", "Version {\n\tFormatVersion 800,\n",
       "line 3, column 1: expected \"}\" to close Version"},
      {"a nested block the text ends in",
       "Materials 1 {\n\tMaterial {\n\t\tLayer {\n\t\t\tFilterMode None,\n\t\t}\n",
       "line 6, column 1: expected \"}\" to close Material"},
      {"a list the text ends in", "PivotPoints 1 {\n\t{ 0, 0,",
       "line 2, column 9: expected \"}\" to close the list"},
      {"a stray closing brace", "Version {\n\tFormatVersion 800,\n}\n}\n",
       "line 4, column 1: unexpected \"}\": no block is open"},
      {"a colon where a field was expected", "Model \"A\" {\n\tBlendTime 150,\n\t: 3\n}",
       "line 3, column 2: expected a field or \"}\" to close Model, found \":\""},
      {"a comma where a key's value was expected", "Alpha 1 {\n\tLinear,\n\t0: ,\n}",
       "line 3, column 5: expected a value after \"0:\", found \",\""},
      {"a string as a key's value", "Alpha 1 {\n\t0: \"a\",\n}",
       "line 2, column 5: expected a value after \"0:\", found a string"},
      {"the end where a key's value was expected", "Alpha 1 {\n\t0:",
       "line 2, column 4: expected a value after \"0:\", found the end of the text"},
      {"a colon after a keyword", "Model {\n\tBlendTime : 3,\n}",
       "line 2, column 12: expected a value, \",\" or \"{\" after BlendTime, found \":\""},
      {"static without a keyword", "Layer {\n\tstatic 0.5,\n}",
       "line 2, column 9: expected a keyword after \"static\", found the number 0.5"},
      {"a colon in a list", "PivotPoints 1 {\n\t{ 0: 1 },\n}",
       "line 2, column 5: expected a value or \"}\" to close the list, found \":\""},
      {"a number at the top", "Version {\n}\n800\n",
       "line 3, column 1: expected the keyword of a block, found the number 800"},
      {"a zero byte", "Version {\n\tFormatVersion 8\0"s + "00,\n}\n",
       "line 2, column 17: unexpected zero byte"},
      {"a high byte outside a string", "Model \"\xC3\xA9\" {\n\tBlend\xC3\xA9 1,\n}\n",
       "line 2, column 7: unexpected byte 0xC3 outside a string"},
      {"a control byte", "Version {\x07}", "line 1, column 10: unexpected control byte 0x07"},
      {"an odd character", "Version { @ }", "line 1, column 11: unexpected character '@'"},
      {"a single slash", "Version { / }",
       "line 1, column 11: unexpected character '/' (a comment starts with \"//\")"},
      {"a number run into a word", "Version {\r\n\tFormatVersion 800abc,\r\n}",
       "line 2, column 16: malformed number \"800abc\""},
      {"two points", "A { 1.2.3 }", "line 1, column 5: malformed number \"1.2.3\""},
      {"an exponent without digits", "A { 1e+ }", "line 1, column 5: malformed number \"1e+\""},
      {"a sign alone", "A { - }", "line 1, column 5: malformed number \"-\""},
      {"a point alone", "A { . }", "line 1, column 5: malformed number \".\""},
      {"the error after a string with a line end", "A {\n\tName \"x\ny\" @\n}",
       "line 3, column 4: unexpected character '@'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.expected) << c.name;
}

TEST(MdlSyntax, NestingIsBounded) {
  // kMaxDepth levels read; one more is an error at its brace.
  auto blocks = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "A {\n";
    for (int i = 0; i < levels; ++i) s += "}\n";
    return s;
  };
  EXPECT_EQ(ParseError(blocks(kMaxDepth)).rfind("parsed: ", 0), 0u);
  EXPECT_EQ(ParseError(blocks(kMaxDepth + 1)),
            "line 65, column 3: expected \"}\": blocks and lists nest at most 64 deep");
  // Lists nest inside blocks; a text far deeper stops at the same depth, on
  // no deeper a stack.
  std::string lists = "PivotPoints 1 " + std::string(1'000'000, '{');
  EXPECT_EQ(ParseError(lists),
            "line 1, column 79: expected \"}\": blocks and lists nest at most 64 deep");
  std::string deep;
  // Each level takes two bytes, so brace n is at column 2n and number 65 at column 130.
  for (int i = 0; i < 200'000; ++i) deep += "A{";
  EXPECT_EQ(ParseError(deep),
            "line 1, column 130: expected \"}\": blocks and lists nest at most 64 deep");
}

TEST(MdlSyntax, ACountInTheTextAllocatesNothing) {
  std::string text =
      "Geoset {\n\tVertices 1000000000 {\n\t\t{ 1, 2, 3 },\n\t}\n\tFaces "
      "4294967295 4294967295 {\n\t}\n}\n";
  Tree tree;
  std::string error;
  ASSERT_TRUE(Parse(text, tree, error)) << error;
  // One node per token: never more nodes than bytes.
  EXPECT_LE(tree.Nodes().capacity(), text.size());
  Item vertices = tree.Top().First().Find("Vertices");
  // The text declares 1000000000 vertices, but the body counts the one entry that is really there.
  EXPECT_EQ(vertices.Body().Count(), 1u);
  std::int32_t big = 0;
  // 4294967295 is above the largest 32-bit signed value, 2147483647, so it must be refused and not
  // wrap to -1.
  EXPECT_EQ(tree.Top().First().Find("Faces").Values().First().Int32(big), NumberRead::kOutOfRange);
}

// A comment starting with "// quarvel:" is an own line. Its payload loses one blank after the
// colon and the CR of a CR LF end, so two blanks leave " two blanks" and a bare marker leaves an
// empty payload.
TEST(MdlSyntax, OwnLinesBetweenTopLevelBlocks) {
  const char text[] =
      "// quarvel: before everything\n"  // line 1
      "Version {\n"
      "\tFormatVersion 800,\n"
      "}\n"
      "// quarvel: of the version\n"  // line 5
      "// another tool's note\n"
      "Model \"A\" {\n"
      "\t// quarvel: inside\n"  // line 8
      "}  // quarvel:\n"        // line 9: after the model, on its line
      "Bone \"B\" { }\n"
      "// quarvel:  two blanks\r\n";  // line 11
  Tree tree;
  std::string error;
  ASSERT_TRUE(Parse(text, tree, error)) << error;
  // The other tool's note counts as a comment but not as an own line, hence 6 here and 5 below.
  EXPECT_EQ(tree.Comments().size(), 6u);
  const std::vector<OwnLine>& own = tree.OwnLines();
  ASSERT_EQ(own.size(), 5u);
  struct Expected {
    std::uint32_t line, column;
    const char* payload;
    // Index of the last top-level block closed before the comment, -1 if there is none. Inside
    // Model it is still 0, for Version, and becomes 1 only behind Model's closing brace.
    std::int32_t after;
    bool between;
  };
  const Expected expected[] = {{1, 1, "before everything", -1, true},
                               {5, 1, "of the version", 0, true},
                               {8, 2, "inside", 0, false},
                               {9, 4, "", 1, true},
                               {11, 1, " two blanks", 2, true}};
  // The ASSERT on the size above keeps this index inside both arrays.
  for (std::size_t i = 0; i < own.size(); ++i) {
    EXPECT_EQ(own[i].line, expected[i].line) << i;
    EXPECT_EQ(own[i].column, expected[i].column) << i;
    EXPECT_EQ(own[i].payload, expected[i].payload) << i;
    EXPECT_EQ(own[i].after, expected[i].after) << i;
    EXPECT_EQ(own[i].between, expected[i].between) << i;
  }
}

// Cut short at every length or with bytes changed at random, a text either
// reads or stops with a message: never a fault, never a read outside it
// (the sanitizers watch the copies, each in a buffer of its own size).
TEST(MdlSyntax, DamagedTextsEndWithAMessage) {
  const std::string model = kModel;
  const std::regex position = PositionPattern();
  std::size_t errors = 0;
  // Both ends are included: the empty text and the whole model.
  for (std::size_t n = 0; n <= model.size(); ++n) {
    std::vector<char> cut(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(n));
    Tree tree;
    std::string error;
    if (!Parse(std::string_view(cut.data(), cut.size()), tree, error)) {
      ++errors;
      EXPECT_TRUE(std::regex_match(error, position)) << n << ": " << error;
    } else {
      // A tree that was accepted is walked to its leaves, so that bad links or text ranges in it
      // would be touched too. The dump itself isn't needed.
      for (Item top : tree.Top()) (void)DumpItem(top);
    }
  }
  // Most cuts leave a block, list or string open. This guards against a parser that passes the
  // loop by accepting nearly everything.
  EXPECT_GT(errors, model.size() / 2);
  // The seed is fixed and the standard defines the generator's sequence, so a failing round comes
  // back on the next run.
  std::mt19937 random(7);
  const char bytes[] = "{},:\"/ \n\r\t0-.eAz\0\x80";
  for (int round = 0; round < 3000; ++round) {
    std::vector<char> text(model.begin(), model.end());
    // The - 1 leaves out the terminator the compiler adds, while the \0 written in the literal
    // stays among the choices. Two of the three changes may hit the same place.
    for (int k = 0; k < 3; ++k) text[random() % text.size()] = bytes[random() % (sizeof bytes - 1)];
    Tree tree;
    std::string error;
    if (!Parse(std::string_view(text.data(), text.size()), tree, error)) {
      EXPECT_TRUE(std::regex_match(error, position)) << error;
    } else {
      for (Item top : tree.Top()) (void)DumpItem(top);
    }
  }
}

// Binary mode keeps CR LF as it is in the file, so offsets and line ends are the real ones. A file
// that can't be opened gives an empty string, which the caller asserts against.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The declared count is the first value after the keyword: 3 for "Vertices 3 { ... }".
std::int32_t CountOf(Item block) {
  std::int32_t n = -1;
  EXPECT_EQ(block.Values().First().Int32(n), NumberRead::kOk) << block.Text();
  return n;
}

// The two MDL files other tools wrote: the top-level blocks grep counts in
// them, and the lists hold the entries their counts say.
TEST(MdlSyntax, SharedFilesOfOtherTools) {
  // The mdl folder stands beside the samples folder. parent_path only drops what follows the last
  // slash, so the macro must not end in one.
  const std::filesystem::path folder =
      std::filesystem::path(QUARVEL_SAMPLES_DIR).parent_path() / "mdl";
  // GTEST_SKIP leaves the test, so a checkout without the folder passes over it. If the folder is
  // there but a file is not, the test fails at the empty text below.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no folder " << folder;
  struct Expected {
    const char* file;
    std::map<std::string, int> tops;
    std::uint32_t endLine;  // the line the text ends on
    std::size_t comments;
  };
  const Expected files[] = {
      {"icecrownraid_elevator.mdl",
       {{"Version", 1},
        {"Model", 1},
        {"Sequences", 1},
        {"Textures", 1},
        {"Materials", 1},
        {"Geoset", 2}},
       471,
       2},  // its last line ends in CR LF
      {"sc_spirits_02.mdl",
       {{"Version", 1},
        {"Model", 1},
        {"Sequences", 1},
        {"GlobalSequences", 1},
        {"Textures", 1},
        {"Materials", 1},
        {"TextureAnims", 1},
        {"Geoset", 2},
        {"GeosetAnim", 2},
        {"Bone", 4},
        {"CollisionShape", 1},
        {"PivotPoints", 1}},
       2528,
       1},  // its last line has no line end
  };
  for (const Expected& e : files) {
    SCOPED_TRACE(e.file);
    const std::string text = ReadFile(folder / e.file);
    ASSERT_FALSE(text.empty());
    Tree tree;
    std::string error;
    ASSERT_TRUE(Parse(text, tree, error)) << error;
    std::map<std::string, int> tops;
    for (Item top : tree.Top()) ++tops[std::string(top.Text())];
    EXPECT_EQ(tops, e.tops);
    EXPECT_EQ(tree.Comments().size(), e.comments);
    EXPECT_EQ(tree.Comments().front().text, "// saved by another tool");
    std::uint32_t line = 0, column = 0;
    // The offset is one past the last byte. A text that ends in a line end is therefore on the
    // empty line after it, which is why the first file's last line is 471.
    tree.Position(static_cast<std::uint32_t>(text.size()), line, column);
    EXPECT_EQ(line, e.endLine);
    for (Item geoset : tree.Top()) {
      if (geoset.Text() != "Geoset") continue;
      // Sized for the widest entry, the four numbers of a tangent.
      float xyz[4];
      for (Item part : geoset.Body()) {
        const std::string_view k = part.Text();
        if (k == "Vertices" || k == "Normals" || k == "TVertices" || k == "Tangents") {
          // Reals gets the exact width, so an entry with too many numbers fails as well.
          const std::size_t width = k == "TVertices" ? 2 : k == "Tangents" ? 4 : 3;
          std::size_t n = 0;
          for (Item v : part.Body()) {
            EXPECT_TRUE(v.Operands().Reals(xyz, width)) << k << " at line " << v.Line();
            ++n;
          }
          EXPECT_EQ(n, static_cast<std::size_t>(CountOf(part))) << k;
        } else if (k == "SkinWeights") {
          // Skin weights are plain numbers without braces, eight to each counted entry, so the
          // body's count is eight times the declared one.
          EXPECT_EQ(part.Body().Count(), 8u * static_cast<std::size_t>(CountOf(part)));
        } else if (k == "Faces") {
          Item triangles = part.Find("Triangles");
          ASSERT_TRUE(triangles);
          // Faces has two values, and the second is the number of indices, as in "Faces 1 3" with
          // { 0, 1, 2 }. The range is kept in a variable so that it outlives the iterator taken
          // from it.
          const auto counts = part.Values();
          auto it = counts.begin();
          ++it;
          std::int32_t indices = 0;
          EXPECT_EQ((*it).Int32(indices), NumberRead::kOk);
          EXPECT_EQ(triangles.Body().First().Values().Count(), static_cast<std::size_t>(indices));
        }
      }
    }
  }
}

}  // namespace
}  // namespace quarvel::mdl
