// Reading MDL text: every sample's text reads back to the bytes of its MDX
// save (damaged ones too), the text other tools write loads without a
// finding, and hand-written texts show each tolerance of the reader and
// each error, with its line and column.
#include "mdl/mdl_load.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "mdl/mdl_save.h"
#include "mdx_builder.h"
#include "tree/tree_store.h"

namespace quarvel::mdl {
namespace {

using quarvel::test::Bytes;

// Where two byte strings part, for a message that stays short.
std::string Difference(const Bytes& a, const Bytes& b) {
  // When one string is the start of the other, the loop stops at the shorter length, and that is
  // the byte named: 3 and 5 bytes sharing the first 3 give "lengths 3 and 5, first difference at
  // byte 3". Equal strings give an empty result, which is what callers compare with.
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "";
  return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(at);
}

std::string FirstFinding(const std::vector<Finding>& findings) {
  return findings.empty() ? "" : "line " + std::to_string(findings[0].line) + ": " +
                                     findings[0].what;
}

// The model's text read back gives the bytes of its save, and those bytes
// load to a model that saves them again.
void ExpectTextGivesSave(const Model& model) {
  // Findings must be empty even when the model came from a damaged file, since the text is the
  // program's own. The ASSERT leaves this helper alone on failure; the caller's loop goes on to
  // its next model.
  const std::string text = SaveMdl(model);
  Bytes mdx;
  std::vector<Finding> findings;
  std::string error;
  ASSERT_TRUE(MdlToMdx(text, mdx, findings, error)) << error;
  EXPECT_TRUE(findings.empty()) << FirstFinding(findings);
  const Bytes saved = model.SaveBytes();
  EXPECT_EQ(Difference(mdx, saved), "");
  Model again;
  again.Load(mdx.data(), mdx.size(), nullptr);
  EXPECT_EQ(Difference(again.SaveBytes(), saved), "");
}

TEST(MdlLoad, EverySampleReadsBackToItsMdxSave) {
  const std::vector<std::string> files = test::SampleFiles();
  // Without samples the loop would check nothing and still pass, so the test reports itself as
  // skipped.
  if (files.empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const Bytes file = test::ReadFile(path);
    Model model;
    model.Load(file.data(), file.size(), nullptr);
    ExpectTextGivesSave(model);
  }
}

// A damaged file's text carries its strays and the records its blocks
// cannot say: it reads back to the same save.
TEST(MdlLoad, CutSamplesReadBackToTheirSave) {
  std::size_t cuts = 0;
  for (const std::string& path : test::SampleFiles()) {
    const Bytes file = test::ReadFile(path);
    // Every file that gets past this line is loaded and written back 23 times, so larger ones are
    // left out.
    if (file.size() > 60000) continue;
    for (std::size_t k = 1; k < 24; ++k) {
      // The remainder moves the cut 0 to 4 bytes on, so cuts do not all fall on the same
      // alignment. For 2400 bytes and k = 7 the cut is at 700 + 2 = 702.
      const std::size_t length = file.size() * k / 24 + k % 5;
      SCOPED_TRACE(path + " cut at " + std::to_string(length));
      Model model;
      // The added bytes can pass the end of a tiny file: 24 bytes with k = 23 gives 23 + 3 = 26.
      // The min keeps the load inside the buffer.
      model.Load(file.data(), std::min(length, file.size()), nullptr);
      ExpectTextGivesSave(model);
      ++cuts;
    }
  }
  if (cuts == 0) GTEST_SKIP() << "no small sample models in " << QUARVEL_SAMPLES_DIR;
}

// ---- Text other tools wrote -----------------------------------------------

std::string OtherToolText(std::string_view name) {
  // The texts lie in a directory "mdl" beside the samples directory. The macro must have no slash
  // at its end, since parent_path would then drop just the slash and stay in the samples
  // directory.
  const std::filesystem::path path =
      std::filesystem::path(QUARVEL_SAMPLES_DIR).parent_path() / "mdl" / name;
  // Binary mode keeps the line ends as they are in the file. A file that does not open gives an
  // empty string, which the caller takes as a missing sample.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Holds what one load gave. ReadText fills it in place through a reference, and the model in it
// means something to a test once ok has been asserted.
struct Read {
  bool ok = false;
  std::string error;
  Model model;
};
void ReadText(const std::string& text, Read& r) {
  r.ok = LoadModelFile(r.model, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                       nullptr, r.error);
}

TEST(MdlLoad, OtherToolsTextsLoadWithoutAFindingAndTheirMdxComesBack) {
  const struct {
    const char* name;
    std::int32_t version;
    std::size_t geosets;
    std::function<void(const Model&)> check;
  } kFiles[] = {
      {"icecrownraid_elevator.mdl", 800, 2,
       [](const Model& m) {
         // `Groups 1 0 { Matrices { -1 }, }`: the entries count, not the total.
         ASSERT_EQ(m.geos.geosets[0].mats.matrices.size(), 1u);
         EXPECT_EQ(m.geos.geosets[0].mats.matrices[0], -1);
       }},
      {"sc_spirits_02.mdl", 900, 2,
       [](const Model& m) {
         // Bare skin weights, eight a vertex; an empty VertexGroup beside them.
         const Geoset& g = m.geos.geosets[0];
         // x has one entry for each vertex, so the weights of 100 vertices would be 800 bytes.
         EXPECT_TRUE(g.hasSkin);
         EXPECT_EQ(g.skin.bytes.size(), 8 * g.vrtx.x.size());
         EXPECT_TRUE(g.gndx.groups.empty());
         EXPECT_TRUE(g.hasTang);
         // Its texture animation, kept among the strays as every TXAN is.
         EXPECT_EQ(m.txan.animations.size(), 1u);
       }},
  };
  for (const auto& f : kFiles) {
    SCOPED_TRACE(f.name);
    const std::string text = OtherToolText(f.name);
    // The skip returns from the whole test, so one missing file also ends the checks of those
    // listed after it.
    if (text.empty()) GTEST_SKIP() << "no MDL samples beside " << QUARVEL_SAMPLES_DIR;
    Read r;
    ReadText(text, r);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.model.LoadMessage(), "");
    EXPECT_EQ(r.model.version, f.version);
    // The checks index geosets[0] straight away, so the count has to be asserted before they run.
    ASSERT_EQ(r.model.geos.geosets.size(), f.geosets);
    f.check(r.model);
    ExpectTextGivesSave(r.model);
  }
}

// ---- Hand-written texts -----------------------------------------------------

// A small model as another tool might write it; the cases change it.
const char kCrate[] = R"(// written by hand
Version {
	FormatVersion 800,
}
Model "Crate" {
	BlendTime 150,
	MinimumExtent { -16, -16, 0 },
	MaximumExtent { 16, 16, 32 },
}
Sequences 1 {
	Anim "Stand" {
		Interval { 0, 1000 },
	}
}
Textures 1 {
	Bitmap {
		Image "Textures\Crate.blp",
	}
}
Materials 1 {
	Material {
		Layer {
			FilterMode Blend,
			static TextureID 0,
		}
	}
}
Geoset {
	Vertices 3 {
		{ 0, 0, 0 },
		{ 10, 0, 0 },
		{ 0, 10, 0 },
	}
	Normals 3 {
		{ 0, 0, 1 },
		{ 0, 0, 1 },
		{ 0, 0, 1 },
	}
	TVertices 3 {
		{ 0, 1 },
		{ 1, 1 },
		{ 0, 0 },
	}
	VertexGroup {
		0,
		0,
		0,
	}
	Faces 1 3 {
		Triangles {
			{ 0, 1, 2 },
		}
	}
	Groups 1 1 {
		Matrices { 0 },
	}
	MaterialID 0,
	SelectionGroup 0,
}
Bone "Root" {
	ObjectId 0,
	GeosetId 0,
	GeosetAnimId None,
}
PivotPoints 1 {
	{ 0, 0, 0 },
}
)";

// Replaces the first match and no other. "Vertices 3 {" is also the end of "TVertices 3 {", and
// the crate's positions are hit because they come first. A caller that wants a later match adds
// text around it, as the vertex group case does with "Faces". If the crate changes and a pattern
// no longer occurs, the test fails here instead of running on an unchanged text.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(MdlLoad, TheCrateReadsAsWritten) {
  Read r;
  ReadText(kCrate, r);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.model.LoadMessage(), "");
  const Model& m = r.model;
  EXPECT_STREQ(m.modl.name.data(), "Crate");
  EXPECT_EQ(m.modl.blendTime, 150);
  ASSERT_EQ(m.seqs.sequences.size(), 1u);
  // The second number of the crate's Interval.
  EXPECT_EQ(m.seqs.sequences[0].end, 1000);
  EXPECT_STREQ(m.texs.textures[0].path.data(), "Textures\\Crate.blp");
  const Layer& layer = m.mtls.materials[0].layers[0];
  EXPECT_EQ(layer.filterMode, Layer::kBlend);
  EXPECT_EQ(layer.alpha, 1.0f);  // the default of a static left out
  EXPECT_EQ(layer.textureAnimationId, -1);
  const Geoset& g = m.geos.geosets[0];
  // Coordinates are stored by axis, so this is the first number of the three vertices (0, 0, 0),
  // (10, 0, 0) and (0, 10, 0).
  EXPECT_EQ(g.vrtx.x, (std::vector<float>{0, 10, 0}));
  EXPECT_EQ(g.pvtx.indices, (std::vector<std::uint16_t>{0, 1, 2}));
  EXPECT_EQ(g.uvbs.size(), 1u);
  const NodeObject& bone = m.bone.bones[0].nodes[0];
  // The crate's bone has no Parent statement, and -1 stands for no parent.
  EXPECT_EQ(bone.parent, -1);
  EXPECT_EQ(bone.type, NodeObject::kTypeBone);
  EXPECT_EQ(m.pivt.points.size(), 1u);
  // The MDX of it reads back to the same text's model.
  ExpectTextGivesSave(m);
}

