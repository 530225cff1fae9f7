// Saving as MDL text: the text parses, every count is that of its entries,
// our own lines stand only between top-level blocks, and the values of
// every record read back from the text to the bits the record holds, over
// every shared sample and a fixture built here.
#include "mdl/mdl_save.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mdl/mdl_syntax.h"
#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::mdl {
namespace {

using quarvel::test::Bytes;

// High digit first, so the bytes 5a 08 give "5a08". No bytes give "-", which keeps a word in that
// place of a line split at spaces; Rebuild::FromHex turns it back into nothing.
std::string Hex(const void* data, std::size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  if (n == 0) return "-";
  std::string s;
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}
std::string Hex(const std::vector<std::uint8_t>& b) { return Hex(b.data(), b.size()); }

// The digits of the number itself, highest first and padded to eight, not its bytes in memory
// order: 1.0 gives "3f800000". Nine chars hold the eight digits and the terminator.
std::string Bits(float v) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", std::bit_cast<std::uint32_t>(v));
  return hex;
}

// A model's text, parsed, with our own lines by their payload.
struct Saved {
  std::string text;
  Tree tree;
  // A set, so equal lines count once and the order is alphabetical, not that of the text.
  std::set<std::string> own;
  std::map<std::string, std::vector<Item>> blocks;  // top-level blocks by keyword

  // Saves, parses and sorts the result into lines and blocks. ASSERT cannot be used in a
  // constructor, so a failed parse is recorded in `ok` and a test checks that before it trusts the
  // blocks.
  explicit Saved(const Model& model) {
    text = SaveMdl(model);
    std::string error;
    ok = Parse(text, tree, error);
    EXPECT_TRUE(ok) << error;
    for (const OwnLine& line : tree.OwnLines()) {
      EXPECT_TRUE(line.between) << "line " << line.line << ": " << line.payload;
      own.insert(std::string(line.payload));
    }
    for (Item top : tree.Top()) blocks[std::string(top.Text())].push_back(top);
  }
  // Looking up a keyword the text lacks inserts an empty list, which is why this is not const. The
  // reference stays valid while later lookups add other keywords, since map nodes do not move.
  const std::vector<Item>& Blocks(const std::string& keyword) { return blocks[keyword]; }
  // A wrong number of blocks is a failure but does not stop the test. With none the result is an
  // empty Item, so callers that go on to use it check it first.
  Item Only(const std::string& keyword) {
    const auto& list = Blocks(keyword);
    EXPECT_EQ(list.size(), 1u) << keyword;
    return list.empty() ? Item() : list[0];
  }
  bool Has(const std::string& payload) const { return own.count(payload) > 0; }
  // The payload of the one own line that starts so, empty when none.
  std::string Starting(const std::string& start) const {
    // With several matches this gives the first in alphabetical order. Tests also use the empty
    // result to show that no such line was written.
    for (const std::string& line : own)
      if (line.rfind(start, 0) == 0) return line;
    return {};
  }

  bool ok = false;
};

// A real read back from a number node is the float's bits; a NaN is
// written 0 with its bits in a line of our own at `place keyword[index]`.
void ExpectReal(const Saved& s, Item number, float expected, const std::string& place,
                const std::string& keyword, std::size_t index) {
  ASSERT_TRUE(number && number.IsNumber()) << place << " " << keyword << "[" << index << "]";
  float got;
  ASSERT_EQ(number.Real(got), NumberRead::kOk) << number.Text();
  // A NaN is the one value unequal to itself. Its text says 0, so the comparison moves to the
  // line, for example `GEOS[0] Vertices[1] bits ffc00002`.
  if (expected != expected) {
    EXPECT_TRUE(
        s.Has(place + " " + keyword + "[" + std::to_string(index) + "] bits " + Bits(expected)))
        << place << " " << keyword;
    return;
  }
  EXPECT_EQ(Bits(got), Bits(expected))
      << place << " " << keyword << "[" << index << "] " << number.Text();
}
void ExpectReals(const Saved& s, Items numbers, const float* expected, std::size_t n,
                 const std::string& place, const std::string& keyword, std::size_t first = 0) {
  // The count is checked before `expected` is indexed. `first` is the number's place in the whole
  // list, not in this element: the second vertex of a geoset starts at 3, so its y is looked up as
  // Vertices[4].
  ASSERT_EQ(numbers.Count(), n) << place << " " << keyword;
  std::size_t i = 0;
  for (Item number : numbers) {
    ExpectReal(s, number, expected[i], place, keyword, first + i);
    ++i;
  }
}
// A missing or unreadable number is a recorded failure and reads as 0, so the caller can continue.
// The result is widened to 64 bits to compare with sizes cast to the same type.
std::int64_t IntOf(Item number) {
  std::int32_t v = 0;
  EXPECT_TRUE(number && number.Int32(v) == NumberRead::kOk) << (number ? number.Text() : "none");
  return v;
}

// Counts a statement's entries as readers count them for the number after
// its keyword, and checks each count written; returns how many were checked.
std::size_t CheckCounts(Item statement) {
  std::size_t checked = 0;
  // Nested blocks are checked first and added to the total, so one call on a top-level block
  // covers everything below it.
  for (Item item : statement.Body())
    if (item.IsStatement()) checked += CheckCounts(item);
  const Items values = statement.Values();
  // A block without a number after its keyword, such as one with just a name, states no count and
  // is passed over; what its children gave is still returned.
  if (!statement.HasBody() || values.empty() || !values.First().IsNumber()) return checked;
  const std::string keyword(statement.Text());
  std::vector<std::int64_t> counts;
  for (Item v : values)
    if (v.IsNumber()) counts.push_back(IntOf(v));
  std::size_t keys = 0, vectors = 0, statements = 0, numbers = 0;
  bool track = false;  // its first statement an interpolation word
  // The first statement alone is compared with the interpolation words, as `statements` is still 0
  // then. Without this a track with the word Linear and no keys would be held to a count of 1, for
  // the word, in place of 0.
  for (Item item : statement.Body()) {
    if (item.IsStatement() && statements == 0)
      for (const char* word : {"DontInterp", "Linear", "Hermite", "Bezier"})
        track |= item.Text() == word;
    keys += item.IsKey();
    vectors += item.IsVector();
    statements += item.IsStatement();
    numbers += item.IsNumber();
  }
  // Faces states two numbers: the lists inside Triangles and the indices in all of them. One list
  // of six indices is `Faces 1 6`.
  if (keyword == "Faces") {
    const Item triangles = statement.Find("Triangles");
    std::size_t lists = 0, indices = 0;
    for (Item list : triangles.Body()) {
      ++lists;
      indices += list.Values().Count();
    }
    EXPECT_EQ(counts.at(0), static_cast<std::int64_t>(lists));
    EXPECT_EQ(counts.at(1), static_cast<std::int64_t>(indices));
  } else if (keyword == "Groups") {
    // The second number of Groups is the sum over its matrix lists: lists of one and two ids make
    // `Groups 2 3`.
    std::size_t total = 0;
    for (Item matrices : statement.Body()) total += matrices.Operands().Count();
    EXPECT_EQ(counts.at(0), static_cast<std::int64_t>(statements));
    EXPECT_EQ(counts.at(1), static_cast<std::int64_t>(total));
  } else if (keyword == "SkinWeights") {
    // The count is of vertices, with eight numbers each, so 3 stands before 24 numbers.
    EXPECT_EQ(counts.at(0) * 8, static_cast<std::int64_t>(numbers));
  } else {
    // Order matters here: keys win over vectors, vectors over plain numbers, and numbers count
    // only when no statement stands beside them. What is left is a block of statements.
    const std::size_t entries = track || keys            ? keys
                                : vectors                ? vectors
                                : numbers && !statements ? numbers
                                                         : statements;
    // A track's interpolation word and GlobalSeqId are statements beside
    // its keys; a block of statements counts them all.
    EXPECT_EQ(counts.at(0), static_cast<std::int64_t>(entries))
        << keyword << " at line " << statement.Line();
  }
  return checked + 1;
}

template <typename Track>
void ExpectTrack(const Saved& s, Item statement, const Track& track, const std::string& place) {
  // Walks the block and the record's keys in step. Too many keys in the text stop at the check
  // inside the loop, too few fail at the comparison after it.
  ASSERT_TRUE(statement) << place;
  std::size_t k = 0;
  for (Item item : statement.Body()) {
    // Passes over the interpolation word and GlobalSeqId, which are not compared here.
    if (!item.IsKey()) continue;
    ASSERT_LT(k, track.keys.size()) << place;
    const auto& key = track.keys[k];
    EXPECT_EQ(IntOf(item.Frame()), key.time) << place;
    const std::string name = place + " " + std::string(statement.Text());
    // A scalar stands alone; a vector's and a tangent's numbers are its
    // elements.
    auto values = [&](Item value, const auto& expected) {
      std::vector<Item> numbers;
      if (value.IsNumber())
        numbers.push_back(value);
      else
        for (Item n : value.IsStatement() ? value.Operands() : value.Values()) numbers.push_back(n);
      ASSERT_EQ(numbers.size(), Track::kValueWidth) << name;
      for (std::size_t c = 0; c < Track::kValueWidth; ++c) {
        float got;
        ASSERT_EQ(numbers[c].Real(got), NumberRead::kOk) << name;
        // A NaN element need only read as a number; its bits are not looked for here.
        if (expected[c] == expected[c]) EXPECT_EQ(Bits(got), Bits(expected[c])) << name;
      }
    };
    values(item.Value(), key.value);
    if (track.HasTangents()) {
      const Item in = item.Tangent("InTan"), out = item.Tangent("OutTan");
      ASSERT_TRUE(in && out) << name;
      // A scalar tangent is reduced to its first operand, which then goes the way of a bare
      // number; a wider one is passed as the statement and its operands are gathered.
      values(Track::kValueWidth == 1 ? in.Operands().First() : in, key.inTan);
      values(Track::kValueWidth == 1 ? out.Operands().First() : out, key.outTan);
    }
    ++k;
  }
  EXPECT_EQ(k, track.keys.size()) << place;
}

// Stops at the terminator, at the field's width or at `most`, whichever comes first. The bounds
// are tested before the byte is read, so a field filled to its last byte is not overrun.
std::string FieldString(const char* data, std::size_t width, std::size_t most) {
  std::size_t n = 0;
  while (n < width && n < most && data[n]) ++n;
  return {data, n};
}

// ---- What each record kind reads back as ----------------------------------

struct KindCase {
  const char* name;
  // Decides whether the model has such records; `check` is called when it does, since it may look
  // for a block that would otherwise be absent.
  std::function<bool(const Model&)> holds;
  std::function<void(const Model&, Saved&)> check;
};

