// The walks over a record's one description agree with each other: what the
// sizer counts is what the writer writes, the writer writes back the bytes
// the reader read (for a whole chunk, the very bytes of the file), and what
// the writer wrote reads back into a record that writes and shows the same.
// Run over every shared sample and over small models built here with the
// odd layouts files carry (partial trailing records, tracks and kept bytes
// inside a record, a record that ends the list). The records of the chunks
// kept as bytes (materials, lights, emitters, cameras, texture animations)
// are checked one by one: each, written by its description, is its bytes
// as the chunk holds them, which shows every byte of it described.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

struct Input {
  std::string name;
  Bytes file;
};

// Small models for the layouts the samples may lack.
std::vector<Input> Fixtures() {
  const MdxBuilder sequence =
      MdxBuilder().Text("Walk", 80).I32s({0, 1000, 250, 1, 3, 7}).F32s({1.5f, -1, -2, -3, 4, 5, 6});
  const MdxBuilder texture = MdxBuilder().I32(2).Text("Textures\\Crate.blp", 256).I32s({9, 3});
  const MdxBuilder alpha = TrackRecord("KGAO", 1, 2, 1);
  const MdxBuilder colour = TrackRecord("KGAC", 2, 1, 3);
  const MdxBuilder geoa =
      MdxBuilder()
          .Append(Inclusive(MdxBuilder().F32s({0.5f, 2, 1, 0.25f, 0.75f}).I32(0).Append(alpha)))
          // A colour track first, taken by position with the alpha's width,
          // then an alpha track and two stray bytes, kept.
          .Append(Inclusive(
              MdxBuilder().F32s({1, 0, 1, 1, 1}).I32(1).Append(colour).Append(alpha).Zeros(2)))
          // No room for a track: three bytes, kept.
          .Append(Inclusive(MdxBuilder().F32s({1, 0, 1, 1, 1}).I32(2).Zeros(3)));
  // Geosets read in part: a second coordinate set that UVAS does not
  // count, kept inside its geoset; a vertex count past the geoset's size,
  // which leaves every part to the kept bytes.
  MdxBuilder extraSet = GeosetBody({0, 0, 0, 1, 0, 0}, {0, 1, 1, 0});
  extraSet.Tag("UVBS").I32(1).F32s({0.5f, 0.5f});
  const MdxBuilder cutGeoset = MdxBuilder().Tag("VRTX").I32(1000).F32s({1, 2, 3});
  auto model = [](const MdxBuilder& chunks) {
    return MdxBuilder()
        .Header(4)
        .Chunk("MODL", ModlBody("walk", 3, 5, {-1, -2, -3}, {1, 2, 3}))
        .Append(chunks)
        .Build();
  };
  return {
      {"every kind whole", model(MdxBuilder()
                                     .Chunk("SEQS", MdxBuilder().Append(sequence).Append(sequence))
                                     .Chunk("GLBS", MdxBuilder().I32s({0, 1200, -1}))
                                     .Chunk("TEXS", MdxBuilder().Append(texture).Append(texture))
                                     .Chunk("GEOA", geoa)
                                     .Chunk("PIVT", MdxBuilder().F32s({1, 2, 3, -4, -5, -6})))},
      {"partial trailing records", model(MdxBuilder()
                                             .Chunk("SEQS", MdxBuilder().Append(sequence).Zeros(20))
                                             .Chunk("GLBS", MdxBuilder().I32s({5}).Zeros(2))
                                             .Chunk("TEXS", MdxBuilder().Append(texture).Zeros(100))
                                             .Chunk("PIVT", MdxBuilder().F32s({1, 2, 3, 4})))},
      {"geosets read in part",
       model(MdxBuilder().Chunk("GEOS", MdxBuilder().Sized(extraSet).Sized(cutGeoset)))},
      // A record too small for its fields ends the list; the rest is kept.
      {"a geoset animation too small",
       model(MdxBuilder().Chunk("GEOA", MdxBuilder().Append(geoa).I32(8).Zeros(4)))},
      {"a file that ends inside the sequences",
       [&] {
         Bytes b =
             model(MdxBuilder().Chunk("SEQS", MdxBuilder().Append(sequence).Append(sequence)));
         b.resize(b.size() - 40);
         return b;
       }()},
  };
}