// What other writers do differently reads as the same model, or as the
// value the case names; no finding unless the case expects one.
TEST(MdlLoad, TolerancesOfOtherWriters) {
  const struct Case {
    const char* name;
    std::function<std::string()> text;
    std::function<void(const Model&)> check;
    // Left empty, the case demands a load without any message.
    std::string finding = "";  // the first finding's text, "line L, column C: ..."
  } kCases[] = {
      {"CR LF and comments between any tokens",
       [] {
         // Comments are put between a keyword and its brace and between two numbers, where the
         // reader has to pass over them in the middle of a statement.
         std::string t = Replaced(kCrate, "Interval { 0, 1000 },",
                                  "Interval // from\n { 0, // to\n 1000 },");
         // Each LF of the edited crate becomes CR LF, including those that end the comments.
         std::string crlf;
         for (char c : t) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       },
       [](const Model& m) { EXPECT_EQ(m.seqs.sequences[0].end, 1000); }},
      {"fields in any order, commas left out",
       [] {
         // The two statements change places and lose their commas, so the value 2 shows that the
         // keyword, not the position, picks the field.
         return Replaced(kCrate, "\tMaterialID 0,\n\tSelectionGroup 0,\n}",
                         "\tSelectionGroup 2\n\tMaterialID 0\n}");
       },
       [](const Model& m) { EXPECT_EQ(m.geos.geosets[0].mats.trailer[1], 2); }},
      {"counts left out",
       [] { return Replaced(Replaced(kCrate, "Vertices 3 {", "Vertices {"), "Sequences 1", "Sequences"); },
       [](const Model& m) { EXPECT_EQ(m.geos.geosets[0].vrtx.x.size(), 3u); }},
      {"numbers in every form",
       [] {
         // The second vertex is the one replaced, hence index 1 below. Its numbers have no digit
         // after the point, none before it, and an exponent of three digits.
         return Replaced(kCrate, "{ 10, 0, 0 },", "{ 5., .5, 2.2972281e-007 },");
       },
       [](const Model& m) {
         const Geoset& g = m.geos.geosets[0];
         EXPECT_EQ(g.vrtx.x[1], 5.0f);
         EXPECT_EQ(g.vrtx.y[1], 0.5f);
         EXPECT_EQ(g.vrtx.z[1], 2.2972281e-007f);
       }},
      {"static colours blue first, defaults written out",
       [] {
         return Replaced(kCrate, "PivotPoints", R"(GeosetAnim {
	static Alpha 1,
	static Color { 0, 0.5, 1 },
	GeosetId 0,
}
PivotPoints)");
       },
       [](const Model& m) {
         const GeosetAnimation& a = m.geoa.animations[0];
         // The text gives { 0, 0.5, 1 } with blue first, and Colour() returns red first, so the
         // order is turned round.
         EXPECT_EQ(a.Colour(), (std::array<float, 3>{1, 0.5f, 0}));
         EXPECT_EQ(a.Alpha(), 1.0f);
         // Another writer's colour is one the game uses.
         EXPECT_EQ(a.Flags(), 2u);
       }},
      {"a track with Hermite tangents and a global sequence",
       [] {
         // The two statements that the pattern takes out are written back after the track. InTan
         // and OutTan have no time of their own and belong to the key above them.
         return Replaced(kCrate, "\tGeosetId 0,\n\tGeosetAnimId None,", R"(	Translation 2 {
		Hermite,
		GlobalSeqId 0,
		0: { 0, 0, 0 },
			InTan { 0, 0, 0 },
			OutTan { 1, 0, 0 },
		500: { 0, 0, 8 },
			InTan { 0, 0, 1 },
			OutTan { 0, 0, 0 },
	}
	GeosetId 0,
	GeosetAnimId None,)");
       },
       [](const Model& m) {
         const NodeObject& n = m.bone.bones[0].nodes[0];
         ASSERT_TRUE(n.hasTranslation);
         // 2 is the stored number of the keyword Hermite.
         EXPECT_EQ(n.translation.lineType, 2);
         EXPECT_EQ(n.translation.globalSeqId, 0);
         ASSERT_EQ(n.translation.keys.size(), 2u);
         EXPECT_EQ(n.translation.keys[1].time, 500);
         EXPECT_EQ(n.translation.keys[1].value[2], 8.0f);
         EXPECT_EQ(n.translation.keys[0].outTan[0], 1.0f);
       }},
      {"a block of a kind not known is skipped by its braces",
       [] { return Replaced(kCrate, "PivotPoints", "Sparkles 2 { Glitter { 1, 2 } }\nPivotPoints"); },
       [](const Model& m) { EXPECT_EQ(m.pivt.points.size(), 1u); },
       "line 65, column 1: a block \"Sparkles\" is not one this program knows; it is skipped"},
      {"a count that disagrees with its entries",
       [] { return Replaced(kCrate, "Vertices 3 {", "Vertices 1000000000 {"); },
       [](const Model& m) { EXPECT_EQ(m.geos.geosets[0].vrtx.x.size(), 3u); },
       "line 29, column 11: Vertices says 1000000000 vertices, and 3 follow: those are read"},
      {"a statement a block does not hold",
       [] { return Replaced(kCrate, "\t\t\tFilterMode Blend,", "\t\t\tFilterMode Blend,\n\t\t\tShiny,"); },
       [](const Model& m) { EXPECT_EQ(m.mtls.materials[0].layers[0].filterMode, Layer::kBlend); },
       "line 24, column 4: \"Shiny\" is not a statement of Layer; it is skipped"},
      {"a name longer than its field",
       [] { return Replaced(kCrate, "Bone \"Root\"", "Bone \"" + std::string(90, 'r') + "\""); },
       [](const Model& m) {
         // The 90 letters are cut to 80 and fill the field with no room for a closing zero, so the
         // string is built with an explicit length. Reading it as a C string would run past the
         // field.
         EXPECT_EQ(std::string(m.bone.bones[0].nodes[0].name.data(), 80), std::string(80, 'r'));
       },
       "line 60, column 6: \"Bone\" is longer than its 80 bytes; it is cut there"},
      {"the layer texture list of 1100",
       [] {
         // The version has to change along with the layer, as the list belongs to 1100. TextureID
         // and ORMTextureID become two entries, the second with texture 2 and stored slot 1.
         return Replaced(Replaced(kCrate, "FormatVersion 800", "FormatVersion 1100"),
                         "\t\t\tstatic TextureID 0,",
                         "\t\t\tstatic TextureID 0,\n\t\t\tShaderTypeId 1,\n\t\t\tstatic "
                         "ORMTextureID 2,");
       },
       [](const Model& m) {
         const Layer& l = m.mtls.materials[0].layers[0];
         EXPECT_EQ(l.shaderTypeId, 1u);
         ASSERT_EQ(l.textures.size(), 2u);
         EXPECT_EQ(l.textures[1].textureId, 2u);
         EXPECT_EQ(l.textures[1].storedSlot, 1u);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Read r;
    ReadText(c.text(), r);
    ASSERT_TRUE(r.ok) << r.error;
    // What the reader tolerates may leave a finding but must not count as damage.
    EXPECT_FALSE(r.model.LoadDamage().found) << r.model.LoadMessage();
    const auto& findings = r.model.LoadFindings();
    if (c.finding.empty()) {
      EXPECT_EQ(r.model.LoadMessage(), "");
    } else {
      // Asserted first because the comparison reads findings[0].
      ASSERT_FALSE(findings.empty());
      EXPECT_EQ("line " + std::to_string(findings[0].line) + ", column " +
                    std::to_string(findings[0].column) + ": " + findings[0].what,
                c.finding);
    }
    c.check(r.model);
  }
}