void CheckGeoset(const Geoset& g, Item block, Saved& s, const std::string& place) {
  // The record keeps one array per component while the text has one vector per element, so each
  // element is put together from the same index of every column. For normals, element 1 is x[1],
  // y[1], z[1], with NaN lines counted from 3.
  auto columns = [&](const char* keyword, Item list, auto... column) {
    ASSERT_TRUE(list) << place << " " << keyword;
    constexpr std::size_t kComponents = sizeof...(column);
    const std::vector<float>* cols[] = {column...};
    // The first column's size stands for all of them; the others are indexed by it.
    ASSERT_EQ(list.Body().Count(), cols[0]->size()) << place << " " << keyword;
    std::size_t e = 0;
    for (Item element : list.Body()) {
      float expected[kComponents];
      for (std::size_t c = 0; c < kComponents; ++c) expected[c] = (*cols[c])[e];
      ExpectReals(s, element.Values(), expected, kComponents, place, keyword, e * kComponents);
      ++e;
    }
  };
  columns("Vertices", block.Find("Vertices"), &g.vrtx.x, &g.vrtx.y, &g.vrtx.z);
  columns("Normals", block.Find("Normals"), &g.nrms.x, &g.nrms.y, &g.nrms.z);
  // A geoset can have several TVertices blocks and Find takes a keyword, not a position, so the
  // body is walked and the sets are matched in order.
  std::size_t set = 0;
  for (Item item : block.Body())
    if (item.IsStatement() && item.Text() == "TVertices") {
      ASSERT_LT(set, g.uvbs.size());
      columns("TVertices", item, &g.uvbs[set].u, &g.uvbs[set].v);
      ++set;
    }
  EXPECT_EQ(set, g.uvbs.size()) << place;
  if (g.hasTang)
    columns("Tangents", block.Find("Tangents"), &g.tang.x, &g.tang.y, &g.tang.z, &g.tang.w);
  if (g.hasSkin) {
    std::size_t i = 0;
    for (Item number : block.Find("SkinWeights").Body()) {
      ASSERT_LT(i, g.skin.bytes.size());
      EXPECT_EQ(IntOf(number), g.skin.bytes[i++]) << place;
    }
    // The text holds whole groups of eight: 20 bytes would give 16 numbers here and leave 4 that
    // it does not show.
    EXPECT_EQ(i, g.skin.bytes.size() / 8 * 8);
  }
  // If the block is absent, v stays 0 and the size check below demands that the record has no
  // groups either.
  std::size_t v = 0;
  // Left out when empty (skinned geosets).
  if (const Item groups = block.Find("VertexGroup"))
    for (Item number : groups.Body())
      EXPECT_EQ(IntOf(number), static_cast<std::uint8_t>(g.gndx.groups.at(v++))) << place;
  EXPECT_EQ(v, g.gndx.groups.size()) << place;
  // Compares the first list in Triangles with the whole index array, so indices spread over more
  // lists would fail the size check.
  std::size_t i = 0;
  for (Item index : block.Find("Faces").Find("Triangles").Body().First().Values())
    EXPECT_EQ(IntOf(index), g.pvtx.indices.at(i++)) << place;
  EXPECT_EQ(i, g.pvtx.indices.size()) << place;
  // The ids are compared as one run across all the lists; where one list ends is covered by the
  // counts and by the rebuild.
  std::size_t m = 0;
  for (Item matrices : block.Find("Groups").Body())
    for (Item id : matrices.Operands()) EXPECT_EQ(IntOf(id), g.mats.matrices.at(m++)) << place;
  EXPECT_EQ(m, g.mats.matrices.size()) << place;
  ExpectReals(s, block.Find("MinimumExtent").Operands(), g.minimumExtent, 3, place,
              "MinimumExtent");
  ExpectReals(s, block.Find("MaximumExtent").Operands(), g.maximumExtent, 3, place,
              "MaximumExtent");
  EXPECT_EQ(IntOf(block.Find("MaterialID").Values().First()), g.mats.trailer[0]);
  EXPECT_EQ(IntOf(block.Find("SelectionGroup").Values().First()), g.mats.trailer[1]);
}

// Built once and shared. The lambdas capture nothing and see just the model and text they are
// given, so one table serves the samples and the fixtures alike.
const std::vector<KindCase>& Kinds() {
  static const std::vector<KindCase> kinds = {
      {"Version", [](const Model&) { return true; },
       [](const Model& m, Saved& s) {
         // Holds for any model. The signature's eight bytes go to the line in hex and the size in
         // decimal, as the text has no statement for them.
         EXPECT_EQ(IntOf(s.Only("Version").Find("FormatVersion").Values().First()), m.version);
         EXPECT_TRUE(s.Has("file header " + Hex(m.signature.data(), 8) + " " +
                           std::to_string(m.modelSize)));
       }},
      {"Model", [](const Model& m) { return m.present[kModl]; },
       [](const Model& m, Saved& s) {
         const Item block = s.Only("Model");
         ASSERT_TRUE(block);
         // The name is compared up to 80 characters although its field is wider; bytes behind the
         // terminator are a matter for the `chars` line.
         EXPECT_EQ(block.Values().First().Text(),
                   FieldString(m.modl.name.data(), ModlChunk::kNameSize, 80));
         ExpectReals(s, block.Find("MinimumExtent").Operands(), m.modl.minimumExtent, 3, "MODL",
                     "MinimumExtent");
         ExpectReals(s, block.Find("MaximumExtent").Operands(), m.modl.maximumExtent, 3, "MODL",
                     "MaximumExtent");
         EXPECT_EQ(IntOf(block.Find("BlendTime").Values().First()), m.modl.blendTime);
         // A size line only where the size is not the length that follows.
         EXPECT_EQ(s.Has("MODL size " + std::to_string(m.modl.size)),
                   m.modl.size != static_cast<std::int32_t>(372 + m.Kept(kModl).size()));
       }},
      {"Sequences", [](const Model& m) { return m.present[kSeqs]; },
       [](const Model& m, Saved& s) {
         const Item block = s.Only("Sequences");
         ASSERT_TRUE(block);
         std::size_t i = 0;
         for (Item anim : block.Body()) {
           // `at` throws if the text has more sequences than the model, and the comparison after
           // the loop catches fewer. The other lists in this table use the same pair of checks.
           const Sequence& q = m.seqs.sequences.at(i);
           const std::string place = "SEQS[" + std::to_string(i++) + "]";
           EXPECT_EQ(anim.Values().First().Text(), FieldString(q.name.data(), 80, 80));
           const Items interval = anim.Find("Interval").Operands();
           // The start is compared here; the end of the interval is covered when the chunk is
           // rebuilt.
           EXPECT_EQ(IntOf(interval.First()), q.start);
           ExpectReals(s, anim.Find("MinimumExtent").Operands(), q.minimumExtent, 3, place,
                       "MinimumExtent");
           ExpectReals(s, anim.Find("MaximumExtent").Operands(), q.maximumExtent, 3, place,
                       "MaximumExtent");
           // The word stands for any value but 0. One such as 2 also needs a line to keep the
           // number.
           EXPECT_EQ(static_cast<bool>(anim.Find("NonLooping")), q.looping != 0);
           // The record keeps the speed as an integer with the float's bits, so it is cast before
           // it is compared. No statement must mean that all the bits are 0; a negative zero does
           // not qualify.
           if (Item speed = anim.Find("MoveSpeed"))
             ExpectReal(s, speed.Values().First(), std::bit_cast<float>(q.moveSpeed), place,
                        "MoveSpeed", 0);
           else
             EXPECT_EQ(q.moveSpeed, 0);
         }
         EXPECT_EQ(i, m.seqs.sequences.size());
       }},
      {"GlobalSequences", [](const Model& m) { return m.present[kGlbs]; },
       [](const Model& m, Saved& s) {
         std::size_t i = 0;
         for (Item d : s.Only("GlobalSequences").Body())
           EXPECT_EQ(IntOf(d.Values().First()), m.glbs.globals.at(i++));
         EXPECT_EQ(i, m.glbs.globals.size());
       }},
      {"Textures", [](const Model& m) { return m.present[kTexs]; },
       [](const Model& m, Saved& s) {
         std::size_t i = 0;
         for (Item bitmap : s.Only("Textures").Body()) {
           const Texture& t = m.texs.textures.at(i++);
           EXPECT_EQ(bitmap.Find("Image").Values().First().Text(),
                     FieldString(t.path.data(), Texture::kPathSize, 260));
           // Left out of the text when 0, so a missing statement is read as that.
           const Item id = bitmap.Find("ReplaceableId");
           EXPECT_EQ(id ? IntOf(id.Values().First()) : 0, t.replaceableId);
           // Bits 1 and 2 of this field have words. With a value of 7 both words are present and
           // the remaining bit is left to a `flags` line.
           EXPECT_EQ(static_cast<bool>(bitmap.Find("WrapWidth")), (t.unknown2 & 1) != 0);
           EXPECT_EQ(static_cast<bool>(bitmap.Find("WrapHeight")), (t.unknown2 & 2) != 0);
         }
         EXPECT_EQ(i, m.texs.textures.size());
       }},
      {"Materials", [](const Model& m) { return m.present[kMtls]; },
       [](const Model& m, Saved& s) {
         std::size_t i = 0;
         for (Item material : s.Only("Materials").Body()) {
           const Material& mat = m.mtls.materials.at(i);
           const std::string place = "MTLS[" + std::to_string(i++) + "]";
           std::size_t l = 0;
           for (Item layer : material.Body()) {
             // Other statements stand among the layers, so they are skipped and `l` counts layers
             // alone.
             if (layer.Text() != "Layer") continue;
             const Layer& expected = mat.layers.at(l++);
             if (expected.hasAlphaTrack)
               ExpectTrack(s, layer.Find("Alpha"), expected.alphaTrack, place);
             // From 1100 the first entry of the texture list.
             if (m.version >= 1100 && !expected.textures.empty()) {
               // An animated id has a track under the same keyword and no fixed number to compare,
               // so it is passed over.
               if (!expected.textures[0].hasTextureIdTrack)
                 EXPECT_EQ(IntOf(layer.Find("TextureID").Values().First()),
                           expected.textures[0].textureId);
             } else if (!expected.hasTextureIdTrack) {
               EXPECT_EQ(IntOf(layer.Find("TextureID").Values().First()), expected.textureId);
             }
           }
           EXPECT_EQ(l, mat.layers.size()) << place;
         }
         EXPECT_EQ(i, m.mtls.materials.size());
       }},
      {"Geoset", [](const Model& m) { return m.present[kGeos]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("Geoset");
         // The counts must agree before blocks and records are paired by index; the record kinds
         // below that have a block each do the same.
         ASSERT_EQ(blocks.size(), m.geos.geosets.size());
         for (std::size_t i = 0; i < blocks.size(); ++i)
           CheckGeoset(m.geos.geosets[i], blocks[i], s, "GEOS[" + std::to_string(i) + "]");
       }},
      {"GeosetAnim", [](const Model& m) { return m.present[kGeoa]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("GeosetAnim");
         ASSERT_EQ(blocks.size(), m.geoa.animations.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           const GeosetAnimation& g = m.geoa.animations[i];
           EXPECT_EQ(IntOf(blocks[i].Find("GeosetId").Values().First()), g.geosetId);
           if (g.hasAlphaTrack) ExpectTrack(s, blocks[i].Find("Alpha"), g.alphaTrack, "GEOA");
           if (g.hasColourTrack) ExpectTrack(s, blocks[i].Find("Color"), g.colourTrack, "GEOA");
           if (!g.hasColourTrack && blocks[i].Find("Color")) {
             // Blue first.
             const float bgr[3] = {g.unknown5, g.unknown4, g.unknown3};
             ExpectReals(s, blocks[i].Find("Color").Operands(), bgr, 3, "GEOA", "Color");
           }
         }
       }},
      {"Bone", [](const Model& m) { return m.present[kBone]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("Bone");
         ASSERT_EQ(blocks.size(), m.bone.bones.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           const NodeObject& n = m.bone.bones[i].nodes.at(0);
           EXPECT_EQ(IntOf(blocks[i].Find("ObjectId").Values().First()), n.objectId);
           if (n.hasTranslation)
             ExpectTrack(s, blocks[i].Find("Translation"), n.translation, "BONE");
           if (n.hasRotation) ExpectTrack(s, blocks[i].Find("Rotation"), n.rotation, "BONE");
           if (n.hasScaling) ExpectTrack(s, blocks[i].Find("Scaling"), n.scaling, "BONE");
         }
       }},
      {"Helper", [](const Model& m) { return m.present[kHelp]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("Helper");
         ASSERT_EQ(blocks.size(), m.help.nodes.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           const NodeObject& n = m.help.nodes[i];
           EXPECT_EQ(blocks[i].Values().First().Text(), FieldString(n.name.data(), 80, 80));
           const Item parent = blocks[i].Find("Parent");
           // A node without a parent has no statement, and the record holds -1 for it.
           EXPECT_EQ(parent ? IntOf(parent.Values().First()) : -1, n.parent);
           if (n.hasTranslation)
             ExpectTrack(s, blocks[i].Find("Translation"), n.translation, "HELP");
         }
       }},
      {"Attachment", [](const Model& m) { return m.present[kAtch]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("Attachment");
         ASSERT_EQ(blocks.size(), m.atch.attachments.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           const Attachment& a = m.atch.attachments[i];
           EXPECT_EQ(IntOf(blocks[i].Find("AttachmentID").Values().First()), a.extra2);
           if (a.hasVisibility) ExpectTrack(s, blocks[i].Find("Visibility"), a.visibility, "ATCH");
         }
       }},
      {"Light", [](const Model& m) { return m.present[kLite]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("Light");
         ASSERT_EQ(blocks.size(), m.lite.lights.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           const Light& l = m.lite.lights[i];
           // One keyword serves a fixed value and a track, so the number is compared only where
           // the statement is static.
           if (Item intensity = blocks[i].Find("Intensity"); intensity && intensity.IsStatic())
             ExpectReal(s, intensity.Values().First(), l.intensity, "LITE", "Intensity", 0);
           if (l.hasVisibilityTrack)
             ExpectTrack(s, blocks[i].Find("Visibility"), l.visibilityTrack, "LITE");
         }
       }},
      {"PivotPoints", [](const Model& m) { return m.present[kPivt]; },
       [](const Model& m, Saved& s) {
         std::size_t i = 0;
         for (Item point : s.Only("PivotPoints").Body()) {
           // Lines count the floats of the whole chunk: the y of the second point is
           // PivotPoints[4].
           ExpectReals(s, point.Values(), m.pivt.points.at(i).data(), 3, "PIVT", "PivotPoints",
                       3 * i);
           ++i;
         }
         EXPECT_EQ(i, m.pivt.points.size());
       }},
      {"ParticleEmitter2", [](const Model& m) { return m.present[kPre2]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("ParticleEmitter2");
         ASSERT_EQ(blocks.size(), m.pre2.emitters.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           const ParticleEmitter2& e = m.pre2.emitters[i];
           EXPECT_EQ(IntOf(blocks[i].Find("TextureID").Values().First()), e.textureId);
           if (e.hasVisibilityTrack)
             ExpectTrack(s, blocks[i].Find("Visibility"), e.visibilityTrack, "PRE2");
         }
       }},
      {"EventObject", [](const Model& m) { return m.present[kEvts]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("EventObject");
         ASSERT_EQ(blocks.size(), m.evts.events.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           std::size_t k = 0;
           // The body of EventTrack is bare frame numbers, compared with the keys' times.
           for (Item frame : blocks[i].Find("EventTrack").Body())
             EXPECT_EQ(IntOf(frame), m.evts.events[i].track.keys.at(k++).time);
           EXPECT_EQ(k, m.evts.events[i].track.keys.size());
         }
       }},
      {"Camera", [](const Model& m) { return m.present[kCams]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("Camera");
         ASSERT_EQ(blocks.size(), m.cams.cameras.size());
         for (std::size_t i = 0; i < blocks.size(); ++i) {
           const Camera& c = m.cams.cameras[i];
           ExpectReals(s, blocks[i].Find("Position").Operands(), c.position.data(), 3, "CAMS",
                       "Position");
           ExpectReal(s, blocks[i].Find("FieldOfView").Values().First(), c.fieldOfView, "CAMS",
                      "FieldOfView", 0);
         }
       }},
      {"CollisionShape", [](const Model& m) { return m.present[kClid]; },
       [](const Model& m, Saved& s) {
         const auto& blocks = s.Blocks("CollisionShape");
         ASSERT_EQ(blocks.size(), m.clid.shapes.size());
         // Compares the first vertex; the rest are covered by the rebuild.
         for (std::size_t i = 0; i < blocks.size(); ++i)
           ExpectReals(s, blocks[i].Find("Vertices").Body().First().Values(),
                       m.clid.shapes[i].vertices[0].data(), 3, "CLID", "Vertices");
       }},
      {"TextureAnims", [](const Model& m) { return !m.txan.animations.empty(); },
       [](const Model& m, Saved& s) {
         std::size_t i = 0;
         for (Item anim : s.Only("TextureAnims").Body()) {
           const TextureAnimation& t = m.txan.animations.at(i++);
           if (t.hasTranslation) ExpectTrack(s, anim.Find("Translation"), t.translation, "TXAN");
           if (t.hasRotation) ExpectTrack(s, anim.Find("Rotation"), t.rotation, "TXAN");
         }
         EXPECT_EQ(i, m.txan.animations.size());
       }},
      {"strays", [](const Model& m) { return !m.strays.empty(); },
       [](const Model& m, Saved& s) {
         for (const Model::Stray& stray : m.strays) {
           // This finds one of the stray lines, enough to show that there are some. Each stray is
           // then searched for in the whole text by its offset and bytes.
           const std::string line = s.Starting("stray ");
           EXPECT_FALSE(line.empty());
           EXPECT_NE(s.text.find(" " + std::to_string(stray.offset) + " " + Hex(stray.bytes)),
                     std::string::npos)
               << stray.offset;
         }
       }},
  };
  return kinds;
}