// Every kind of record kept as bytes, in the layout of `version`, each
// with tracks in another order than its table's, and node objects with
// tracks of their own.
Bytes KeptAsBytes(std::int32_t version) {
  auto two = [](const MdxBuilder& first, const MdxBuilder& second) {
    return MdxBuilder().Append(first).Append(second);
  };
  LayerFields plain;
  LayerFields animated;
  animated.tracks = two(TrackRecord("KMTA", 2, 2, 1), TrackRecord("KMTF", 0, 3, 1));
  if (version >= 1000) animated.tracks.Append(TrackRecord("KFC3", 1, 1, 3));
  // Two entries, the first with its own texture id track.
  animated.textures = {{4, 0, TrackRecord("KMTF", 0, 2, 1)}, {5, 1, {}}};
  const MdxBuilder materials =
      two(MaterialRecord(version, 1, 0x10,
                         {LayerRecord(version, animated), LayerRecord(version, plain)},
                         "Shader_HD_DefaultUnit"),
          MaterialRecord(version, 0, 0, {}));
  const MdxBuilder moving = two(TrackRecord("KGTR", 1, 2, 3), TrackRecord("KGRT", 3, 1, 4));
  const MdxBuilder lights =
      two(LightRecord(version, NodeRecord("Omni", 0, -1, 0x200, moving), {},
                      two(TrackRecord("KLAV", 0, 2, 1), TrackRecord("KLAC", 2, 1, 3))),
          LightRecord(version, NodeRecord("Sun", 1, -1, 0x200), {}));
  MdxBuilder file =
      MdxBuilder()
          .Header(4, version)
          .Chunk("MODL", ModlBody("kept"))
          .Chunk("MTLS", materials)
          .Chunk("TXAN", MdxBuilder()
                             .Append(Inclusive(
                                 two(TrackRecord("KTAS", 1, 2, 3), TrackRecord("KTAT", 2, 1, 3))))
                             .Append(Inclusive(TrackRecord("KTAR", 1, 1, 4)))
                             .Append(Inclusive(MdxBuilder())))
          .Chunk("LITE", lights)
          .Chunk("PREM",
                 PremRecord(NodeRecord("Smoke", 2, -1, 0x1000, moving),
                            two(TrackRecord("KPEV", 0, 1, 1), TrackRecord("KPEE", 1, 2, 1))))
          .Chunk("PRE2",
                 Pre2Record(NodeRecord("Sparks", 3, -1, 0x1000), Pre2Fields(),
                            two(TrackRecord("KP2V", 0, 2, 1), TrackRecord("KP2W", 2, 1, 1))))
          .Chunk("RIBB",
                 RibbRecord(NodeRecord("Trail", 4, -1, 0x4000),
                            two(TrackRecord("KRVS", 0, 2, 1), TrackRecord("KRCO", 1, 1, 3))))
          .Chunk("CAMS", CameraRecord("Portrait", two(TrackRecord("KCRL", 1, 1, 1),
                                                      TrackRecord("KCTR", 1, 2, 3))));
  // The popcorn emitters exist from 801 on.
  if (version > 800)
    file.Chunk("CORN", CornRecord(NodeRecord("Pop", 5, -1, 0x1000),
                                  two(TrackRecord("KPPV", 0, 1, 1), TrackRecord("KPPC", 1, 1, 3))));
  return file.Build();
}

std::vector<Input> Inputs() {
  std::vector<Input> all = Fixtures();
  for (std::int32_t version : {800, 900, 1000, 1100, 1200})
    all.push_back(
        {"records kept as bytes, version " + std::to_string(version), KeptAsBytes(version)});
  for (const std::string& path : SampleFiles()) all.push_back({path, ReadFile(path)});
  return all;
}

std::string TreeOf(auto& chunk) {
  TreeStore tree;
  chunk.BuildTree(tree, kTreeTop);
  return Print(tree);
}

