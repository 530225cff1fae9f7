// Geosets: their blocks in the tree, the bytes they write back, the size
// recomputation, the OBJ exchange and the triangles they draw.
#include <gtest/gtest.h>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// Sized puts a size word that counts itself before each geoset, so a geoset takes g.Size() + 4
// bytes. The chunk's size is their sum unless `declared` is 0 or more. After the 16-byte header,
// the GEOS tag is at byte 16, its size at 20 and the first geoset at 24; several tests patch or
// compare at these offsets.
Bytes GeosFile(const std::vector<MdxBuilder>& geosets, std::int32_t declared = -1) {
  MdxBuilder body;
  for (const MdxBuilder& g : geosets) body.Sized(g);
  MdxBuilder file;
  file.Header(4).Tag("GEOS").I32(declared >= 0 ? declared : static_cast<std::int32_t>(body.Size()));
  return file.Append(body).Build();
}

// A geoset with every count 0 and no extents: 136 bytes with its size word.
MdxBuilder EmptyGeoset() {
  MdxBuilder b;
  b.Tag("VRTX").I32(0).Tag("NRMS").I32(0).Tag("PTYP").I32s({0, 0}).Tag("PCNT").I32s({0, 0});
  b.Tag("PVTX").I32(0).Tag("GNDX").I32(0).Tag("MTGC").I32(0).Tag("MATS").I32(0).I32s({0, 0, 0});
  // The float and the two triples are the radius and the extents, and the 0 after them counts
  // further extents. UVAS says one coordinate set even here, so an empty UVBS block must follow
  // it.
  b.F32(0).F32s({0, 0, 0}).F32s({0, 0, 0}).I32(0).Tag("UVAS").I32(1).Tag("UVBS").I32(0);
  return b;
}

