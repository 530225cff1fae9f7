// Geoset animations: records read inside their own sizes, their KGAO
// tracks, and the bytes a record holds beyond them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// One key as an alpha track stores it: 8 bytes, the time and then the value. The tests fill it
// with braces such as {3333, 0.0f}, so the order of the two members matters.
struct Key {
  std::int32_t time;
  float value;
};

// A track of 8-byte keys, with `extraPerKey` more bytes after each key
// (tangents, colours) and a declared key count that may differ.
MdxBuilder Track(const std::vector<Key>& keys, std::int32_t lineType = 0,
                 std::string_view tag = "KGAO", std::size_t extraPerKey = 0,
                 std::int32_t declared = -1) {
  MdxBuilder b;
  // A negative `declared` writes the real number of keys; 1000 with one key makes a count that the
  // record cannot satisfy. The tag, the count, the line type and the -1 word take 16 bytes before
  // the first key.
  b.Tag(tag)
      .I32(declared >= 0 ? declared : static_cast<std::int32_t>(keys.size()))
      .I32(lineType)
      .I32(-1);
  for (const Key& k : keys) {
    b.I32(k.time).F32(k.value);
    // The step is one float, so `extraPerKey` has to be a multiple of 4. With 8, two floats follow
    // each value, which is the room an in- and an out-tangent take.
    for (std::size_t i = 0; i < extraPerKey; i += 4) b.F32(0.75f);
  }
  return b;
}

MdxBuilder Record(std::int32_t geosetId, const MdxBuilder& rest) {
  MdxBuilder body;
  // Five floats and the geoset id are 24 bytes, and the size word that Sized adds makes 28. A
  // track of two keys brings the record to 28 + 16 + 16 = 60 bytes, a track without keys to 44.
  // The sizes expected below rest on these sums.
  body.F32s({1, 0.5f, 0.25f, 0.125f, 2}).I32(geosetId).Append(rest);
  return MdxBuilder().Sized(body);
}