// The checks for one chunk record of a loaded model and the bytes the
// container kept after it; `fileBytes` is the chunk as the file holds it,
// when it holds it whole, else null. A chunk whose layout follows the
// format version is read back in the model's `version`.
template <typename Chunk>
void ExpectWalksAgree(Chunk& chunk, const Bytes* fileBytes, const std::vector<std::uint8_t>& kept,
                      std::int32_t version) {
  SCOPED_TRACE(Chunk::kTag);
  ByteWriter w;
  chunk.Write(w);
  const Bytes written = w.Buffer();
  EXPECT_EQ(FieldBytes(chunk), written.size());
  Bytes saved = written;
  saved.insert(saved.end(), kept.begin(), kept.end());
  // The writer's bytes and the kept ones are the chunk as the file has it.
  if (fileBytes) EXPECT_EQ(saved, *fileBytes);
  // Read back from after the tag, the saved bytes give the same record.
  ByteReader r(saved.data() + 4, saved.size() - 4);
  // As the container reads it: up to the end its size gives.
  if (chunk.size >= 0) r.NarrowTo(r.EndOf(std::int64_t{4} + chunk.size));
  Chunk again;
  if constexpr (requires { again.Read(r, version); }) {
    again.Read(r, version);
  } else {
    again.Read(r);
  }
  EXPECT_EQ(r.Tell() + 4, written.size());
  ByteWriter w2;
  again.Write(w2);
  EXPECT_EQ(w2.Buffer(), written);
  EXPECT_EQ(FieldBytes(again), written.size());
  EXPECT_EQ(TreeOf(again), TreeOf(chunk));
}

std::uint32_t U32At(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The records of a chunk kept as bytes, read whole from `chunk` (tag, size
// and records that each begin with their own size): each one written by
// the FieldWriter walk is its bytes in the chunk, and the FieldSizer
// measures it so.
template <typename Record>
void ExpectRecordsAsInFile(const std::vector<Record>& records, const Bytes& chunk,
                           std::int32_t version, int& checked) {
  std::size_t at = 8;
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(std::string(Record::kWhat) + " " + std::to_string(i));
    // A record that holds no size of its own (a collision shape) is as
    // long as the sizer says: the writer's bytes are then compared with as
    // many of the file's.
    constexpr bool kOwnSize = !std::is_same_v<Record, CollisionShape>;
    const std::size_t size = kOwnSize ? U32At(chunk, at) : FieldBytes(records[i], version);
    ASSERT_LE(at + size, chunk.size());
    const Bytes inFile(chunk.begin() + static_cast<std::ptrdiff_t>(at),
                       chunk.begin() + static_cast<std::ptrdiff_t>(at + size));
    ByteWriter w;
    WriteFields(w, records[i], version);
    EXPECT_EQ(w.Buffer(), inFile);
    EXPECT_EQ(FieldBytes(records[i], version), size);
    at += size;
    ++checked;
  }
  // No record of the chunk was left unread.
  EXPECT_EQ(at, chunk.size());
}

TEST(RecordDescription, WalksAgreeOverSamplesAndFixtures) {
  std::map<std::string, int> checked;
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    Model model;
    LoadAndPrint(model, input.file);
    // The chunks the file holds whole, when it is well framed.
    std::map<std::string, Bytes> chunks;
    for (const ChunkSpan& c : TopLevelChunks(input.file)) chunks[c.tag] = c.bytes;
    auto check = [&](auto& chunk, ChunkKind kind) {
      if (!model.present[kind]) return;
      const auto it = chunks.find(chunk.kTag);
      const bool whole =
          it != chunks.end() && it->second.size() == static_cast<std::size_t>(chunk.TotalSize());
      ExpectWalksAgree(chunk, whole ? &it->second : nullptr, model.Kept(kind), model.version);
      ++checked[chunk.kTag];
    };
    check(model.modl, kModl);
    check(model.seqs, kSeqs);
    check(model.glbs, kGlbs);
    check(model.texs, kTexs);
    check(model.geoa, kGeoa);
    check(model.pivt, kPivt);
    check(model.bone, kBone);
    check(model.help, kHelp);
    check(model.atch, kAtch);
    check(model.evts, kEvts);
    check(model.geos, kGeos);

    // The records of the chunks kept as bytes; every input here reads them
    // whole.
    auto records = [&](const char* tag, const auto& list) {
      const auto it = chunks.find(tag);
      if (it == chunks.end()) return;
      SCOPED_TRACE(tag);
      EXPECT_FALSE(AnyFindingIn(model, tag)) << DescribeFindings(model);
      ExpectRecordsAsInFile(list, it->second, model.version, checked[tag]);
    };
    records("MTLS", model.mtls.materials);
    records("TXAN", model.txan.animations);
    records("LITE", model.lite.lights);
    records("PREM", model.prem.emitters);
    records("PRE2", model.pre2.emitters);
    records("RIBB", model.ribb.emitters);
    records("CAMS", model.cams.cameras);
    if (model.version >= CornChunk::kFirstVersion) records("CORN", model.corn.emitters);
    records("CLID", model.clid.shapes);
  }
  // Every kind was met, with and without trailing bytes.
  for (const char* tag :
       {"MODL", "SEQS", "GLBS", "TEXS", "GEOA", "PIVT", "BONE", "HELP", "ATCH", "EVTS", "GEOS"})
    EXPECT_GE(checked[tag], 2) << tag;
  // Every kind of record kept as bytes, in every version's layout.
  for (const char* tag : {"MTLS", "TXAN", "LITE", "PREM", "PRE2", "RIBB", "CAMS", "CORN", "CLID"})
    EXPECT_GE(checked[tag], 4) << tag;
}