TEST(Geos, TreeShowsEveryBlock) {
  MdxBuilder g;
  g.Tag("VRTX").I32(1).F32s({1, 2.5f, -3});
  g.Tag("NRMS").I32(1).F32s({0, 0, 1});
  g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 3});
  // 40000 does not fit a signed 16-bit number. The tree shows it as 40000 - 65536 = -25536, while
  // the save must still write the original two bytes. Six corners make two planes.
  g.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(2).U16(40000).U16(3);
  g.Tag("GNDX").I32(2).I8(0).I8(-56);
  g.Tag("MTGC").I32(1).I32(2);
  // The three words after the matrix values do not appear in the expected tree. Only the byte
  // comparison at the end shows that they were read and kept.
  g.Tag("MATS").I32(2).I32s({5, 9}).I32s({11, 12, 13});
  g.F32(7.5f).F32s({1.5f, 2, 3}).F32s({4, 5, 6});
  // One further extent: a count of 1, then a radius and two triples, 28 bytes. It is not in the
  // tree either, but a reader that did not step over it would look for UVAS in the wrong place.
  g.I32(1).F32(1).F32s({0, 0, 0}).F32s({1, 1, 1});
  g.Tag("UVAS").I32(1).Tag("UVBS").I32(1).F32s({0.25f, 0.75f});
  Bytes file = GeosFile({g});
  Model model;
  std::string tree = LoadAndPrint(model, file);
  // With one geoset in the chunk, the chunk's size and the geoset's are the same number, the body
  // and its size word. Of each extent the tree shows the first value only: 1.5 of {1.5, 2, 3} and
  // 4 of {4, 5, 6}.
  const std::string expected =
      "  GEOS - Geoset\n"
      "    Bytes1\n      " + std::to_string(g.Size() + 4) + "\n"
      "    Object\n"
      "      Bytes2\n        " + std::to_string(g.Size() + 4) + "\n"
      "      Bounds Radius\n        7.500000\n"
      "      Minimum Extent\n        1.500000\n"
      "      Maximum Extent\n        4.000000\n"
      "      VRTX - Vertex List\n"
      "        VertexNum: 1\n"
      "        Coordinate\n          1.000000\n          2.500000\n          -3.000000\n"
      "      NRMS - Normal List\n"
      "        VertexNormalNum: 1\n"
      "        0.000000, 0.000000, 1.000000\n"
      "      PTYP - Plane Type\n        Unknown1\n          1\n        Unknown2\n          4\n"
      "      PCNT - Plane Corners\n        Unknown1\n          1\n"
      "        Number Of Plane Corners\n          3\n"
      "      PVTX - Plane Normal List\n"
      "        Number Of GEOS Corners: 6\n"
      "        PlaneNum: 2\n"
      "        0, 1, 2\n"
      "        2, -25536, 3\n"
      "      GNDX - Vertex Groups\n        0\n        -56\n"
      "      MTGC - Unknown\n        nunks\n          1\n        Unknown\n          2\n"
      "      MATS - Matrices\n        Matrix Number\n        2\n"
      "        Matrix\n          5\n        Matrix\n          9\n"
      "      UVAS - Unknown\n        Unknown1\n          1\n"
      "      UVBS - Texture Coordinates\n"
      "        Texture Coodinate Num\n          1\n"
      "        Texture Coordinate\n"
      "          x  (0 =<= 1)\n            0.250000\n"
      "          y  (0 =<= 1)\n            0.750000\n";
  // GEOS is the last chunk, so the text from its line to the end of the tree is the whole block.
  EXPECT_EQ(tree.substr(tree.find("  GEOS")), expected);
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Geos, EmptyChunkAndListsOfGeosets) {
  {
    Model model;
    Bytes file = GeosFile({});
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_EQ(tree.substr(tree.find("  GEOS")), "  GEOS - Geoset\n    Bytes1\n      0\n");
    EXPECT_EQ(model.SaveBytes(), file);
  }
  {
    // 35 geosets of 136 bytes: the running total reaches the size at the last.
    Model model;
    Bytes file = GeosFile(std::vector<MdxBuilder>(35, EmptyGeoset()));
    LoadAndPrint(model, file);
    EXPECT_EQ(model.geos.count, 35);
    EXPECT_EQ(model.geos.size, 35 * 136);
    EXPECT_EQ(model.SaveBytes(), file);
    EXPECT_FALSE(model.LoadDamage().found);
  }
  {
    // A positive size always reads one geoset, even one larger than the chunk.
    Model model;
    // The chunk claims 8 bytes while its geoset's own size word says 136. Only the count is
    // checked, not what the geoset holds.
    Bytes file = GeosFile({EmptyGeoset()}, 8);
    file.insert(file.end(), 1, 0);
    LoadAndPrint(model, file);
    EXPECT_EQ(model.geos.count, 1);
  }
}