Bytes GeoaFile(const MdxBuilder& records, std::int32_t declared = -1) {
  MdxBuilder file;
  file.Header(4).Tag("GEOA").I32(declared >= 0 ? declared
                                               : static_cast<std::int32_t>(records.Size()));
  // The empty CLID chunk is a marker behind the records. A reader that left GEOA at the wrong byte
  // would miss it, and its line in the tree ends the GEOA text that is compared.
  return file.Append(records).Append(MdxBuilder().Chunk("CLID", MdxBuilder())).Build();
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(GeoaChunk, RecordsHangUnderTheChunksBytesNode) {
  Bytes file = GeoaFile(Record(3, Track({{0, 1.0f}, {3333, 0.0f}})));
  Model model;
  const std::string tree = LoadAndPrint(model, file);
  EXPECT_EQ(model.geoa.size, 60);
  // The total adds the 8 bytes of the chunk's tag and size word to the 60 of its records.
  EXPECT_EQ(model.geoa.TotalSize(), 68);
  EXPECT_EQ(tree.substr(tree.find("  GEOA"), tree.find("  CLID") - tree.find("  GEOA")),
            "  GEOA - Geoset Animations\n"
            "    Bytes\n"
            "      60\n"
            "      Geoset Animation\n"
            "        Bytes\n          60\n"
            "        Unknown1\n          1.000000\n"
            "        Unknown2\n          0.500000\n"
            "        Unknown3\n          0.250000\n"
            "        Unknown4\n          0.125000\n"
            "        Unknown5\n          2.000000\n"
            "        GeosetID\n          3\n"
            "        KGAO - Geoset Operations?\n"
            "          nunks\n            2\n"
            "          Line Type  (0=Don't interp, 1=Linear, 2=Hermite, 3=Bezier\n            0\n"
            "          0xFFFFFFFF  -Don't mess with this!!!\n            -1\n"
            "          Unknown\n"
            "            Unknown\n              0\n"
            "            State  (0, or 1)\n              1.000000\n"
            "          Unknown\n"
            "            Unknown\n              3333\n"
            "            State  (0, or 1)\n              0.000000\n");
  EXPECT_EQ(model.SaveBytes(), file);

  Model empty;
  // No CLID follows here, so the GEOA text runs to the end of the tree and can be compared without
  // an end mark.
  Bytes none = MdxBuilder().Header(4).Chunk("GEOA", MdxBuilder()).Build();
  const std::string emptyTree = LoadAndPrint(empty, none);
  EXPECT_EQ(emptyTree.substr(emptyTree.find("  GEOA")),
            "  GEOA - Geoset Animations\n    Bytes\n      0\n");
  EXPECT_EQ(empty.geoa.count, 0);
  EXPECT_EQ(empty.geoa.TotalSize(), 8);
  EXPECT_EQ(empty.SaveBytes(), none);
}

TEST(GeoaChunk, RecordSizesAddUpToTheChunksSize) {
  {
    // 60 + 44: both records, the second one's track without keys.
    MdxBuilder records;
    records.Append(Record(0, Track({{0, 1}, {10, 0}}))).Append(Record(1, Track({})));
    Bytes file = GeoaFile(records);
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_EQ(model.geoa.size, 104);
    ASSERT_EQ(model.geoa.count, 2);
    EXPECT_EQ(model.geoa.animations[1].geosetId, 1);
    // The line breaks and the indent belong to the search text, so the chunk's own title, which
    // contains the same words, is not counted.
    EXPECT_EQ(Occurrences(tree, "\n      Geoset Animation\n"), 2u);
    EXPECT_EQ(model.SaveBytes(), file);
  }
  {
    // A record that claims more than the chunk holds is the only one.
    MdxBuilder record = Record(0, Track({{0, 1}, {10, 0}}));
    Bytes bytes = record;
    // The size word is little-endian and its other bytes are 0, so changing the first byte turns
    // 60 into 100, while the chunk still holds only 60 bytes.
    bytes[0] = 100;
    Bytes file = GeoaFile(MdxBuilder().Append(bytes));
    Model model;
    LoadAndPrint(model, file);
    ASSERT_EQ(model.geoa.count, 1);
    // Both keys are there because the bytes up to the chunk's end are still read. The size of 100
    // must also survive, or the saved file would differ.
    EXPECT_EQ(model.geoa.animations[0].track.keys.size(), 2u);
    EXPECT_TRUE(model.present[kClid]);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(GeoaChunk, RecordsKeepWhatTheirFieldsAndTrackDoNotTake) {
  // Each record is followed by a plain one, which must be read in step.
  struct Case {
    const char* what;
    MdxBuilder rest;  // after the seven fields
    bool hasTrack;
    std::size_t keys;
    // Bytes the record holds after its track, or after its fields if it has none. A KGAC key here
    // is 16 bytes but is read as a time and one value, so one such key leaves 8; a whole second
    // track of one key leaves 16 + 16 = 32.
    std::size_t kept;
    // Bytes left over are not damage in themselves. Damage is a track cut short: two Bezier keys
    // without tangents are 16 bytes, just enough for one full Bezier key, so the second declared
    // key is missing.
    bool damaged;
  } cases[] = {
      {"no track", MdxBuilder(), false, 0, 0, false},
      {"too short for a track", MdxBuilder().I32s({1, 2, 3}), false, 0, 12, true},
      {"fewer than a tag", MdxBuilder().I16(7), false, 0, 2, false},
      // Hermite and Bezier keys hold an in- and an out-tangent each.
      {"alpha keys with tangents", Track({{0, 1}, {5, 0}}, 2, "KGAO", 8), true, 2, 0, false},
      {"Bezier keys without their tangents", Track({{0, 1}, {5, 0}}, 3), true, 1, 0, true},
      {"a colour track alone", Track({{0, 1}}, 0, "KGAC", 8), true, 1, 8, false},
      {"alpha and colour tracks",
       MdxBuilder().Append(Track({{0, 1}})).Append(Track({{2, 0}}, 0, "KGAC", 8)), true, 1, 32,
       false},
      {"more keys than the record holds", Track({{0, 1}}, 0, "KGAO", 0, 1000), true, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MdxBuilder records;
    records.Append(Record(4, c.rest)).Append(Record(9, Track({{1, 1}})));
    Bytes file = GeoaFile(records);
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    ASSERT_EQ(model.geoa.count, 2);
    const GeosetAnimation& a = model.geoa.animations[0];
    EXPECT_EQ(a.geosetId, 4);
    EXPECT_EQ(a.hasTrack, c.hasTrack);
    EXPECT_EQ(a.track.keys.size(), c.keys);
    EXPECT_EQ(a.kept.size(), c.kept);
    EXPECT_EQ(model.LoadDamage().found, c.damaged);
    EXPECT_EQ(model.geoa.animations[1].geosetId, 9);
    EXPECT_EQ(model.geoa.animations[1].track.keys.size(), 1u);
    // The second record has a track in every case and gives one match; the first adds another only
    // when its bytes were taken as a track.
    EXPECT_EQ(Occurrences(tree, "KGAO - Geoset Operations?"), c.hasTrack ? 2u : 1u);
    // Leftover bytes belong to their record, not to the chunk. If they moved to the chunk's list,
    // they would be saved after the second record instead of before it.
    EXPECT_TRUE(model.Kept(kGeoa).empty());
    // Whatever the track's tag was, it goes back as it came.
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(GeoaChunk, SizesTooSmallForARecordEndTheList) {
  for (std::int32_t size : {0, -5, 12, 27}) {
    SCOPED_TRACE(size);
    MdxBuilder records;
    // The bad size word and 24 zeros fill 28 bytes, the length of the smallest record, so there is
    // room for one and only the size is wrong. 27 is the largest size that is still too small.
    records.Append(Record(0, Track({{0, 1}}))).I32(size).Zeros(24).Append(Record(1, Track({})));
    Bytes file = GeoaFile(records);
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.geoa.count, 1);
    // Everything from the bad size word on is kept by the chunk: its 28 bytes and the 44 of the
    // record behind it, which is not looked for although it is well formed.
    EXPECT_EQ(model.Kept(kGeoa).size(), 28 + 44u);
    EXPECT_TRUE(model.LoadDamage().found);
    EXPECT_TRUE(model.present[kClid]);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

TEST(GeoaChunk, LaterLoadsReplaceTheRecords) {
  Bytes two =
      GeoaFile(MdxBuilder().Append(Record(0, Track({{0, 1}}))).Append(Record(1, MdxBuilder())));
  Bytes one = GeoaFile(Record(5, Track({})));
  Model model;
  TreeStore tree;
  LoadAndPrint(model, two, &tree);
  // The same file is loaded twice into the same model and tree. Records added to the old ones
  // would give a count of 4.
  LoadAndPrint(model, two, &tree);
  EXPECT_EQ(model.geoa.count, 2);
  LoadAndPrint(model, one, &tree);
  ASSERT_EQ(model.geoa.count, 1);
  EXPECT_EQ(model.geoa.animations[0].geosetId, 5);
  EXPECT_EQ(model.SaveBytes(), one);
}

TEST(GeoaChunk, SampleModelsAreReadInStep) {
  for (const std::string& path : SampleFiles()) {
    SCOPED_TRACE(path);
    const Bytes file = ReadFile(path);
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.SaveBytes(), file);
    if (!model.present[kGeoa]) continue;
    EXPECT_TRUE(model.Kept(kGeoa).empty());
    for (const GeosetAnimation& a : model.geoa.animations) {
      ByteWriter w;
      a.Write(w);
      // A record must write as many bytes as its size word says, or the records after it would be
      // read from the wrong place.
      EXPECT_EQ(w.Size(), static_cast<std::size_t>(a.size));
    }
  }
  // These geoset animations carry no alpha track.
  const std::string cyclone = SamplePath("Cyclon_Explosion");
  // SamplePath gives an empty string when the file is not there. The loop above has already run by
  // then, so the skip drops only this last check.
  if (cyclone.empty()) GTEST_SKIP() << "no sample models";
  Model model;
  LoadAndPrint(model, ReadFile(cyclone));
  EXPECT_TRUE(std::any_of(model.geoa.animations.begin(), model.geoa.animations.end(),
                          [](const GeosetAnimation& a) { return !a.hasTrack; }));
}

}  // namespace
}  // namespace quarvel::test