// The whole chunk bytes a `TAG bytes` line holds are those the MDX save
// writes for that chunk.
void CheckChunkBytesLines(const Model& m, const Saved& s) {
  // The model's own save is the standard, not the bytes it was loaded from, which may differ in a
  // damaged file. A chunk without a `bytes` line passes, as its text is checked elsewhere.
  const Bytes saved = m.SaveBytes();
  for (const test::ChunkSpan& c : test::TopLevelChunks(saved)) {
    const std::string line = s.Starting(c.tag + " bytes ");
    if (!line.empty()) EXPECT_EQ(line, c.tag + " bytes " + Hex(c.bytes)) << c.tag;
  }
}

// Declared early because tests above its definition end with it.
void ExpectChunksRebuilt(const Model& model, Saved& s);

struct Loaded {
  std::string name;
  Bytes file;
  // Held by pointer, so a growing list moves the pointer and the model stays where it is.
  std::unique_ptr<Model> model = std::make_unique<Model>();
};

const std::vector<Loaded>& Samples() {
  // Loaded by the first test that asks and shared by the rest. The file's bytes are kept beside
  // the model because the cut test loads parts of them again.
  static const std::vector<Loaded> samples = [] {
    std::vector<Loaded> all;
    for (const std::string& path : test::SampleFiles()) {
      // The reference is good until the next emplace_back, which may move the list; it is not used
      // past this turn of the loop.
      Loaded& s = all.emplace_back();
      s.name = std::filesystem::path(path).filename().string();
      s.file = test::ReadFile(path);
      s.model->Load(s.file.data(), s.file.size(), nullptr);
    }
    return all;
  }();
  return samples;
}