// The sizer counts records, not the size field: a record changed in memory
// measures as its writer writes it.
TEST(RecordDescription, SizerFollowsTheRecordsNotTheSizeField) {
  SeqsChunk seqs;
  seqs.sequences.resize(3);
  GlbsChunk glbs;
  glbs.globals = {1, 2};
  TexsChunk texs;
  texs.textures.resize(1);
  PivtChunk pivt;
  pivt.points.resize(4);
  GeoaChunk geoa;
  geoa.animations.resize(2);
  geoa.animations[1].hasTrack = true;
  geoa.animations[1].track.keys.resize(2);
  geoa.animations[1].kept = {1, 2, 3};
  // A bone whose node holds the bytes of a replaced track and two tracks.
  BoneChunk bone;
  NodeObject& node = bone.bones.emplace_back().nodes.emplace_back();
  node.kept = {1, 2, 3};
  node.hasTranslation = node.hasRotation = true;
  node.translation.keys.resize(2);
  AtchChunk atch;
  Attachment& attachment = atch.attachments.emplace_back();
  attachment.hasVisibility = true;
  attachment.visibility.keys.resize(1);
  attachment.kept = {4, 5};
  EvtsChunk evts;
  evts.events.emplace_back().track.keys.resize(2);
  struct Case {
    std::size_t measured, expected;
    std::size_t written;
  };
  auto writtenBy = [](const auto& chunk) {
    ByteWriter w;
    chunk.Write(w);
    return w.Size();
  };
  const Case cases[] = {
      {FieldBytes(seqs), 8 + 3 * Sequence::kFileSize, writtenBy(seqs)},
      {FieldBytes(glbs), 8 + 2 * 4, writtenBy(glbs)},
      {FieldBytes(texs), 8 + Texture::kFileSize, writtenBy(texs)},
      {FieldBytes(pivt), 8 + 4 * 12, writtenBy(pivt)},
      // Two records of 28 field bytes; the second with a track of two keys
      // (16 + 2 * 8 bytes) and three kept bytes.
      {FieldBytes(geoa), 8 + 28 + 28 + 16 + 16 + 3, writtenBy(geoa)},
      // The node's header, kept bytes, a translation of two keys of 16
      // bytes, a rotation without keys; the bone's two ids.
      {FieldBytes(bone), 8 + 96 + 3 + (16 + 2 * 16) + 16 + 8, writtenBy(bone)},
      // Size word, text and two words, a visibility of one key, kept bytes.
      {FieldBytes(atch), 8 + 4 + 256 + 8 + (16 + 8) + 2, writtenBy(atch)},
      // A node and its event track of two key times.
      {FieldBytes(evts), 8 + 96 + (12 + 2 * 4), writtenBy(evts)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.measured, c.expected);
    EXPECT_EQ(c.written, c.expected);
  }
}

}  // namespace
}  // namespace quarvel::test