TEST(Geos, RecomputeSizeCountsEveryBlockAndShowsABoxPerGeoset) {
  // 3 vertices, normals, corners and groups, one MTGC and MATS value and
  // 3 texture coordinates: 249 bytes; every count 0: 136 bytes.
  MdxBuilder three = GeosetBody({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
  Model real;
  LoadAndPrint(real, GeosFile({three, EmptyGeoset()}));
  // Wrong sizes are put in on purpose, so that each box can show an old value that differs from
  // the new one.
  real.geos.geosets[0].inclusiveSize = 1;
  real.geos.geosets[1].inclusiveSize = 2;
  RecordingNotifier boxes;
  // The result includes the chunk's tag and size word: 249 + 136 + 8 = 393. The size field leaves
  // those 8 out and becomes 385.
  EXPECT_EQ(real.geos.RecomputeSize(boxes), 393);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "1->249");
  EXPECT_EQ(boxes.boxes[1].text, "2->136");
  EXPECT_EQ(boxes.boxes[0].caption, "Geos");
  EXPECT_EQ(real.geos.size, 385);

  GeosChunk none;
  RecordingNotifier quiet;
  // Without geosets only the 8 bytes of tag and size are left, and there is nothing to show a box
  // for.
  EXPECT_EQ(none.RecomputeSize(quiet), 8);
  EXPECT_TRUE(quiet.boxes.empty());
}

TEST(Geos, UpdateSizesAddsTheRecomputedGeosets) {
  Bytes file = MdxBuilder().Header(4).Chunk("MODL", ModlBody("m")).Build();
  Bytes geos = GeosFile({EmptyGeoset()});
  // GeosFile makes a whole file, so its 16 header bytes are left out when its chunk is joined to
  // the first file.
  file.insert(file.end(), geos.begin() + 16, geos.end());
  Model model;
  LoadAndPrint(model, file);
  RecordingNotifier boxes;
  // The sum is the file header, the MODL chunk with its tag and size, the GEOS tag and size, and
  // the one empty geoset.
  EXPECT_EQ(model.UpdateSizes(boxes), 16 + 380 + 8 + 136);
  EXPECT_EQ(boxes.boxes.size(), 1u);
  Bytes saved = model.SaveBytes();  // every chunk size was already right
  EXPECT_TRUE(std::equal(file.begin() + 16, file.end(), saved.begin() + 16));
}

TEST(Geos, BytesTheBlocksDoNotTakeAreKeptAndCounted) {
  // A second UVBS block, then a PVTX count that is not a multiple of three.
  MdxBuilder g = GeosetBody({0, 0, 0, 1, 0, 0}, {0, 1, 1, 0});
  g.Tag("UVBS").I32(1).F32s({0.5f, 0.5f});
  Bytes file = GeosFile({g, EmptyGeoset()});
  Model model;
  std::string tree = LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found);
  // UVAS announces one coordinate set, so the second block is not read as one. Its tag, count and
  // two floats, 4 + 4 + 8 = 16 bytes, are kept instead.
  EXPECT_EQ(model.geos.geosets[0].kept.size(), 16u);
  // Four corner indices make one plane; the fourth index is not shown, and GNDX must follow
  // directly. The index is still saved, as the next check requires.
  EXPECT_NE(tree.find("        PlaneNum: 1\n        0, 1, 1\n      GNDX"), std::string::npos) << tree;
  EXPECT_EQ(model.SaveBytes(), file);
  RecordingNotifier boxes;
  model.geos.RecomputeSize(boxes);
  // The recomputed size has to include the kept bytes. Without them the size word would be 16 too
  // small, and the next geoset would be looked for inside this one.
  EXPECT_EQ(model.geos.geosets[0].inclusiveSize, static_cast<std::int32_t>(g.Size() + 4));
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Geos, AGeosetIsReadInsideItsOwnSize) {
  // The first geoset's vertex count runs past its own size; the second
  // geoset is still read from where it starts.
  MdxBuilder broken = GeosetBody({0, 0, 0}, {});
  std::int32_t huge = 1000;
  // The vertex count is 4 bytes into the body, right after the VRTX tag. 1000 vertices need 12000
  // bytes, far more than the geoset has. The change is made in the builder's own bytes, so it must
  // come before GeosFile copies them.
  std::memcpy(const_cast<std::uint8_t*>(broken.Build().data()) + 4, &huge, 4);
  Bytes file = GeosFile({broken, GeosetBody({1, 2, 3}, {})});
  Model model;
  LoadAndPrint(model, file);
  EXPECT_TRUE(model.LoadDamage().found);
  EXPECT_STREQ(model.LoadDamage().tag, "GEOS");
  ASSERT_EQ(model.geos.count, 2);
  // The very first block fails, so no block counts as read. The geoset still stays in the list
  // with its bytes, which is why the count is 2 and the save is exact.
  EXPECT_EQ(model.geos.geosets[0].partsRead, 0);
  EXPECT_EQ(model.geos.geosets[1].vrtx.x, std::vector<float>{1});
  EXPECT_EQ(model.SaveBytes(), file);
}