TEST(MdlSave, EveryRecordKindOfEverySampleReadsBackToItsBits) {
  if (Samples().empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
  // Counts how often each kind was checked. Without it a kind that no sample holds would pass
  // unseen; the kinds named at the end must have come up.
  std::map<std::string, std::size_t> seen;
  for (const Loaded& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    Saved saved(*sample.model);
    ASSERT_TRUE(saved.ok);
    std::size_t counts = 0;
    for (Item top : saved.tree.Top()) counts += CheckCounts(top);
    // At least one count has to be found, or a walk that finds nothing would look like success.
    EXPECT_GT(counts, 0u);
    for (const KindCase& kind : Kinds()) {
      if (!kind.holds(*sample.model)) continue;
      SCOPED_TRACE(kind.name);
      ++seen[kind.name];
      kind.check(*sample.model, saved);
    }
    CheckChunkBytesLines(*sample.model, saved);
  }
  // The kinds the samples hold, each checked somewhere.
  for (const char* kind : {"Version", "Model", "Sequences", "Textures", "Materials", "Geoset",
                           "Bone", "PivotPoints", "strays"})
    EXPECT_GT(seen[kind], 0u) << kind;
}

// What the text has no words for, each in the line of our own the header
// describes: bytes after a name's terminator, words without a keyword, a
// NaN's bits, a geoset whose blocks hold more than its text, a chunk no
// record holds.
TEST(MdlSave, OwnLinesCarryWhatTheTextCannotSay) {
  using test::MdxBuilder;
  // The two payloads and signs differ, so a line that carries the wrong NaN cannot match.
  const float nanSpeed = std::bit_cast<float>(0x7fc00001u);
  const float nanY = std::bit_cast<float>(0xffc00002u);
  MdxBuilder name;
  // Together the two texts fill the name field. The second lies behind the terminator of "Crate",
  // where the text cannot show it, so the whole field must appear in a `chars` line.
  name.Text("Crate", 80).Text("anim.mdx", 256);
  MdxBuilder modl =
      MdxBuilder().Append(name).I32(0).F32(27.5f).F32s({-1, -2, -3}).F32s({1, 2, 3}).I32(150);
  // After the interval 10 to 20 come the NaN speed, the looping word 2, a rarity of 0 and the
  // unnamed word 7; then the radius and extents, all 0.
  MdxBuilder seqs;
  seqs.Text("Stand", 80)
      .I32s({10, 20})
      .F32(nanSpeed)
      .I32s({2, 0, 7})
      .F32(0)
      .F32s({0, 0, 0})
      .F32s({0, 0, 0});
  MdxBuilder texs;
  // The path's 256 bytes and the 0 after them make up the 260-byte field. The last number is the
  // flag word, of which WrapWidth and WrapHeight cover 3.
  texs.I32(1).Text("a.blp", 256).I32(0).I32(7);
  // One vertex: the builder's one matrix group holds a matrix per vertex
  // and the list holds one, which only then agree.
  MdxBuilder clean = test::GeosetBody({1, nanY, 0}, {0, 0, 0});
  MdxBuilder kept = test::GeosetBody({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  // Four bytes after the last block, which no statement can express, so the record has to be
  // carried whole as GEOS[1].
  kept.I32(0x12345678);
  MdxBuilder stray;
  stray.I32s({1, 2});
  const Bytes file = MdxBuilder()
                         .Header(4, 800)
                         .Chunk("MODL", modl)
                         .Chunk("SEQS", seqs)
                         .Chunk("TEXS", texs)
                         .Chunk("GEOS", MdxBuilder().Sized(clean).Sized(kept))
                         .Chunk("ZZZZ", stray)
                         .Chunk("PIVT", MdxBuilder().F32s({0.5f, -0.0f, 3}))
                         .Build();
  Model model;
  model.Load(file.data(), file.size(), nullptr);
  // Makes sure the file was loaded as meant, both geosets read and the unknown chunk set aside,
  // before the lines are judged.
  ASSERT_EQ(model.geos.geosets.size(), 2u);
  ASSERT_EQ(model.strays.size(), 1u);
  Saved saved(model);
  ASSERT_TRUE(saved.ok);
  for (Item top : saved.tree.Top()) CheckCounts(top);
  EXPECT_EQ(saved.Only("Model").Values().First().Text(), "Crate");
  EXPECT_TRUE(saved.Has("MODL Model chars " + Hex(model.modl.name.data(), ModlChunk::kNameSize)));
  EXPECT_TRUE(saved.Has("SEQS[0] NonLooping 2"));
  EXPECT_TRUE(saved.Has("SEQS[0] unknown 7"));
  EXPECT_TRUE(saved.Has("SEQS[0] MoveSpeed[0] bits 7fc00001"));
  EXPECT_TRUE(saved.Has("TEXS[0] flags 7"));
  EXPECT_TRUE(saved.Has("GEOS[0] Vertices[1] bits ffc00002"));
  // One NaN does not force a geoset into a bytes line: its bits line and the text say everything.
  EXPECT_TRUE(saved.Starting("GEOS[0] bytes").empty());
  ByteWriter keptBytes;
  WriteFields(keptBytes, model.geos.geosets[1]);
  EXPECT_TRUE(saved.Has("GEOS[1] bytes " + Hex(keptBytes.Buffer())));
  // The stray line gives the chunk's place in the file as a decimal offset. Its bytes are the tag
  // 5a5a5a5a, the size 8 with its low byte first, then the words 1 and 2.
  const std::size_t at = std::string(file.begin(), file.end()).find("ZZZZ");
  EXPECT_TRUE(
      saved.Has("stray GEOS - - " + std::to_string(at) + " 5a5a5a5a08000000" + "0100000002000000"));
  // The size is the length of the points: no line says it.
  EXPECT_TRUE(saved.Starting("PIVT size").empty());
  // Negative zero keeps its sign in the text.
  EXPECT_EQ(saved.Only("PivotPoints").Body().First().Values().Count(), 3u);
  EXPECT_NE(saved.text.find("{ 0.5, -0, 3 }"), std::string::npos);
  // The NaN speed appears as 0 here and its bits are in the line checked above.
  EXPECT_NE(saved.text.find("MoveSpeed 0,"), std::string::npos);
  EXPECT_NE(saved.text.find("\tBoundsRadius 27.5,\n"), std::string::npos);
  ExpectChunksRebuilt(model, saved);
}

// Nodes and geoset animations: a type word beyond the block's kind, flags
// without a keyword and a fixed colour beside its track go to lines; a
// node that keeps a replaced track is carried whole; Hermite tangents and
// colour keys read back in the file's order.
TEST(MdlSave, NodesAndGeosetAnimationsCarryTheirWords) {
  using test::Inclusive;
  using test::MdxBuilder;
  using test::NodeRecord;
  using test::TrackRecord;
  // Two translation tracks in one node. The record has room for one and keeps the other aside, and
  // a block with a single Translation cannot say both.
  MdxBuilder twice = TrackRecord("KGTR", 1, 1, 3);
  twice.Append(TrackRecord("KGTR", 1, 2, 3, 5.0f));
  const MdxBuilder help =
      MdxBuilder()
          .Append(NodeRecord("Root", 0, -1, 0x108, TrackRecord("KGTR", 1, 2, 3)))
          .Append(NodeRecord("Twice", 1, 0, 0, twice))
          .Append(NodeRecord("Turn", 2, 0, 0, TrackRecord("KGRT", 2, 3, 4)));
  MdxBuilder geoa;
  // A fixed alpha of 0.5, flags 3, a fixed colour and geoset 0, then a colour track. DropShadow
  // stands for bit 1 of the flags; bit 2 has no word.
  geoa.F32(0.5f).I32(3).F32s({0.1f, 0.2f, 0.3f}).I32(0).Append(TrackRecord("KGAC", 3, 2, 3));
  const Bytes file = MdxBuilder()
                         .Header(4, 800)
                         .Chunk("MODL", test::ModlBody("Nodes"))
                         .Chunk("GEOA", Inclusive(geoa))
                         .Chunk("HELP", help)
                         .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0, 1, 1, 1, 2, 2, 2}))
                         .Build();
  Model model;
  model.Load(file.data(), file.size(), nullptr);
  ASSERT_EQ(model.help.nodes.size(), 3u);
  ASSERT_EQ(model.geoa.animations.size(), 1u);
  ASSERT_TRUE(model.geoa.animations[0].hasColourTrack);
  // The case depends on this: if nothing were kept, HELP[1] would need no bytes line.
  ASSERT_FALSE(model.help.nodes[1].kept.empty());
  Saved saved(model);
  ASSERT_TRUE(saved.ok);
  for (Item top : saved.tree.Top()) CheckCounts(top);
  for (const KindCase& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    if (kind.holds(model)) kind.check(model, saved);
  }
  // Billboarded is a word; the bone bit 0x100 is none of a helper's.
  EXPECT_TRUE(saved.Blocks("Helper").at(0).Find("Billboarded"));
  // 0x108 is 264. The line holds the whole type and not just the bit left over, so a reader takes
  // it in place of the words.
  EXPECT_TRUE(saved.Has("HELP[0] NodeType 264"));
  EXPECT_TRUE(saved.Starting("HELP[0] bytes").empty());
  ByteWriter twiceBytes;
  model.help.nodes[1].Write(twiceBytes);
  EXPECT_TRUE(saved.Has("HELP[1] bytes " + Hex(twiceBytes.Buffer())));
  EXPECT_TRUE(saved.Starting("HELP[2]").empty());
  ExpectTrack(saved, saved.Blocks("Helper").at(2).Find("Rotation"), model.help.nodes[2].rotation,
              "HELP[2]");
  EXPECT_TRUE(saved.Has("GEOA[0] flags 3"));
  // The track occupies the `Color` keyword, so the fixed colour moves to bits lines. They use the
  // text's order: index 0 is 0.3, the last of the three in the file.
  EXPECT_TRUE(saved.Has("GEOA[0] Color[0] bits " + Bits(0.3f)));
  EXPECT_TRUE(saved.Has("GEOA[0] Color[2] bits " + Bits(0.1f)));
  EXPECT_TRUE(saved.Starting("GEOA[0] bytes").empty());
  EXPECT_TRUE(saved.Starting("GEOA[0] Alpha").empty());
  const Item anim = saved.Only("GeosetAnim");
  // There is no alpha track, so 0.5 stands in the text as a static statement and needs no line.
  ASSERT_TRUE(anim.Find("Alpha") && anim.Find("Alpha").IsStatic());
  EXPECT_TRUE(anim.Find("DropShadow"));
  EXPECT_TRUE(saved.Starting("GEOA size").empty());
  EXPECT_TRUE(saved.Starting("HELP size").empty());
}

// ---- The chunks whose text gives every byte back ---------------------------
//
// A reader of a few fixed-record chunks, enough to show that their blocks
// and our own lines hold every byte the MDX save writes of them.

class Rebuild {
 public:
  // Splits each line at its last space: `SEQS[0] NonLooping 2` is stored as "2" under "SEQS[0]
  // NonLooping". The methods below ask for such keys before they turn to the text.
  explicit Rebuild(const Saved& s) {
    for (const std::string& line : s.own) {
      const std::size_t last = line.rfind(' ');
      lines_[line.substr(0, last)] = line.substr(last + 1);
    }
  }
  // Null means that no line was written and the text alone gives the value. The pointer is good as
  // long as this object lives, since the map is not changed after construction.
  const std::string* Line(const std::string& key) const {
    auto it = lines_.find(key);
    return it == lines_.end() ? nullptr : &it->second;
  }
  static std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    if (hex == "-") return out;
    // Two digits make a byte: "5a08" gives 5a and 08. A single digit left at the end is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
      out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
  }
  // A fixed field: the text, then zeros, or the whole field from its line.
  void Chars(ByteWriter& w, const std::string& place, const std::string& keyword,
             std::string_view text, std::size_t width) const {
    // The line holds the full field, with the bytes behind the terminator, so it takes the place
    // of the text and is not merged with it.
    if (const std::string* hex = Line(place + " " + keyword + " chars")) {
      w.Kept(FromHex(*hex));
      return;
    }
    // Cut first, then padded: "Stand" in a field of 80 is followed by 75 zeros, and a longer text
    // cannot push the next field out of place.
    std::string field(text.substr(0, width));
    field.resize(width, '\0');
    w.Bytes(field.data(), width);
  }
  float RealOf(Item number, const std::string& place, const std::string& keyword,
               std::size_t k) const {
    // The bits line is looked up last and overrides the text, because a NaN's text is a valid 0.
    // With neither number nor line the result is 0.
    float v = 0;
    if (number) EXPECT_EQ(number.Real(v), NumberRead::kOk);
    if (const std::string* bits = Line(place + " " + keyword + "[" + std::to_string(k) + "] bits"))
      v = std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(*bits, nullptr, 16)));
    return v;
  }
  void Reals(ByteWriter& w, Item statement, const std::string& place, const std::string& keyword,
             std::size_t n) const {
    std::vector<Item> numbers;
    if (statement)
      for (Item number : statement.Operands()) numbers.push_back(number);
    // Writes n floats whatever the statement holds, so the fields after them keep their offsets. A
    // place without a number is still looked up, as its value may be in a line.
    for (std::size_t k = 0; k < n; ++k)
      w.F32(RealOf(k < numbers.size() ? numbers[k] : Item(), place, keyword, k));
  }
  std::int32_t IntOr(Item statement, const std::string& place, const std::string& word,
                     std::int32_t otherwise) const {
    // The line comes first, then the statement's first operand, then the default. Some callers
    // pass an empty Item and put what a keyword's presence means into the default; others pass "-"
    // where they look for no line of their own.
    if (const std::string* v = Line(place + " " + word)) return std::stoi(*v);
    return statement ? static_cast<std::int32_t>(IntOf(statement.Operands().First())) : otherwise;
  }
  // Tag, the size from its line, the records, the kept bytes.
  Bytes Chunk(const char* tag, const ByteWriter& records) const {
    ByteWriter w;
    w.Tag(tag);
    // Without its line the size is the length of what follows.
    const std::string* size = Line(std::string(tag) + " size");
    Bytes kept;
    if (const std::string* line = Line(std::string(tag) + " kept")) kept = FromHex(*line);
    // The size leaves out the tag and itself but includes the kept bytes. Two pivot points of 12
    // bytes with 3 kept bytes give 27.
    w.I32(size ? std::stoi(*size) : static_cast<std::int32_t>(records.Size() + kept.size()));
    w.Kept(records.Buffer());
    w.Kept(kept);
    return w.Buffer();
  }

 private:
  std::map<std::string, std::string> lines_;
};

