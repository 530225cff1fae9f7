// The walks over a record's one description agree with each other: what the
// sizer counts is what the writer writes, the writer writes back the bytes
// the reader read (for a whole chunk, the very bytes of the file), and what
// the writer wrote reads back into a record that writes and shows the same.
// Run over every shared sample and over small models built here with the
// odd layouts files carry (partial trailing records, tracks and kept bytes
// inside a record, a record that ends the list).
#include <gtest/gtest.h>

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

std::vector<Input> Inputs() {
  std::vector<Input> all = Fixtures();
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
// when it holds it whole, else null.
template <typename Chunk>
void ExpectWalksAgree(Chunk& chunk, const Bytes* fileBytes, const std::vector<std::uint8_t>& kept) {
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
  again.Read(r);
  EXPECT_EQ(r.Tell() + 4, written.size());
  ByteWriter w2;
  again.Write(w2);
  EXPECT_EQ(w2.Buffer(), written);
  EXPECT_EQ(FieldBytes(again), written.size());
  EXPECT_EQ(TreeOf(again), TreeOf(chunk));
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
      ExpectWalksAgree(chunk, whole ? &it->second : nullptr, model.Kept(kind));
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
  }
  // Every kind was met, with and without trailing bytes.
  for (const char* tag :
       {"MODL", "SEQS", "GLBS", "TEXS", "GEOA", "PIVT", "BONE", "HELP", "ATCH", "EVTS"})
    EXPECT_GE(checked[tag], 2) << tag;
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