TEST(Geos, AGeosetSizeTooSmallEndsTheList) {
  // A size word counts itself, so every value below 4 is impossible. Stepping on by 0 or a
  // negative size would not move the reader forward.
  for (std::int32_t bad : {0, -5, 3}) {
    Bytes file = GeosFile({EmptyGeoset()});
    Bytes tail = MdxBuilder().I32(bad).Zeros(12).Build();
    std::int32_t size = 136 + 16;
    // Byte 20 holds the chunk's size. It is raised to 152 to take in the 16 bytes of the tail, so
    // that the bad size word lies inside the chunk and not after it.
    std::memcpy(file.data() + 20, &size, 4);
    file.insert(file.end(), tail.begin(), tail.end());
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.geos.count, 1) << bad;
    EXPECT_TRUE(model.LoadDamage().found) << bad;
    EXPECT_EQ(model.SaveBytes(), file) << bad;
  }
}

TEST(Geos, TruncatedChunksNeverReadPastTheFile) {
  Bytes file = GeosFile({GeosetBody({1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2}), EmptyGeoset()});
  for (std::size_t cut = 16; cut < file.size(); ++cut) {
    // Each cut is copied to a buffer of exactly that length, so the end of the data is also the
    // end of the memory. The cuts run from the bare file header to one byte short of the whole
    // file.
    Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
    Model model;
    LoadAndPrint(model, part);
    // The bytes are saved before UpdateSizes runs, since that call may put new sizes in the chunk
    // and the comparison is with what was read.
    Bytes saved = model.SaveBytes();
    RecordingNotifier boxes;
    model.UpdateSizes(boxes);
    // Whatever was read of the geosets is written back as it was.
    if (cut >= 24) {
      // From 24 bytes on, the tag and size word of the chunk are complete, and both must come back
      // unchanged even though the size promises more than the file has.
      EXPECT_TRUE(std::equal(part.begin() + 16, part.begin() + 24, saved.begin() + 16));
    }
  }
}

TEST(ObjExchange, ExportWritesOneLinePerVertexInGeosetOrder) {
  Model model;
  LoadAndPrint(model, GeosFile({GeosetBody({1, -2.5f, 0, 4, 5, 6}, {}), GeosetBody({7, 8, 9}, {})}));
  // The two vertices of the first geoset are followed directly by the one of the second; nothing
  // in the text marks where a geoset ends.
  EXPECT_EQ(model.ExportObjText(),
            "v 1.000000 -2.500000 0.000000\n"
            "v 4.000000 5.000000 6.000000\n"
            "v 7.000000 8.000000 9.000000\n");
}