Bytes RebuildSeqs(const Rebuild& r, Item block) {
  ByteWriter w;
  std::size_t i = 0;
  for (Item anim : block.Body()) {
    const std::string place = "SEQS[" + std::to_string(i++) + "]";
    // The order of these writes is the record's layout: 80 bytes of name, 8 of interval, 20 for
    // speed, looping, rarity, unknown and radius, and 24 of extents, 132 in all.
    r.Chars(w, place, "Anim", anim.Values().First().Text(), 80);
    const Items interval = anim.Find("Interval").Operands();
    for (Item frame : interval) w.I32(static_cast<std::int32_t>(IntOf(frame)));
    r.Reals(w, anim.Find("MoveSpeed"), place, "MoveSpeed", 1);
    // The keyword has no number, so its presence gives 1 or 0, and a line replaces that: `SEQS[0]
    // NonLooping 2` writes 2.
    w.I32(r.IntOr(Item(), place, "NonLooping", anim.Find("NonLooping") ? 1 : 0));
    r.Reals(w, anim.Find("Rarity"), place, "Rarity", 1);
    w.I32(r.IntOr(Item(), place, "unknown", 0));
    r.Reals(w, anim.Find("BoundsRadius"), place, "BoundsRadius", 1);
    r.Reals(w, anim.Find("MinimumExtent"), place, "MinimumExtent", 3);
    r.Reals(w, anim.Find("MaximumExtent"), place, "MaximumExtent", 3);
  }
  return r.Chunk("SEQS", w);
}

Bytes RebuildTexs(const Rebuild& r, Item block) {
  ByteWriter w;
  std::size_t i = 0;
  for (Item bitmap : block.Body()) {
    const std::string place = "TEXS[" + std::to_string(i++) + "]";
    w.I32(r.IntOr(bitmap.Find("ReplaceableId"), place, "-", 0));
    r.Chars(w, place, "Image", bitmap.Find("Image").Values().First().Text(), 260);
    // Rebuilds the flag word from its two keywords; a `flags` line replaces it whole when other
    // bits were set. Each record is 4 + 260 + 4 = 268 bytes.
    const std::int32_t words =
        (bitmap.Find("WrapWidth") ? 1 : 0) | (bitmap.Find("WrapHeight") ? 2 : 0);
    w.I32(r.IntOr(Item(), place, "flags", words));
  }
  return r.Chunk("TEXS", w);
}

Bytes RebuildGlbs(const Rebuild& r, Item block) {
  ByteWriter w;
  for (Item duration : block.Body())
    w.I32(static_cast<std::int32_t>(IntOf(duration.Values().First())));
  return r.Chunk("GLBS", w);
}

Bytes RebuildPivt(const Rebuild& r, Item block) {
  ByteWriter w;
  // Not reset for each point, since the lines count the floats of the whole chunk.
  std::size_t k = 0;
  for (Item point : block.Body())
    for (Item number : point.Values()) w.F32(r.RealOf(number, "PIVT", "PivotPoints", k++));
  return r.Chunk("PIVT", w);
}

Bytes RebuildModl(const Rebuild& r, Item block) {
  ByteWriter w;
  r.Chars(w, "MODL", "Model", block.Values().First().Text(), ModlChunk::kNameSize);
  // No statement gives this field, so it is 0 unless a line says otherwise. 36 bytes follow the
  // name: this word, the radius, six extents and the blend time.
  w.I32(r.IntOr(Item(), "MODL", "unknown1", 0));
  r.Reals(w, block.Find("BoundsRadius"), "MODL", "BoundsRadius", 1);
  r.Reals(w, block.Find("MinimumExtent"), "MODL", "MinimumExtent", 3);
  r.Reals(w, block.Find("MaximumExtent"), "MODL", "MaximumExtent", 3);
  w.I32(static_cast<std::int32_t>(IntOf(block.Find("BlendTime").Values().First())));
  return r.Chunk("MODL", w);
}

// A geoset's blocks in MDX order, each counting its entries; a geoset
// whose line carries its bytes is those bytes.
Bytes RebuildGeos(const Rebuild& r, const std::vector<Item>& geosets, std::int32_t version) {
  ByteWriter w;
  for (std::size_t i = 0; i < geosets.size(); ++i) {
    const std::string place = "GEOS[" + std::to_string(i) + "]";
    // The line holds the record as it was saved, its size included, so nothing is added around it.
    if (const std::string* bytes = r.Line(place + " bytes")) {
      w.Kept(Rebuild::FromHex(*bytes));
      continue;
    }
    const Item g = geosets[i];
    ByteWriter b;
    // The number after the tag counts elements, not floats: three vertices give 3 and then nine
    // floats. A missing block still writes its tag with 0, and k runs on over the elements to
    // match the NaN lines.
    auto list = [&](const char* tag, Item block, const char* keyword) {
      b.Tag(tag);
      b.I32(static_cast<std::int32_t>(block ? block.Body().Count() : 0));
      std::size_t k = 0;
      if (block)
        for (Item element : block.Body())
          for (Item number : element.Values()) b.F32(r.RealOf(number, place, keyword, k++));
    };
    list("VRTX", g.Find("Vertices"), "Vertices");
    list("NRMS", g.Find("Normals"), "Normals");
    const Items indices = g.Find("Faces").Find("Triangles").Body().First().Values();
    // The text does not state this entry: one group, with the fixed number 4, holding all the
    // indices. A geoset with other groups could match only through its bytes line.
    b.Tag("PTYP");
    b.I32(1);
    b.I32(4);
    b.Tag("PCNT");
    b.I32(1);
    b.I32(static_cast<std::int32_t>(indices.Count()));
    b.Tag("PVTX");
    b.I32(static_cast<std::int32_t>(indices.Count()));
    // The file has 16-bit indices. One above 32767 turns negative in the cast but keeps its two
    // bytes: 40000 becomes -25536, and both are 9c40 in hex.
    for (Item index : indices) b.I16(static_cast<std::int16_t>(IntOf(index)));
    const Item groups = g.Find("VertexGroup");
    b.Tag("GNDX");
    b.I32(static_cast<std::int32_t>(groups ? groups.Body().Count() : 0));
    if (groups)
      for (Item group : groups.Body()) {
        const std::uint8_t byte = static_cast<std::uint8_t>(IntOf(group));
        b.Bytes(&byte, 1);
      }
    const Item matrices = g.Find("Groups");
    b.Tag("MTGC");
    b.I32(static_cast<std::int32_t>(matrices.Body().Count()));
    // The group sizes come before any id in the file, so the ids wait here. Lists of one and two
    // ids write the sizes 1, 2 first, then a count of 3 and the ids.
    std::vector<std::int32_t> ids;
    for (Item m : matrices.Body()) {
      b.I32(static_cast<std::int32_t>(m.Operands().Count()));
      for (Item id : m.Operands()) ids.push_back(static_cast<std::int32_t>(IntOf(id)));
    }
    b.Tag("MATS");
    b.I32(static_cast<std::int32_t>(ids.size()));
    for (std::int32_t id : ids) b.I32(id);
    b.I32(static_cast<std::int32_t>(IntOf(g.Find("MaterialID").Values().First())));
    b.I32(static_cast<std::int32_t>(IntOf(g.Find("SelectionGroup").Values().First())));
    // Unselectable stands for 4 and its absence for 0; any other value needs the line.
    b.I32(r.IntOr(Item(), place, "SelectionFlags", g.Find("Unselectable") ? 4 : 0));
    // These fields exist above version 800 and stand between the flags and the extents, so writing
    // them for an older file would shift the rest of the record.
    if (version > 800) {
      b.I32(static_cast<std::int32_t>(IntOf(g.Find("LevelOfDetail").Values().First())));
      const Item name = g.Find("Name");
      r.Chars(b, place, "Name", name ? name.Values().First().Text() : "", 80);
    }
    // One layout for the geoset and for each of its animations. `at` tells them apart in the NaN
    // lines, as in `GEOS[0].Anim[1] MinimumExtent[2] bits`.
    auto extent = [&](Item block, const std::string& at) {
      r.Reals(b, block.Find("BoundsRadius"), at, "BoundsRadius", 1);
      r.Reals(b, block.Find("MinimumExtent"), at, "MinimumExtent", 3);
      r.Reals(b, block.Find("MaximumExtent"), at, "MaximumExtent", 3);
    };
    extent(g, place);
    // Gathered first because their number is written ahead of them.
    std::vector<Item> anims;
    for (Item item : g.Body())
      if (item.IsStatement() && item.Text() == "Anim") anims.push_back(item);
    b.I32(static_cast<std::int32_t>(anims.size()));
    for (std::size_t e = 0; e < anims.size(); ++e)
      extent(anims[e], place + ".Anim[" + std::to_string(e) + "]");
    if (version > 800) {
      // Unlike the normals, these blocks are left out altogether when the text lacks them; an
      // empty one with a count of 0 would add bytes.
      if (const Item tangents = g.Find("Tangents")) list("TANG", tangents, "Tangents");
      if (const Item skin = g.Find("SkinWeights")) {
        b.Tag("SKIN");
        // Counts bytes here, where the text's own count is of vertices: three vertices give 24.
        b.I32(static_cast<std::int32_t>(skin.Body().Count()));
        for (Item number : skin.Body()) {
          const std::uint8_t byte = static_cast<std::uint8_t>(IntOf(number));
          b.Bytes(&byte, 1);
        }
      }
    }
    // The number of sets comes first, then each as a block with its own count; with no sets the
    // tag and a 0 remain.
    std::vector<Item> sets;
    for (Item item : g.Body())
      if (item.IsStatement() && item.Text() == "TVertices") sets.push_back(item);
    b.Tag("UVAS");
    b.I32(static_cast<std::int32_t>(sets.size()));
    for (Item set : sets) list("UVBS", set, "TVertices");
    // The size includes its own four bytes, so a body of 200 bytes is preceded by 204.
    w.I32(static_cast<std::int32_t>(b.Size() + 4));
    w.Kept(b.Buffer());
  }
  return r.Chunk("GEOS", w);
}

