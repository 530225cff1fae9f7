// Geosets of the versions after 800: a level of detail after the matrices,
// optional tangents and skin weights after the extents, and any number of
// texture coordinate sets; in the tree, on save, in the size update, the
// OBJ export and the drawing.
#include <gtest/gtest.h>

#include <algorithm>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// Which optional parts a test geoset has. The cases fill it by position, as in {false, true, 3},
// so the order of the members matters; {} means both parts and one coordinate set.
struct Layout {
  bool tang = true;
  bool skin = true;
  int uvSets = 1;
};

// Two vertices, one triangle over them (the third corner repeats the first).
// Every value differs, so a field read from the wrong place shows.
MdxBuilder DetailedGeoset(const Layout& layout, std::string_view lodName = "Body_LOD0") {
  MdxBuilder b;
  b.Tag("VRTX").I32(2).F32s({1, 2, 3, 4, 5, 6});
  b.Tag("NRMS").I32(2).F32s({0, 0, 1, 0, 1, 0});
  b.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 3});
  b.Tag("PVTX").I32(3).U16(0).U16(1).U16(0);
  b.Tag("GNDX").I32(2).I8(0).I8(0);
  b.Tag("MTGC").I32(1).I32(1);
  b.Tag("MATS").I32(1).I32(0).I32s({3, 0, 0});  // material 3
  // These 84 bytes, the level and a name field of fixed length, are what sets this layout apart
  // before the extents. The name takes 80 bytes even when it is empty.
  b.I32(2).Text(lodName, 80);                   // lod and its name
  b.F32(9.5f).F32s({-1, -2, -3}).F32s({4, 5, 6}).I32(0);
  if (layout.tang) b.Tag("TANG").I32(2).F32s({1, 0, 0, 1, 0, 1, 0, -1});
  // The SKIN count is in bytes, not vertices: 8 for each vertex, four bone numbers and then four
  // weights, so 16 for two. In the second vertex 0x80 and 0x7f are the weights 128 and 127. The
  // lengths are passed because the text contains zero bytes.
  if (layout.skin)
    b.Tag("SKIN")
        .I32(16)
        .Raw("\x00\x01\x00\x00\xff\x00\x00\x00", 8)
        .Raw("\x01\x00\x00\x00\x80\x7f\x00\x00", 8);
  // UVAS holds the number of UVBS blocks that follow. Each set adds its number to the first and
  // last value, so the sets can be told apart.
  b.Tag("UVAS").I32(layout.uvSets);
  for (int set = 0; set < layout.uvSets; ++set)
    b.Tag("UVBS").I32(2).F32s({0.25f + set, 0.5f, 0.75f, 1.0f + set});
  return b;
}