// A text of very many findings keeps the first thousand and counts the rest.
TEST(MdlLoad, FindingsBeyondAThousandAreCounted) {
  // Each of the 1500 made-up statements gives one finding. 1000 are kept, which leaves 500
  // uncounted by the list, and the message shows the first and counts the other 1499, kept or not.
  std::string odd;
  for (int i = 0; i < 1500; ++i) odd += "\tShiny" + std::to_string(i) + ",\n";
  Read r;
  ReadText(Replaced(kCrate, "\tBlendTime 150,\n", "\tBlendTime 150,\n" + odd), r);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.model.LoadFindings().size(), ByteReader::kMaxFindings);
  EXPECT_EQ(r.model.UnkeptFindings(), 500u);
  EXPECT_NE(r.model.LoadMessage().find("(and 1499 more findings)"), std::string::npos)
      << r.model.LoadMessage();
}

// A text that cannot be read gives one message where it fails, and the
// model and tree loaded before stay as they were.
TEST(MdlLoad, ErrorsSayWhereAndLoadNothing) {
  const struct {
    const char* name;
    std::function<std::string()> text;
    const char* message;
  } kCases[] = {
      {"a block left open", [] { return Replaced(kCrate, "\tSelectionGroup 0,\n}\n", "\tSelectionGroup 0,\n"); },
       "line 67, column 1: expected \"}\" to close Geoset"},
      {"a word where a number stands",
       [] { return Replaced(kCrate, "FormatVersion 800", "FormatVersion eight"); },
       "line 3, column 16: expected a number for FormatVersion"},
      {"a vertex of two numbers", [] { return Replaced(kCrate, "{ 10, 0, 0 },", "{ 10, 0 },"); },
       "line 31, column 3: expected 3 numbers for Vertices"},
      {"a vertex group beyond a byte",
       [] { return Replaced(kCrate, "\t\t0,\n\t}\n\tFaces", "\t\t300,\n\t}\n\tFaces"); },
       "line 47, column 3: expected an integer 0 to 255 in VertexGroup"},
      {"a fraction for an id", [] { return Replaced(kCrate, "ObjectId 0", "ObjectId 0.5"); },
       "line 61, column 11: expected an integer for ObjectId"},
      {"a number at the top", [] { return std::string(kCrate) + "12\n"; },
       "line 68, column 1: expected the keyword of a block, found the number 12"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Model model;
    TreeStore tree;
    // A good text is loaded first, so there is a model and a tree that a failed load could spoil.
    // The size passed below leaves out the array's closing zero, which is not part of the text.
    const char loaded[] = "Version {\n\tFormatVersion 800,\n}\nModel \"Kept\" {\n}\n";
    std::string error;
    ASSERT_TRUE(LoadModelFile(model, reinterpret_cast<const std::uint8_t*>(loaded),
                              sizeof loaded - 1, &tree, error));
    // Both are taken before the failing load. The saved bytes stand for the whole model, while the
    // tree is compared by its number of items.
    const Bytes saved = model.SaveBytes();
    const std::size_t items = tree.Count();
    const std::string text = c.text();
    EXPECT_FALSE(LoadModelFile(model, reinterpret_cast<const std::uint8_t*>(text.data()),
                               text.size(), &tree, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(model.SaveBytes(), saved);
    EXPECT_EQ(tree.Count(), items);
  }
}

// A text edited to hold one vertex more loads whole: the sizes are those
// of what the text gives, not of the file it was written from.
TEST(MdlLoad, AnEditedTextGetsTheSizesOfWhatItHolds) {
  Read r;
  ReadText(kCrate, r);
  ASSERT_TRUE(r.ok) << r.error;
  // The edit is made to the program's own text, not to the crate. The new vertex goes in front of
  // the others, so x[0] being 1 shows that it was read and not dropped as one too many.
  std::string text = SaveMdl(r.model);
  text = Replaced(text, "Vertices 3 {", "Vertices 4 {\n\t\t{ 1, 2, 3 },");
  Read edited;
  ReadText(text, edited);
  ASSERT_TRUE(edited.ok) << edited.error;
  EXPECT_FALSE(edited.model.LoadDamage().found) << edited.model.LoadMessage();
  EXPECT_EQ(edited.model.geos.geosets[0].vrtx.x.size(), 4u);
  EXPECT_EQ(edited.model.geos.geosets[0].vrtx.x[0], 1.0f);
}

TEST(MdlLoad, TextIsToldFromMdxByItsContent) {
  // Text is told by its first token, which must be a keyword; a UTF-8 mark, blanks and comments
  // may come before it. "MDLX" is made of letters too but marks the binary format, so it has to be
  // ruled out by itself. A comment with nothing after it, or a number first, is not enough.
  const struct {
    std::string bytes;
    bool text;
  } kCases[] = {
      {std::string("MDLXVERS\x04\0\0\0", 12), false},
      {"MDLX", false},
      {"Version {", true},
      {"\xEF\xBB\xBFVersion", true},  // a text editor's mark of UTF-8 first
      {"\xC3\xA9Version", false},
      {"  \r\n// a comment\n\tModel \"A\" {", true},
      {"// only a comment", false},
      {"", false},
      {"\x89PNG\r\n", false},
      {"12 {", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(IsMdlText(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()),
              c.text)
        << c.bytes;
}

}  // namespace
}  // namespace quarvel::mdl