// A track block in MDX: tag, its keys' count, interpolation, global
// sequence, keys with tangents past linear.
void RebuildTrack(ByteWriter& b, const char* tag, Item track, std::size_t width,
                  bool words = false) {
  // A word's place in this list is the number the file stores, so the order must not change:
  // Hermite is 2.
  static constexpr std::string_view kWords[] = {"DontInterp", "Linear", "Hermite", "Bezier"};
  std::int32_t lineType = 0, keys = 0;
  for (Item item : track.Body()) {
    keys += item.IsKey();
    for (std::int32_t t = 0; t < 4; ++t)
      if (item.IsStatement() && item.Text() == kWords[t]) lineType = t;
  }
  b.Tag(tag);
  b.I32(keys);
  b.I32(lineType);
  const Item global = track.Find("GlobalSeqId");
  // No GlobalSeqId statement means -1, since 0 is a valid sequence.
  b.I32(global ? static_cast<std::int32_t>(IntOf(global.Values().First())) : -1);
  auto value = [&](Item v) {
    std::vector<Item> numbers;
    if (v.IsNumber())
      numbers.push_back(v);
    else
      for (Item n : v.IsStatement() ? v.Operands() : v.Values()) numbers.push_back(n);
    ASSERT_EQ(numbers.size(), width);
    for (Item n : numbers) {
      // Texture ids are integers, so they go through Word32; read as floats, an id of 1 would be
      // stored as 3f800000. The float path takes the text as it is, so a NaN in a key can match
      // only through the record's bytes line.
      if (words) {
        std::uint32_t word = 0;
        EXPECT_EQ(n.Word32(word), NumberRead::kOk);
        b.U32(word);
      } else {
        float f = 0;
        EXPECT_EQ(n.Real(f), NumberRead::kOk);
        b.F32(f);
      }
    }
  };
  for (Item key : track.Body()) {
    if (!key.IsKey()) continue;
    b.I32(static_cast<std::int32_t>(IntOf(key.Frame())));
    value(key.Value());
    // Hermite and Bezier keys carry two tangents of the value's width after the value. For the
    // other two words any tangent in the text would be ignored.
    if (lineType > 1) {
      const Item in = key.Tangent("InTan"), out = key.Tangent("OutTan");
      value(width == 1 ? in.Operands().First() : in);
      value(width == 1 ? out.Operands().First() : out);
    }
  }
}

// A node object: its header (the type from its line, or the block's kind
// bit and its words), then its tracks as translation, rotation, scaling.
void RebuildNode(ByteWriter& w, const Rebuild& r, Item block, const std::string& place,
                 std::uint32_t kindBit) {
  ByteWriter b;
  r.Chars(b, place, std::string(block.Text()), block.Values().First().Text(), 80);
  // The type word goes at byte 92 of the finished record, behind 4 bytes of size, 80 of name and 8
  // of ids; the emitter code relies on this offset.
  b.I32(static_cast<std::int32_t>(IntOf(block.Find("ObjectId").Values().First())));
  const Item parent = block.Find("Parent");
  b.I32(parent ? static_cast<std::int32_t>(IntOf(parent.Values().First())) : -1);
  std::uint32_t type = kindBit;
  for (Item item : block.Body()) {
    if (!item.IsStatement()) continue;
    // Each word in DontInherit adds a bit: 1 for Translation, 2 for Rotation, and 4 for anything
    // else.
    if (item.Text() == "DontInherit")
      for (Item word : item.Body())
        type |= word.Text() == "Translation" ? 1 : word.Text() == "Rotation" ? 2 : 4;
    static constexpr std::pair<std::uint32_t, std::string_view> kWords[] = {
        {0x8, "Billboarded"},
        {0x10, "BillboardedLockX"},
        {0x20, "BillboardedLockY"},
        {0x40, "BillboardedLockZ"},
        {0x80, "CameraAnchored"}};
    for (const auto& [bit, word] : kWords)
      if (item.Text() == word) type |= bit;
  }
  // The type collected from the words is used only when no line gives it. A helper with
  // Billboarded collects 8, but with `NodeType 264` that number is written instead.
  b.I32(r.IntOr(Item(), place, "NodeType", static_cast<std::int32_t>(type)));
  // Tracks follow in this fixed order, whatever their order in the text. Rotations have four
  // numbers to a value, the other two have three.
  if (const Item t = block.Find("Translation")) RebuildTrack(b, "KGTR", t, 3);
  if (const Item t = block.Find("Rotation")) RebuildTrack(b, "KGRT", t, 4);
  if (const Item t = block.Find("Scaling")) RebuildTrack(b, "KGSC", t, 3);
  w.I32(static_cast<std::int32_t>(b.Size() + 4));
  w.Kept(b.Buffer());
}

// A fixed value: its static statement, or from its line beside a track,
// or `def`; in the text's order.
std::vector<float> FixedValue(const Rebuild& r, Item block, const std::string& place,
                              const std::string& keyword, std::vector<float> def) {
  const Item statement = block.Find(keyword);
  // A static statement holds the value itself. It passes through a writer so that a NaN's line is
  // applied, and the bytes are then copied back as floats with their bits intact.
  if (statement && statement.IsStatic()) {
    ByteWriter w;
    r.Reals(w, statement, place, keyword, def.size());
    std::memcpy(def.data(), w.Buffer().data(), 4 * def.size());
    return def;
  }
  // With a track under the keyword, or no statement, the value is in a line or is the default. The
  // line is looked for explicitly because its bits may be 0: `Color[0] bits 00000000` must give 0,
  // not the default 1.
  for (std::size_t k = 0; k < def.size(); ++k)
    def[k] = r.RealOf(Item(), place, keyword, k) == 0 &&
                     !r.Line(place + " " + keyword + "[" + std::to_string(k) + "] bits")
                 ? def[k]
                 : r.RealOf(Item(), place, keyword, k);
  return def;
}
void PutReals(ByteWriter& w, const std::vector<float>& v, bool reversed = false) {
  // Reversed order turns the text's colours into the file's: 0.3, 0.2, 0.1 is written as 0.1, 0.2,
  // 0.3.
  for (std::size_t k = 0; k < v.size(); ++k) w.F32(v[reversed ? v.size() - 1 - k : k]);
}

// Records of a kind one top-level block each, carried whole by their line
// when it has one.
template <typename Each>
Bytes RebuildEach(const Rebuild& r, const char* tag, const std::vector<Item>& blocks, Each each) {
  ByteWriter w;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The place is the tag with the block's index among its kind, the form the lines use. No
    // blocks still gives a chunk with just a tag and a size, which the comparison ignores if the
    // model saved none.
    const std::string place = std::string(tag) + "[" + std::to_string(i) + "]";
    if (const std::string* bytes = r.Line(place + " bytes"))
      w.Kept(Rebuild::FromHex(*bytes));
    else
      each(w, blocks[i], place);
  }
  return r.Chunk(tag, w);
}