TEST(ObjExchange, ImportReadsAsFormattedInputWould) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<float> expected;  // x, y, z of the three vertices
    std::size_t read, unread;     // whole lines read into vertices, and after them
  };
  // The positions before the import. Whatever the text does not supply must keep them, so the
  // differing 1s, 2s and 3s show which vertex was left alone.
  const std::vector<float> old = {1, 1, 1, 2, 2, 2, 3, 3, 3};
  const Case cases[] = {
      {"all lines", "v 1.5 2 3\nv 4 5 6\nv 7 8 9\n", {1.5f, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 0},
      {"fewer lines", "v 9 9 9\n", {9, 9, 9, 2, 2, 2, 3, 3, 3}, 1, 0},
      {"more lines",
       "v 0 0 0\nv 0 0 0\nv 0 0 0\nv 5 5 5\nv 6 6 6\n",
       {0, 0, 0, 0, 0, 0, 0, 0, 0},
       3,
       2},
      {"a comment first", "# made elsewhere\nv 9 9 9\n", old, 0, 0},
      {"blanks, CR LF and exponents",
       "v  1e1\t-2.5E-1 +3\r\nv 4 5 6 v 7 8 9",
       {10, -0.25f, 3, 4, 5, 6, 7, 8, 9},
       3,
       0},
      // The failed read stops before the next "v", so the next read starts there.
      {"a number missing", "v 4 5\nv 6 7 8\n", {4, 5, 1, 6, 7, 8, 3, 3, 3}, 1, 0},
      {"a normal line stops it", "v 4 4 4\nvn 0 0 1\nv 5 5 5\n", {4, 4, 4, 2, 2, 2, 3, 3, 3}, 1, 0},
      {"a face line stops it", "v 4 4 4\nf 1 2 3\nv 5 5 5\n", {4, 4, 4, 2, 2, 2, 3, 3, 3}, 1, 0},
      {"a face line after the last vertex", "v 1 1 1\nv 2 2 2\nv 3 3 3\nf 1 2 3\nv 4 4 4\n", old, 3,
       0},
      {"empty", "", old, 0, 0},
  };
  for (const Case& c : cases) {
    Model model;
    // The three vertices are split two and one, so an import that gets through all of them has to
    // go on from one geoset to the next.
    LoadAndPrint(model, GeosFile({GeosetBody({1, 1, 1, 2, 2, 2}, {}), GeosetBody({3, 3, 3}, {})}));
    const std::string text = c.text;
    // Numbers are stored as they are read. For "v 4 5" and then "v 6 7 8", the first vertex
    // becomes 4, 5 and keeps its old z of 1, the second takes the next line, and only one whole
    // line is counted. Other kinds of line end the reading, and also the count of unread lines.
    const ObjImport counts = model.ImportObjText(std::vector<char>(text.begin(), text.end()));
    std::vector<float> got;
    for (const Geoset& g : model.geos.geosets)
      for (std::size_t i = 0; i < g.vrtx.x.size(); ++i) got.insert(got.end(), {g.vrtx.x[i], g.vrtx.y[i], g.vrtx.z[i]});
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(counts.vertices, 3u) << c.name;
    EXPECT_EQ(counts.read, c.read) << c.name;
    EXPECT_EQ(counts.unread, c.unread) << c.name;
    EXPECT_EQ(counts.Matched(), c.read == 3 && c.unread == 0) << c.name;
    EXPECT_EQ(counts.Message().empty(), counts.Matched()) << c.name;
  }
}

// The message has both counts, and says what became of the difference.
TEST(ObjExchange, AnImportThatDoesNotMatchTheVerticesSaysSoWithBothCounts) {
  struct Case {
    // The three numbers are the model's vertices, the lines read into them and the lines after
    // them. The file's total is the last two added, 3 + 1 = 4 lines, and the vertices left alone
    // are the first less the second, 3 - 1 = 2.
    ObjImport counts;
    const char* message;
  };
  const Case cases[] = {
      {{3, 3, 0}, ""},
      {{0, 0, 0}, ""},
      {{3, 1, 0},
       "the file has 1 vertex line for the model's 3 vertices; 2 vertices keep their position"},
      {{1, 0, 0},
       "the file has 0 vertex lines for the model's 1 vertex; 1 vertex keeps its position"},
      {{3, 3, 1},
       "the file has 4 vertex lines for the model's 3 vertices; 1 line after the last vertex was "
       "not read"},
      {{0, 0, 5},
       "the file has 5 vertex lines for the model's 0 vertices; 5 lines after the last vertex were "
       "not read"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.counts.Message(), c.message)
        << c.counts.vertices << " " << c.counts.read << " " << c.counts.unread;
}

TEST(ObjExchange, ExportThenImportKeepsPositionsToSixDecimals) {
  Model model;
  // The text has six decimals, so 0.1234567 comes back as 0.123457, and 1e-7 is written as zero
  // and comes back as exactly 0.
  LoadAndPrint(model, GeosFile({GeosetBody({0.1234567f, -98.7654321f, 1e-7f}, {})}));
  const std::string text = model.ExportObjText();
  model.ImportObjText(std::vector<char>(text.begin(), text.end()));
  const VrtxBlock& v = model.geos.geosets[0].vrtx;
  EXPECT_FLOAT_EQ(v.x[0], 0.123457f);
  EXPECT_FLOAT_EQ(v.y[0], -98.765432f);
  EXPECT_EQ(v.z[0], 0.0f);
}

// Records what Draw sends.
class RecordingSink final : public GeometrySink {
 public:
  // Counts the calls, so a test can tell one batch for each triangle from one batch for a whole
  // geoset.
  void BeginTriangles() override { ++batches, open = true; }
  void Normal(float x, float y, float z) override { normals.insert(normals.end(), {x, y, z}); }
  void Vertex(float x, float y, float z) override {
    // A vertex sent before BeginTriangles or after End fails the test that is drawing.
    EXPECT_TRUE(open);
    vertices.insert(vertices.end(), {x, y, z});
  }
  void End() override { open = false; }
  int batches = 0;
  bool open = false;
  std::vector<float> normals, vertices;
};

TEST(Draw, SendsEachWholeTriangleInsideTheArrays) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> indices;
    int triangles;
  };
  // Each case has three vertices, so 0 to 2 are the valid indices. In {0, 1, 3, 2, 1, 0} the first
  // triangle is dropped for its 3, and the second is still drawn: one bad triangle does not end
  // the list.
  const Case cases[] = {
      {"one triangle", {0, 1, 2}, 1},
      {"two indices", {0, 1}, 0},
      {"none", {}, 0},
      {"an index past the vertices", {0, 1, 3, 2, 1, 0}, 1},
      {"an index of 2^15 and more", {0, 1, 40000}, 0},
  };
  for (const Case& c : cases) {
    Model model;
    LoadAndPrint(model, GeosFile({GeosetBody({0, 0, 0, 1, 0, 0, 0, 1, 0}, c.indices)}));
    RecordingSink sink;
    model.Draw(sink);
    EXPECT_EQ(sink.batches, c.triangles) << c.name;
    // Three corners of three coordinates make 9 floats for each triangle. A dropped triangle must
    // send nothing, not even its valid corners, so its indices have to be checked before the first
    // call.
    EXPECT_EQ(sink.vertices.size(), 9u * c.triangles) << c.name;
    EXPECT_EQ(sink.normals.size(), 9u * c.triangles) << c.name;
  }
}