Bytes File(std::int32_t version, const std::vector<MdxBuilder>& geosets) {
  MdxBuilder body;
  for (const MdxBuilder& g : geosets) body.Sized(g);
  // The empty PIVT chunk shows whether GEOS was left at the right byte. It is the last 8 bytes of
  // the file, which the cuts further down count on.
  return MdxBuilder().Header(4, version).Chunk("GEOS", body).Chunk("PIVT", MdxBuilder()).Build();
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Goes on after each match, so matches do not overlap.
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST(GeosVersions, EveryLayoutReadsWholeAndSavesByteForByte) {
  struct Case {
    const char* what;
    std::int32_t version;
    Layout layout;
  } cases[] = {
      {"tangents and skin weights", 1000, {}},
      {"skin weights alone", 1100, {false, true, 1}},
      {"tangents alone", 900, {true, false, 1}},
      {"neither", 1100, {false, false, 1}},
      {"two texture coordinate sets", 1100, {true, true, 2}},
      {"three sets, no tangents, an unknown newer version", 1300, {false, true, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With two geosets, a part of the first read at the wrong length would spoil the second. The
    // second also has an empty level of detail name.
    const Bytes file = File(c.version, {DetailedGeoset(c.layout), DetailedGeoset(c.layout, "")});
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_FALSE(model.LoadDamage().found) << model.LoadMessage();
    // A version the program does not know is read, and named once.
    EXPECT_EQ(model.LoadFindings().size(), c.version > 1200 ? 1u : 0u) << model.LoadMessage();
    ASSERT_EQ(model.geos.count, 2);
    for (const Geoset& g : model.geos.geosets) {
      EXPECT_EQ(g.mats.trailer[0], 3);
      EXPECT_EQ(g.lod, 2);
      EXPECT_EQ(g.boundsRadius, 9.5f);
      EXPECT_EQ(g.maximumExtent[2], 6.0f);
      EXPECT_EQ(g.hasTang, c.layout.tang);
      EXPECT_EQ(g.hasSkin, c.layout.skin);
      if (c.layout.tang) {
        EXPECT_EQ(g.tang.w[1], -1.0f);
      }
      if (c.layout.skin) {
        EXPECT_EQ(g.skin.Vertices(), 2u);
      }
      ASSERT_EQ(g.uvbs.size(), static_cast<std::size_t>(c.layout.uvSets));
      // The first u of the last set is 0.25 plus its number, 2.25 with three sets, so this fails
      // if a set is missing or the order is changed.
      EXPECT_EQ(g.uvbs.back().u[0], 0.25f + (c.layout.uvSets - 1));
      EXPECT_TRUE(g.kept.empty());
    }
    EXPECT_EQ(std::string(model.geos.geosets[0].lodName.data()), "Body_LOD0");
    EXPECT_EQ(Count(tree, "UVBS - Texture Coordinates"), 2u * c.layout.uvSets);
    EXPECT_EQ(model.SaveBytes(), file);
    // The recomputed sizes are those of the file.
    RecordingNotifier boxes;
    // The file was complete and its sizes right, so working them out again from the blocks must
    // give the file's length. An optional part left out of the sum would show here.
    EXPECT_EQ(model.UpdateSizes(boxes), static_cast<std::int32_t>(file.size()));
    EXPECT_EQ(model.SaveBytes().size(), file.size());
    // Every vertex exported, every triangle drawn.
    EXPECT_EQ(Count(model.ExportObjText(), "v "), 4u);
  }
}

TEST(GeosVersions, NewPartsShowAfterThePartTheyFollow) {
  const Bytes file = File(1000, {DetailedGeoset({true, true, 2})});
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  // The single matrix value is the last thing the MATS block prints, so the text after it starts
  // with the first of the new parts.
  const std::string from = "        Matrix\n          0\n";
  const auto at = tree.find(from);
  ASSERT_NE(at, std::string::npos) << tree;
  // The slice ends at the PIVT line. The extents lie between the level of detail and the tangents
  // in the file but are shown further up, so they do not appear in it.
  EXPECT_EQ(tree.substr(at + from.size(), tree.find("  PIVT") - at - from.size()),
            "      LOD\n        2\n"
            "      LOD Name\n        Body_LOD0\n"
            "      TANG - Tangents\n"
            "        TangentNum: 2\n"
            "        Tangent\n          1.000000\n          0.000000\n          0.000000\n         "
            " 1.000000\n"
            "        Tangent\n          0.000000\n          1.000000\n          0.000000\n         "
            " -1.000000\n"
            "      SKIN - Skin Weights\n"
            "        SkinNum: 16\n"
            "        Skin\n          Bones: 0 1 0 0\n          Weights: 255 0 0 0\n"
            "        Skin\n          Bones: 1 0 0 0\n          Weights: 128 127 0 0\n"
            "      UVAS - Unknown\n        Unknown1\n          2\n"
            "      UVBS - Texture Coordinates\n        Texture Coodinate Num\n          2\n"
            "        Texture Coordinate\n          x  (0 =<= 1)\n            0.250000\n"
            "          y  (0 =<= 1)\n            0.500000\n"
            "        Texture Coordinate\n          x  (0 =<= 1)\n            0.750000\n"
            "          y  (0 =<= 1)\n            1.000000\n"
            "      UVBS - Texture Coordinates\n        Texture Coodinate Num\n          2\n"
            "        Texture Coordinate\n          x  (0 =<= 1)\n            1.250000\n"
            "          y  (0 =<= 1)\n            0.500000\n"
            "        Texture Coordinate\n          x  (0 =<= 1)\n            0.750000\n"
            "          y  (0 =<= 1)\n            2.000000\n");
}

TEST(GeosVersions, Version800ReadsEveryTextureCoordinateSet) {
  MdxBuilder g = GeosetBody({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  // GeosetBody ends in UVAS 1 and one set: make it two sets.
  Bytes body = g.Build();
  const std::int32_t two = 2;
  // The last block is a UVBS tag and count, 8 bytes, and three pairs of floats, 24 bytes. The UVAS
  // count is the 4 bytes before that, and it must say 2, or the set added below would be kept as
  // loose bytes.
  std::memcpy(body.data() + body.size() - (8 + 24) - 4, &two, 4);
  MdxBuilder withSecond;
  withSecond.Append(body).Tag("UVBS").I32(3).F32s({0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
  const Bytes file = File(800, {withSecond});
  Model model;
  LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found) << model.LoadMessage();
  ASSERT_EQ(model.geos.geosets[0].uvbs.size(), 2u);
  // Several coordinate sets do not depend on the newer layout: at version 800 there are two sets
  // but no level of detail.
  EXPECT_FALSE(model.geos.geosets[0].HasLod());
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(GeosVersions, ACutInsideEachNewPartKeepsEveryByte) {
  // Cut the file inside the level of detail, the tangents, the skin weights
  // and the second coordinate set.
  const MdxBuilder g = DetailedGeoset({true, true, 2});
  const Bytes whole = File(1100, {g});
  const Bytes& gb = g.Build();
  auto offsetOf = [&](std::string_view tag) {
    const auto it = std::search(gb.begin(), gb.end(), tag.begin(), tag.end());
    // Turns a place in the geoset's body into one in the file: 16 bytes of file header, 8 of the
    // GEOS tag and size and 4 of the geoset's size word come first.
    return 16 + 8 + 4 + static_cast<std::size_t>(it - gb.begin());
  };
  // Past the MATS tag and count (8), its one value (4) and its three trailing words (12), 10 bytes
  // more pass the level itself and end 6 bytes into the name.
  const std::size_t lod = offsetOf("MATS") + 8 + 4 + 12 + 10;
  // The tag and count are 8 bytes, so this cut leaves one float of the first tangent. The next one
  // leaves 5 of the 8 bytes of the first vertex's skin weights.
  const std::size_t tang = offsetOf("TANG") + 12;
  const std::size_t skin = offsetOf("SKIN") + 13;
  const std::size_t uvbs = whole.size() - 8 - 4;  // inside the last set, before PIVT
  // The tree shows every block, read or not, but the level of detail, the
  // tangents and the skin weights only when they were read.
  struct Cut {
    std::size_t at;
    bool lod, tang, skin;
  } cuts[] = {{lod, false, false, false},
              {tang, true, false, false},
              {skin, true, true, false},
              {uvbs, true, true, true}};
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.at);
    const Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut.at));
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_TRUE(model.LoadDamage().found);
    EXPECT_STREQ(model.LoadDamage().tag, "GEOS");
    // The part that was cut is not shown as read, but its bytes must still be saved, with nothing
    // added to make up the sizes the file promises.
    EXPECT_EQ(model.SaveBytes(), file);
    EXPECT_EQ(Count(tree, "LOD Name\n"), cut.lod ? 1u : 0u) << tree;
    EXPECT_EQ(Count(tree, "TANG - Tangents\n"), cut.tang ? 1u : 0u);
    EXPECT_EQ(Count(tree, "SKIN - Skin Weights\n"), cut.skin ? 1u : 0u);
    // UVAS is expected even for the first cut, which ends before the file gets to it.
    for (const char* block : {"VRTX - Vertex List\n", "MATS - Matrices\n", "UVAS - Unknown\n"})
      EXPECT_EQ(Count(tree, block), 1u) << block;
  }
}

TEST(GeosVersions, SamplesShowCountsThatAgree) {
  for (const std::string& path : SampleFiles()) {
    SCOPED_TRACE(path);
    const Bytes file = ReadFile(path);
    Model model;
    LoadAndPrint(model, file);
    // Stops at the first damaged sample, since the counts compared below agree only when every
    // block was read whole.
    ASSERT_FALSE(model.LoadDamage().found) << model.LoadMessage();
    std::size_t vertices = 0;
    for (const Geoset& g : model.geos.geosets) {
      const std::size_t n = g.vrtx.x.size();
      vertices += n;
      EXPECT_EQ(g.vrtx.count, static_cast<std::int32_t>(n));
      EXPECT_EQ(g.nrms.x.size(), n);
      if (g.hasTang) {
        EXPECT_EQ(g.tang.x.size(), n);
      }
      if (g.hasSkin) {
        EXPECT_EQ(g.skin.bytes.size(), 8 * n);
      }
      for (const UvbsBlock& set : g.uvbs) EXPECT_EQ(set.u.size(), n);
      // A UVAS count below 1 still stands for one UVBS block, hence the lower limit of 1.
      EXPECT_EQ(static_cast<std::int32_t>(g.uvbs.size()), std::max(g.uvas.count, 1));
      EXPECT_TRUE(g.kept.empty());
      // The layout follows from the file's version alone: detailed above 800, and the older one at
      // 800 and below.
      EXPECT_EQ(g.layout == Geoset::Layout::kDetailed, model.version > 800);
    }
    // Each exported vertex gives one "v " line, so the total over all geosets must match.
    EXPECT_EQ(Count(model.ExportObjText(), "v "), vertices);
  }
}

}  // namespace
}  // namespace quarvel::test