// The chunks of nodes, geoset animations, lights and cameras.
std::map<std::string, Bytes> RebuildAnimated(const Rebuild& r, Saved& s, std::int32_t version) {
  std::map<std::string, Bytes> out;
  out["HELP"] = RebuildEach(r, "HELP", s.Blocks("Helper"),
                            [&](ByteWriter& w, Item b, auto& at) { RebuildNode(w, r, b, at, 0); });
  out["BONE"] = RebuildEach(r, "BONE", s.Blocks("Bone"), [&](ByteWriter& w, Item b, auto& at) {
    RebuildNode(w, r, b, at, 0x100);
    for (const char* keyword : {"GeosetId", "GeosetAnimId"}) {
      // Either id may be a word in place of a number, which is stored as -1. The two follow the
      // node without a size of their own around them.
      const Item v = b.Find(keyword).Values().First();
      w.I32(v.IsWord() ? -1 : static_cast<std::int32_t>(IntOf(v)));
    }
  });
  out["ATCH"] =
      RebuildEach(r, "ATCH", s.Blocks("Attachment"), [&](ByteWriter& w, Item b, auto& at) {
        // The node has its own size inside and the attachment another around everything, so the
        // record is built apart and measured before it is written.
        ByteWriter body;
        RebuildNode(body, r, b, at, 0x800);
        const Item path = b.Find("Path");
        r.Chars(body, at, "Path", path ? path.Values().First().Text() : "", 260);
        body.I32(static_cast<std::int32_t>(IntOf(b.Find("AttachmentID").Values().First())));
        if (const Item v = b.Find("Visibility")) RebuildTrack(body, "KATV", v, 1);
        w.I32(static_cast<std::int32_t>(body.Size() + 4));
        w.Kept(body.Buffer());
      });
  out["EVTS"] =
      RebuildEach(r, "EVTS", s.Blocks("EventObject"), [&](ByteWriter& w, Item b, auto& at) {
        RebuildNode(w, r, b, at, 0x400);
        const Item track = b.Find("EventTrack");
        // The event keys stand behind the node, outside its size. Their global sequence has no
        // statement read here: it is -1 unless a line gives it.
        w.Tag("KEVT");
        w.I32(static_cast<std::int32_t>(track.Body().Count()));
        w.I32(r.IntOr(Item(), at, "GlobalSeqId", -1));
        for (Item frame : track.Body()) w.I32(static_cast<std::int32_t>(IntOf(frame)));
      });
  out["GEOA"] =
      RebuildEach(r, "GEOA", s.Blocks("GeosetAnim"), [&](ByteWriter& w, Item b, auto& at) {
        ByteWriter body;
        // The fixed alpha and colour are in the record even if they are animated, so they are
        // written first in either case; the tracks come after the geoset id.
        PutReals(body, FixedValue(r, b, at, "Alpha", {1}));
        body.I32(r.IntOr(Item(), at, "flags", b.Find("DropShadow") ? 1 : 0));
        PutReals(body, FixedValue(r, b, at, "Color", {1, 1, 1}), true);
        body.I32(static_cast<std::int32_t>(IntOf(b.Find("GeosetId").Values().First())));
        // The keyword names either a fixed value or a track. FixedValue has used the static form,
        // so only a track is left to write here.
        if (const Item t = b.Find("Alpha"); t && !t.IsStatic()) RebuildTrack(body, "KGAO", t, 1);
        if (const Item t = b.Find("Color"); t && !t.IsStatic()) RebuildTrack(body, "KGAC", t, 3);
        w.I32(static_cast<std::int32_t>(body.Size() + 4));
        w.Kept(body.Buffer());
      });
  out["LITE"] = RebuildEach(r, "LITE", s.Blocks("Light"), [&](ByteWriter& w, Item b, auto& at) {
    ByteWriter body;
    RebuildNode(body, r, b, at, 0x200);
    // Without one of the three words the type is -1, unless a LightType line gives the number.
    const std::int32_t type = b.Find("Omnidirectional") ? 0
                              : b.Find("Directional")   ? 1
                              : b.Find("Ambient")       ? 2
                                                        : -1;
    body.I32(r.IntOr(Item(), at, "LightType", type));
    PutReals(body, FixedValue(r, b, at, "AttenuationStart", {0}));
    PutReals(body, FixedValue(r, b, at, "AttenuationEnd", {0}));
    PutReals(body, FixedValue(r, b, at, "Color", {1, 1, 1}), true);
    PutReals(body, FixedValue(r, b, at, "Intensity", {0}));
    PutReals(body, FixedValue(r, b, at, "AmbColor", {1, 1, 1}), true);
    PutReals(body, FixedValue(r, b, at, "AmbIntensity", {0}));
    // The text has no word for this field: its value comes from bits in a line or is 0. Older
    // versions do not have it, and writing it there would shift the tracks.
    if (version >= 1200) body.F32(r.RealOf(Item(), at, "ShadowIntensity", 0));
    static constexpr std::pair<const char*, const char*> kTracks[] = {
        {"KLAS", "AttenuationStart"}, {"KLAE", "AttenuationEnd"}, {"KLAC", "Color"},
        {"KLAI", "Intensity"},        {"KLBI", "AmbIntensity"},   {"KLBC", "AmbColor"},
        {"KLAV", "Visibility"}};
    // The tag's fourth letter gives the width: KLAC and KLBC hold colours of three numbers, the
    // others a single one.
    for (const auto& [tag, keyword] : kTracks)
      if (const Item t = b.Find(keyword); t && !t.IsStatic())
        RebuildTrack(body, tag, t, std::string_view(tag).substr(3) == "C" ? 3 : 1);
    w.I32(static_cast<std::int32_t>(body.Size() + 4));
    w.Kept(body.Buffer());
  });
  out["CAMS"] = RebuildEach(r, "CAMS", s.Blocks("Camera"), [&](ByteWriter& w, Item b, auto& at) {
    ByteWriter body;
    r.Chars(body, at, "Camera", b.Values().First().Text(), 80);
    r.Reals(body, b.Find("Position"), at, "Position", 3);
    r.Reals(body, b.Find("FieldOfView"), at, "FieldOfView", 1);
    r.Reals(body, b.Find("FarClip"), at, "FarClip", 1);
    r.Reals(body, b.Find("NearClip"), at, "NearClip", 1);
    const Item target = b.Find("Target");
    // The target has a Position of its own, so its lines are told apart by `.Target` in their
    // place.
    r.Reals(body, target.Find("Position"), at + ".Target", "Position", 3);
    if (const Item t = b.Find("Translation")) RebuildTrack(body, "KCTR", t, 3);
    if (const Item t = target.Find("Translation")) RebuildTrack(body, "KTTR", t, 3);
    // A camera's rotation is one number to a key, unlike the four of a node.
    if (const Item t = b.Find("Rotation")) RebuildTrack(body, "KCRL", t, 1);
    w.I32(static_cast<std::int32_t>(body.Size() + 4));
    w.Kept(body.Buffer());
  });
  out["PRE2"] =
      RebuildEach(r, "PRE2", s.Blocks("ParticleEmitter2"), [&](ByteWriter& w, Item b, auto& at) {
        ByteWriter body;
        RebuildNode(body, r, b, at, 0x1000);
        // The emitter's flag words are bits of its node's type.
        std::uint32_t type;
        // Reads back the type that RebuildNode wrote: 4 bytes of size, 80 of name, 4 of object id
        // and 4 of parent come to 92.
        std::memcpy(&type, body.Buffer().data() + 92, 4);
        // A NodeType line already holds the full type, so the words are added only without one.
        // The patch has to happen after the node is built, because RebuildNode does not know these
        // words.
        if (!r.Line(at + " NodeType")) {
          static constexpr std::pair<std::uint32_t, std::string_view> kWords[] = {
              {0x10000, "SortPrimsFarZ"}, {0x20000, "LineEmitter"}, {0x80000, "ModelSpace"},
              {0x8000, "Unshaded"},       {0x40000, "Unfogged"},    {0x100000, "XYQuad"}};
          for (const auto& [bit, word] : kWords)
            if (b.Find(word)) type |= bit;
          std::memcpy(body.Buffer().data() + 92, &type, 4);
        }
        for (const char* keyword : {"Speed", "Variation", "Latitude", "Gravity"})
          PutReals(body, FixedValue(r, b, at, keyword, {0}));
        r.Reals(body, b.Find("LifeSpan"), at, "LifeSpan", 1);
        for (const char* keyword : {"EmissionRate", "Width", "Length"})
          PutReals(body, FixedValue(r, b, at, keyword, {0}));
        // One of five words gives the mode; with none of them it is -1 or the number in the line.
        const std::int32_t filter = b.Find("Blend")        ? 0
                                    : b.Find("Additive")   ? 1
                                    : b.Find("Modulate")   ? 2
                                    : b.Find("Modulate2x") ? 3
                                    : b.Find("AlphaKey")   ? 4
                                                           : -1;
        body.I32(r.IntOr(Item(), at, "FilterMode", filter));
        body.I32(r.IntOr(b.Find("Rows"), at, "-", 0));
        body.I32(r.IntOr(b.Find("Columns"), at, "-", 0));
        const std::int32_t end = b.Find("Head") ? 0 : b.Find("Tail") ? 1 : b.Find("Both") ? 2 : -1;
        body.I32(r.IntOr(Item(), at, "HeadOrTail", end));
        r.Reals(body, b.Find("TailLength"), at, "TailLength", 1);
        r.Reals(body, b.Find("Time"), at, "Time", 1);
        std::size_t k = 0;
        // k runs across all the segments to match the lines, while c restarts for each. The three
        // numbers are read in the text's order and written from last to first.
        for (Item colour : b.Find("SegmentColor").Body()) {
          float v[3];
          std::size_t c = 0;
          for (Item n : colour.Operands()) v[c++] = r.RealOf(n, at, "SegmentColor", k++);
          for (int c2 = 2; c2 >= 0; --c2) body.F32(v[c2]);
        }
        // The three-part alpha is stored as bytes, not floats, so it is read as integers.
        for (Item a : b.Find("Alpha").Operands()) {
          const std::uint8_t byte = static_cast<std::uint8_t>(IntOf(a));
          body.Bytes(&byte, 1);
        }
        r.Reals(body, b.Find("ParticleScaling"), at, "ParticleScaling", 3);
        for (const char* keyword :
             {"LifeSpanUVAnim", "DecayUVAnim", "TailUVAnim", "TailDecayUVAnim"})
          for (Item n : b.Find(keyword).Operands()) body.I32(static_cast<std::int32_t>(IntOf(n)));
        body.I32(static_cast<std::int32_t>(IntOf(b.Find("TextureID").Values().First())));
        body.I32(r.IntOr(Item(), at, "Squirt", b.Find("Squirt") ? 1 : 0));
        body.I32(r.IntOr(b.Find("PriorityPlane"), at, "-", 0));
        body.I32(static_cast<std::int32_t>(IntOf(b.Find("ReplaceableId").Values().First())));
        // The tracks are written in the order of this list, which the file fixes: the Length track
        // comes before Width, though the fixed values above have Width first.
        static constexpr std::pair<const char*, const char*> kTracks[] = {
            {"KP2S", "Speed"},   {"KP2R", "Variation"},    {"KP2L", "Latitude"},
            {"KP2G", "Gravity"}, {"KP2E", "EmissionRate"}, {"KP2N", "Length"},
            {"KP2W", "Width"},   {"KP2V", "Visibility"}};
        for (const auto& [tag, keyword] : kTracks)
          if (const Item t = b.Find(keyword); t && !t.IsStatic()) RebuildTrack(body, tag, t, 1);
        w.I32(static_cast<std::int32_t>(body.Size() + 4));
        w.Kept(body.Buffer());
      });
  out["CLID"] =
      RebuildEach(r, "CLID", s.Blocks("CollisionShape"), [&](ByteWriter& w, Item b, auto& at) {
        RebuildNode(w, r, b, at, 0x2000);
        // Anything but a box, plane or sphere is written as 3. The type and vertices stand behind
        // the node with no outer size.
        const std::int32_t type = b.Find("Box")      ? 0
                                  : b.Find("Plane")  ? 1
                                  : b.Find("Sphere") ? 2
                                                     : 3;
        w.I32(type);
        std::size_t k = 0;
        for (Item point : b.Find("Vertices").Body())
          for (Item n : point.Values()) w.F32(r.RealOf(n, at, "Vertices", k++));
        // Types 2 and 3 have a radius and the other two do not; a float too many would shift the
        // next shape.
        if (type >= 2) r.Reals(w, b.Find("BoundsRadius"), at, "BoundsRadius", 1);
      });
  // Materials, their layers inside them.
  if (!s.Blocks("Materials").empty()) {
    // All materials share one block, so they are walked here and not through RebuildEach, which
    // expects a block for each record. The bytes line works the same way.
    ByteWriter w;
    std::size_t i = 0;
    for (Item material : s.Only("Materials").Body()) {
      const std::string at = "MTLS[" + std::to_string(i++) + "]";
      if (const std::string* bytes = r.Line(at + " bytes")) {
        w.Kept(Rebuild::FromHex(*bytes));
        continue;
      }
      ByteWriter body;
      // Here and in the layers, flag words are collected from keywords, and a line with the number
      // replaces them whole if it exists.
      body.I32(r.IntOr(material.Find("PriorityPlane"), at, "-", 0));
      const std::int32_t words = (material.Find("ConstantColor") ? 1 : 0) |
                                 (material.Find("SortPrimsFarZ") ? 0x10 : 0) |
                                 (material.Find("FullResolution") ? 0x20 : 0);
      body.I32(r.IntOr(Item(), at, "flags", words));
      if (Material::HasShaderName(version)) {
        const Item shader = material.Find("Shader");
        r.Chars(body, at, "Shader", shader ? shader.Values().First().Text() : "", 80);
      }
      // The number of layers comes before the first of them, so they are gathered first; other
      // statements in the material are skipped.
      std::vector<Item> layers;
      for (Item item : material.Body())
        if (item.IsStatement() && item.Text() == "Layer") layers.push_back(item);
      body.Tag("LAYS");
      body.I32(static_cast<std::int32_t>(layers.size()));
      static constexpr std::string_view kFilters[] = {
          "None", "Transparent", "Blend", "Additive", "AddAlpha", "Modulate", "Modulate2x"};
      for (std::size_t j = 0; j < layers.size(); ++j) {
        const Item l = layers[j];
        const std::string place = at + ".Layer[" + std::to_string(j) + "]";
        ByteWriter layer;
        // The place of the word in the list is the stored number, so Additive is 3. An unlisted
        // word or a missing statement leaves -1 for the line to replace.
        std::int32_t filter = -1;
        if (const Item mode = l.Find("FilterMode"))
          for (std::int32_t f = 0; f < 7; ++f)
            if (mode.Values().First().Text() == kFilters[f]) filter = f;
        layer.I32(r.IntOr(Item(), place, "FilterMode", filter));
        std::int32_t shading = 0;
        static constexpr std::pair<std::int32_t, std::string_view> kWords[] = {
            {0x1, "Unshaded"},  {0x2, "SphereEnvMap"}, {0x10, "TwoSided"},
            {0x20, "Unfogged"}, {0x40, "NoDepthTest"}, {0x80, "NoDepthSet"}};
        for (const auto& [bit, word] : kWords)
          if (l.Find(word)) shading |= bit;
        layer.I32(r.IntOr(Item(), place, "ShadingFlags", shading));
        // From 1100 TextureID is the first entry of the texture list.
        const Item texture = l.Find("TextureID");
        // From version 1100 this field is separate from the textures and known only from its line.
        // Before that it is the static TextureID, or the line's value or 0 when a track has the
        // keyword.
        if (version >= 1100)
          layer.I32(r.IntOr(Item(), place, "LayerTextureID", 0));
        else
          layer.I32(r.IntOr(texture.IsStatic() ? texture : Item(), place, "TextureID", 0));
        // The defaults differ: no texture animation is -1, while the coordinate set is 0.
        layer.I32(r.IntOr(l.Find("TVertexAnimId"), place, "-", -1));
        layer.I32(r.IntOr(l.Find("CoordId"), place, "-", 0));
        PutReals(layer, FixedValue(r, l, place, "Alpha", {1}));
        // Each version adds fields at the end of the fixed part, so these checks follow the layout
        // and their order cannot be swapped.
        if (version >= 900) PutReals(layer, FixedValue(r, l, place, "EmissiveGain", {1}));
        if (version >= 1000) {
          PutReals(layer, FixedValue(r, l, place, "FresnelColor", {1, 1, 1}));
          PutReals(layer, FixedValue(r, l, place, "FresnelOpacity", {0}));
          PutReals(layer, FixedValue(r, l, place, "FresnelTeamColor", {0}));
        }
        if (version >= 1100) {
          layer.I32(static_cast<std::int32_t>(IntOf(l.Find("ShaderTypeId").Values().First())));
          // Looks for the six slot keywords in slot order. The second number written for an entry
          // is its place among those found.
          std::vector<Item> entries;
          for (std::uint32_t slot = 0; slot < 6; ++slot)
            if (const Item entry = l.Find(LayerTexture::Keyword(slot))) entries.push_back(entry);
          layer.I32(static_cast<std::int32_t>(entries.size()));
          for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].IsStatic()) {
              layer.I32(static_cast<std::int32_t>(IntOf(entries[k].Values().First())));
              layer.I32(static_cast<std::int32_t>(k));
            } else {
              // An animated texture has no fixed id in the text, so 0 takes its place, and its
              // track follows inside the list, directly behind its entry.
              layer.I32(0);
              layer.I32(static_cast<std::int32_t>(k));
              RebuildTrack(layer, "KMTF", entries[k], 1, true);
            }
          }
        }
        static constexpr std::tuple<const char*, const char*, std::size_t, bool> kTracks[] = {
            {"KMTF", "TextureID", 1, true},       {"KMTA", "Alpha", 1, false},
            {"KMTE", "EmissiveGain", 1, false},   {"KFC3", "FresnelColor", 3, false},
            {"KFCA", "FresnelOpacity", 1, false}, {"KFTC", "FresnelTeamColor", 1, false}};
        // From version 1100 the texture tracks were written with their entries; the check on KMTF
        // keeps the first of them from being written twice.
        for (const auto& [tag, keyword, width, words] : kTracks)
          if (const Item t = l.Find(keyword);
              t && !t.IsStatic() && (version < 1100 || std::string_view(tag) != "KMTF"))
            RebuildTrack(layer, tag, t, width, words);
        body.I32(static_cast<std::int32_t>(layer.Size() + 4));
        body.Kept(layer.Buffer());
      }
      w.I32(static_cast<std::int32_t>(body.Size() + 4));
      w.Kept(body.Buffer());
    }
    out["MTLS"] = r.Chunk("MTLS", w);
  }
  return out;
}