TEST(Draw, DrawsEveryGeosetInOrderWithItsNormals) {
  Model model;
  LoadAndPrint(model, GeosFile({GeosetBody({0, 0, 0, 1, 0, 0, 0, 1, 0}, {2, 1, 0}),
                                GeosetBody({5, 5, 5}, {0, 0, 0})}));
  RecordingSink sink;
  model.Draw(sink);
  EXPECT_EQ(sink.batches, 2);
  // The corners come in index order, 2, 1, 0, not in vertex order. Index 0 of the second geoset
  // means its own vertex at 5, 5, 5, and a triangle whose corners are all the same is still sent.
  EXPECT_EQ(sink.vertices, (std::vector<float>{0, 1, 0, 1, 0, 0, 0, 0, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
  EXPECT_EQ(sink.normals[2], 1.0f);
}

TEST(Draw, ShortNormalListsSkipTheTrianglesTheyCannotLight) {
  MdxBuilder g;
  g.Tag("VRTX").I32(3).F32s({0, 0, 0, 1, 0, 0, 0, 1, 0});
  g.Tag("NRMS").I32(2).F32s({0, 0, 1, 0, 0, 1});
  g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 3});
  // There are three vertices but two normals. The triangle 0, 1, 2 needs a third normal and is
  // skipped, while 0, 1, 1 uses only the first two and is the one batch expected.
  g.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(0).U16(1).U16(1);
  g.Tag("GNDX").I32(0).Tag("MTGC").I32(0).Tag("MATS").I32(0).I32s({0, 0, 0});
  g.F32(0).F32s({0, 0, 0}).F32s({0, 0, 0}).I32(0).Tag("UVAS").I32(1).Tag("UVBS").I32(0);
  Model model;
  LoadAndPrint(model, GeosFile({g}));
  RecordingSink sink;
  model.Draw(sink);
  EXPECT_EQ(sink.batches, 1);
}

}  // namespace
}  // namespace quarvel::test