// Every chunk rebuilt from its blocks and lines (or taken from its `bytes`
// line), compared with the MDX save's; then the whole file from the header
// line, the Version block, those chunks and the stray lines, in the order
// the model saves its pieces: the MDX save's bytes.
void ExpectChunksRebuilt(const Model& model, Saved& s) {
  const Rebuild r(s);
  std::map<std::string, Bytes> saved;
  // The model's save, cut into chunks by tag, is what each rebuilt chunk has to equal.
  for (const test::ChunkSpan& c : test::TopLevelChunks(model.SaveBytes())) saved[c.tag] = c.bytes;
  const struct {
    const char* tag;
    const char* block;
    Bytes (*rebuild)(const Rebuild&, Item);
  } kChunks[] = {{"SEQS", "Sequences", RebuildSeqs},
                 {"TEXS", "Textures", RebuildTexs},
                 {"GLBS", "GlobalSequences", RebuildGlbs},
                 {"PIVT", "PivotPoints", RebuildPivt},
                 {"MODL", "Model", RebuildModl}};
  std::map<std::string, Bytes> rebuilt = RebuildAnimated(r, s, model.version);
  rebuilt["GEOS"] = RebuildGeos(r, s.Blocks("Geoset"), model.version);
  // These kinds keep all their records in one block. A model without the block gets no entry here,
  // though a missing chunk that was in fact saved still shows in the comparison of the whole file.
  for (const auto& chunk : kChunks)
    if (const auto& blocks = s.Blocks(chunk.block); blocks.size() == 1)
      rebuilt[chunk.tag] = chunk.rebuild(r, blocks[0]);
  for (auto& [tag, bytes] : rebuilt) {
    // A chunk carried whole by its line replaces whatever its blocks gave, so it must be applied
    // before the comparison and before the file is put together.
    if (const std::string* whole = r.Line(tag + " bytes")) bytes = Rebuild::FromHex(*whole);
    // The kinds with a block for each record are rebuilt even with no blocks; if the model saved
    // no such chunk there is nothing to compare.
    if (!saved.count(tag)) continue;
    SCOPED_TRACE(tag);
    EXPECT_EQ(Hex(bytes), Hex(saved[tag]));
  }

  // Indexed by a piece's kind, so the order has to follow that of the kind constants.
  static constexpr const char* kTags[kChunkKinds] = {"MODL", "SEQS", "GLBS", "MTLS", "TEXS", "GEOS",
                                                     "GEOA", "BONE", "LITE", "HELP", "ATCH", "PIVT",
                                                     "PRE2", "CAMS", "EVTS", "CLID"};
  std::map<std::size_t, Bytes> strays;
  for (const std::string& line : s.own) {
    if (line.rfind("stray ", 0) != 0) continue;
    std::istringstream words(line);
    std::string stray, after, before, copy, hex;
    std::size_t offset = 0;
    // A stray line has six words: `stray GEOS - - 900 5a5a...` gives 900 as the offset and the
    // last word as the bytes. The offset is the key because a saved piece names its stray that
    // way.
    words >> stray >> after >> before >> copy >> offset >> hex;
    strays[offset] = Rebuild::FromHex(hex);
  }
  ByteWriter file;
  const std::string header = s.Starting("file header ");
  ASSERT_FALSE(header.empty());
  std::istringstream words(header);
  std::string fileWord, headerWord, signature;
  std::int32_t modelSize = 0;
  words >> fileWord >> headerWord >> signature >> modelSize;
  // The signature, the size and the version open the file ahead of any chunk. The size is taken
  // from the line and not computed, since the file may state another one.
  file.Kept(Rebuild::FromHex(signature));
  file.I32(modelSize);
  file.I32(
      static_cast<std::int32_t>(IntOf(s.Only("Version").Find("FormatVersion").Values().First())));
  // The model's own order of pieces is followed, with a negative kind for strays. A piece that was
  // not rebuilt looks up as empty and fails the comparison below.
  for (const Model::Piece& piece : model.SavePieces())
    file.Kept(piece.kind >= 0 ? rebuilt[kTags[piece.kind]] : strays[piece.offset]);
  EXPECT_EQ(Hex(file.Buffer()), Hex(model.SaveBytes()));
}

TEST(MdlSave, EverySampleRebuildsFromItsTextAndLines) {
  if (Samples().empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
  // Uses the samples as loaded, where the cut test below uses parts of them; both end in the same
  // comparison with the model's save.
  for (const Loaded& sample : Samples()) {
    SCOPED_TRACE(sample.name);
    Saved saved(*sample.model);
    ExpectChunksRebuilt(*sample.model, saved);
  }
}

// A damaged file: every small sample cut short at many lengths still saves
// as text that parses, counts its entries, keeps our lines between blocks,
// and gives back every byte of the MDX save.
TEST(MdlSave, CutSamplesSaveTextThatRebuildsTheirChunks) {
  if (Samples().empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR;
  std::size_t cuts = 0;
  for (const Loaded& sample : Samples()) {
    if (sample.file.size() > (512u << 10)) continue;  // the small ones suffice
    for (std::size_t n = 1; n < 12; ++n) {
      // Eleven cuts at twelfths of the file, each moved by 0 to 4 bytes so that they do not all
      // fall on a field's edge: for 1200 bytes and n = 7 this is 700 + 2 = 702.
      const std::size_t length = sample.file.size() * n / 12 + n % 5;
      SCOPED_TRACE(sample.name + " cut at " + std::to_string(length));
      Model model;
      // The added bytes can reach past a tiny file: 5 bytes and n = 9 give 3 + 4 = 7, so the
      // length is held to the size.
      model.Load(sample.file.data(), std::min(length, sample.file.size()), nullptr);
      Saved saved(model);
      ASSERT_TRUE(saved.ok);
      for (Item top : saved.tree.Top()) CheckCounts(top);
      ExpectChunksRebuilt(model, saved);
      ++cuts;
    }
  }
  // Fails if every sample was above the size limit, when the loop would have tested nothing.
  EXPECT_GT(cuts, 0u);
}

// FaceFX and BindPose chunks are strays: kept whole in their lines, and
// written as their blocks for other readers, in their place before the
// popcorn emitters.
TEST(MdlSave, FaceFxAndBindPoseBlocksFromTheirStrays) {
  using test::MdxBuilder;
  MdxBuilder bpos;
  // A count of 2 and then 24 floats, twelve to a matrix. The values rise by a half from 0 to 11.5,
  // all exact in a float, so a number out of place shows.
  bpos.I32(2);
  for (int i = 0; i < 24; ++i) bpos.F32(0.5f * static_cast<float>(i));
  const Bytes file = MdxBuilder()
                         .Header(4, 900)
                         .Chunk("MODL", test::ModlBody("Face"))
                         .Chunk("FAFX", MdxBuilder().Text("Head", 80).Text("Units/X/X.facefx", 260))
                         .Chunk("BPOS", bpos)
                         .Build();
  Model model;
  model.Load(file.data(), file.size(), nullptr);
  // Neither chunk has a record in the model, so the blocks checked below can come only from these
  // bytes.
  ASSERT_EQ(model.strays.size(), 2u);
  Saved saved(model);
  ASSERT_TRUE(saved.ok);
  for (Item top : saved.tree.Top()) CheckCounts(top);
  const Item face = saved.Only("FaceFX");
  ASSERT_TRUE(face);
  EXPECT_EQ(face.Values().First().Text(), "Head");
  EXPECT_EQ(face.Find("Path").Values().First().Text(), "Units/X/X.facefx");
  const Item matrices = saved.Only("BindPose").Find("Matrices");
  ASSERT_TRUE(matrices);
  float expected[24];
  for (int i = 0; i < 24; ++i) expected[i] = 0.5f * static_cast<float>(i);
  std::size_t m = 0;
  for (Item matrix : matrices.Body()) {
    // The second matrix begins at element 12, whose value is 6; the same offset is the index a NaN
    // line would use.
    ExpectReals(saved, matrix.Values(), expected + 12 * m, 12, "BPOS", "Matrices", 12 * m);
    ++m;
  }
  EXPECT_EQ(m, 2u);
  // Writing the blocks does not replace the lines. Both chunks follow MODL in the file, so both
  // lines name it.
  for (const Model::Stray& stray : model.strays)
    EXPECT_TRUE(
        saved.Has("stray MODL - - " + std::to_string(stray.offset) + " " + Hex(stray.bytes)));
}

// The name has to end in the extension with its dot: "mdl" alone is not enough, and in "a.mdl.mdx"
// the last extension decides.
TEST(MdlSave, MdlNamesInAnyCase) {
  EXPECT_TRUE(IsMdlName("a.mdl"));
  EXPECT_TRUE(IsMdlName("dir/B.MDL"));
  EXPECT_TRUE(IsMdlName("c.Mdl"));
  EXPECT_FALSE(IsMdlName("a.mdx"));
  EXPECT_FALSE(IsMdlName("mdl"));
  EXPECT_FALSE(IsMdlName("a.mdl.mdx"));
}

}  // namespace
}  // namespace quarvel::mdl
