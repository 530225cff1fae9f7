// The chunks carried as opaque bytes (MTLS, LITE, CLID, PRE2, CAMS), and
// what all nine simple chunk records share: partial trailing records kept,
// negative sizes, a second read, truncated files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

constexpr char kHead[] = "MDX Model - 1000\n  Version Number:  800\n";

// The contents, records or values each of the nine records holds.
std::size_t Held(const Model& m, ChunkKind kind) {
  switch (kind) {
    case kSeqs:
      return m.seqs.sequences.size();
    case kGlbs:
      return m.glbs.globals.size();
    case kTexs:
      return m.texs.textures.size();
    case kPivt:
      return m.pivt.points.size();
    case kMtls:
      return m.mtls.contents.size();
    case kLite:
      return m.lite.contents.size();
    case kClid:
      return m.clid.contents.size();
    case kPre2:
      return m.pre2.contents.size();
    case kCams:
      return m.cams.contents.size();
    default:
      return 0;
  }
}

const Bytes& Contents(const Model& m, ChunkKind kind) {
  switch (kind) {
    case kMtls:
      return m.mtls.contents;
    case kLite:
      return m.lite.contents;
    case kClid:
      return m.clid.contents;
    case kPre2:
      return m.pre2.contents;
    default:
      return m.cams.contents;
  }
}

std::int32_t TotalOf(const Model& m, ChunkKind kind) {
  switch (kind) {
    case kMtls:
      return m.mtls.TotalSize();
    case kLite:
      return m.lite.TotalSize();
    case kClid:
      return m.clid.TotalSize();
    case kPre2:
      return m.pre2.TotalSize();
    default:
      return m.cams.TotalSize();
  }
}

struct Opaque {
  const char* tag;
  ChunkKind kind;
  const char* tree;  // the chunk's lines, "{}" standing for the size
};

const Opaque kOpaque[] = {
    {"MTLS", kMtls, "  MTLS - Material List\n    Bytes: {}\n"},
    {"LITE", kLite, "  LITE - Light List\n"},
    {"CLID", kClid, "  CLID - Collision Sphere\n"},
    {"PRE2", kPre2, "  PRE2\n"},
    {"CAMS", kCams, "  CAMS\n"},
};

std::string TreeFor(const Opaque& o, std::int32_t size) {
  std::string t = o.tree;
  const std::size_t at = t.find("{}");
  if (at != std::string::npos) t.replace(at, 2, std::to_string(size));
  return t;
}

// Contents that hold the tags of other chunks, even a whole chunk: none of
// them may start a chunk, as the contents are taken whole.
MdxBuilder TrickyContents(std::int32_t size) {
  MdxBuilder b;
  if (size >= 32) {
    b.Tag("MTLS").Tag("GEOS").Tag("PIVT").I32(12).F32s({1, 2, 3}).Tag("TXAN");
  }
  while (b.Size() < static_cast<std::size_t>(size)) b.I8(static_cast<std::int8_t>(b.Size() * 7));
  return b;
}

std::int32_t Word(const char* tag) {
  std::int32_t w;
  std::memcpy(&w, tag, 4);
  return w;
}

// `n` whole records of the kind (version 800) whose names and numbers hold
// the tags of other chunks, even a whole chunk's header: none of them may
// start a chunk, and the contents read as records without damage.
MdxBuilder TrickyRecords(ChunkKind kind, int n) {
  // A PIVT chunk header of 12 bytes, and more tags.
  const MdxBuilder node = NodeRecord(std::string_view("PIVT\x0c\0\0\0MTLSGEOS", 16), 0, -1, 0);
  MdxBuilder b;
  for (int i = 0; i < n; ++i) {
    switch (kind) {
      case kMtls: {
        LayerFields layer;
        layer.filterMode = static_cast<std::uint32_t>(Word("GEOS"));
        layer.shadingFlags = 12;  // a GEOS chunk header of 12 bytes
        layer.textureId = Word("PIVT");
        b.Append(MaterialRecord(800, Word("MTLS"), static_cast<std::uint32_t>(Word("TXAN")),
                                {LayerRecord(800, layer)}));
        break;
      }
      case kLite:
        b.Append(LightRecord(800, node, {}));
        break;
      case kClid:
        b.Append(ShapeRecord(node, 2, {1, 2, 3, 4}));
        break;
      case kPre2:
        b.Append(Pre2Record(node, Pre2Fields()));
        break;
      default:
        b.Append(CameraRecord(std::string_view("PIVT\x0c\0\0\0TXANGEOS", 16)));
        break;
    }
  }
  return b;
}

std::size_t RecordsOf(const Model& m, ChunkKind kind) {
  switch (kind) {
    case kMtls:
      return m.mtls.materials.size();
    case kLite:
      return m.lite.lights.size();
    case kClid:
      return m.clid.shapes.size();
    case kPre2:
      return m.pre2.emitters.size();
    default:
      return m.cams.cameras.size();
  }
}

TEST(OpaqueChunks, ContentsAreReadWholeShownAsOneHeadingAndWrittenBack) {
  for (const Opaque& o : kOpaque) {
    for (int records : {0, 1, 3}) {
      const MdxBuilder body = TrickyRecords(o.kind, records);
      const auto size = static_cast<std::int32_t>(body.Size());
      const Bytes file = MdxBuilder().Header(1000).Chunk(o.tag, body);
      Model model;
      EXPECT_EQ(LoadAndPrint(model, file), kHead + TreeFor(o, size)) << o.tag << " " << size;
      EXPECT_EQ(Contents(model, o.kind), body.Build()) << o.tag;
      EXPECT_EQ(model.SaveBytes(), file) << o.tag << " " << size;
      EXPECT_EQ(TotalOf(model, o.kind), size + 8) << o.tag;
      std::array<bool, kChunkKinds> only{};
      only[o.kind] = true;
      EXPECT_EQ(model.present, only) << o.tag;  // no chunk found inside the contents
      EXPECT_FALSE(model.LoadDamage().found) << o.tag << ": " << model.LoadMessage();
      EXPECT_EQ(RecordsOf(model, o.kind), static_cast<std::size_t>(records)) << o.tag;
    }
  }
}

TEST(OpaqueChunks, SizePastTheEndOfTheFileKeepsTheBytesThatAreThere) {
  for (const Opaque& o : kOpaque) {
    const MdxBuilder body = TrickyContents(100);
    const Bytes file = MdxBuilder().Header(1000).Tag(o.tag).I32(500).Append(body);
    Model model;
    EXPECT_EQ(LoadAndPrint(model, file), kHead + TreeFor(o, 500)) << o.tag;
    EXPECT_EQ(Contents(model, o.kind), body.Build()) << o.tag;
    EXPECT_EQ(model.SaveBytes(), file) << o.tag;
    EXPECT_TRUE(model.LoadDamage().found) << o.tag;
    EXPECT_EQ(std::string(model.LoadDamage().tag), o.tag);
  }
}

// Lights are kept: written back with their contents, counted by the size
// update, and their contents are not scanned for chunks.
TEST(OpaqueChunks, LightsSurviveASave) {
  const Bytes file = MdxBuilder()
                         .Header(1000)
                         .Chunk("LITE", TrickyContents(120))
                         .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0}))
                         .Build();
  Model model;
  EXPECT_EQ(LoadAndPrint(model, file), std::string(kHead) + R"(  LITE - Light List
  PIVT - Pivot Point List
    Pivot Point
      x
        0.000000
      y
        0.000000
      z
        0.000000
)");
  EXPECT_EQ(model.lite.contents.size(), 120u);
  EXPECT_EQ(model.SaveBytes(), file);
  RecordingNotifier boxes;
  EXPECT_EQ(model.UpdateSizes(boxes), 16 + 128 + 20);
  Bytes updated = file;
  const std::int32_t modelSize = 16 + 128 + 20;
  std::memcpy(updated.data() + 8, &modelSize, 4);
  EXPECT_EQ(model.SaveBytes(), updated);
}

// Each record with a fixture of whole records, for the tables below.
struct Simple {
  const char* tag;
  ChunkKind kind;
  std::size_t recordSize;  // 1 for the opaque chunks: they keep any byte
  MdxBuilder body;
};

MdxBuilder Records(std::size_t n, std::size_t recordSize) {
  MdxBuilder b;
  // Lower-case letters and zeros: nothing the scan could take for a chunk
  // when it steps over a partial record.
  for (std::size_t i = 0; i < n * recordSize; ++i)
    b.I8(static_cast<std::int8_t>(i % 4 == 3 ? 0 : 'a' + i % 26));
  return b;
}

std::vector<Simple> SimpleChunks() {
  std::vector<Simple> chunks = {
      {"SEQS", kSeqs, 132, Records(3, 132)},
      {"GLBS", kGlbs, 4, Records(5, 4)},
      {"TEXS", kTexs, 268, Records(2, 268)},
      {"PIVT", kPivt, 12, Records(3, 12)},
  };
  for (const Opaque& o : kOpaque) chunks.push_back({o.tag, o.kind, 1, TrickyRecords(o.kind, 2)});
  return chunks;
}

// A size that is no multiple of the record size: the records that fit are
// read and the rest comes back on save, counted by the size field.
TEST(SimpleChunks, PartialTrailingRecordComesBackOnSave) {
  for (const Simple& s : SimpleChunks()) {
    if (s.recordSize == 1) continue;
    for (std::size_t extra = 1; extra < s.recordSize; extra += (s.recordSize > 20 ? 37 : 1)) {
      MdxBuilder body = Records(2, s.recordSize);
      body.Raw(Records(1, s.recordSize).Build().data(), extra);
      const Bytes file = MdxBuilder().Header(1000).Chunk(s.tag, body);
      Model model;
      LoadAndPrint(model, file);
      EXPECT_EQ(Held(model, s.kind), 2u) << s.tag << " +" << extra;
      EXPECT_EQ(model.Kept(s.kind).size(), extra) << s.tag;
      EXPECT_EQ(model.SaveBytes(), file) << s.tag << " +" << extra;
      RecordingNotifier boxes;
      EXPECT_EQ(model.UpdateSizes(boxes), static_cast<std::int32_t>(file.size())) << s.tag;
      EXPECT_FALSE(model.LoadDamage().found) << s.tag;
    }
  }
}

// A negative size holds nothing; the scan goes on right after the size
// field and finds the chunk that follows.
TEST(SimpleChunks, NegativeSizeHoldsNothing) {
  for (const Simple& s : SimpleChunks()) {
    for (std::int32_t size : {-1, -132, -2147483647 - 1}) {
      const MdxBuilder modl = MdxBuilder().Chunk("MODL", ModlBody("after"));
      const Bytes file = MdxBuilder().Header(1000).Tag(s.tag).I32(size).Append(modl);
      Model model;
      const std::string tree = LoadAndPrint(model, file);
      EXPECT_EQ(Held(model, s.kind), 0u) << s.tag << " " << size;
      EXPECT_TRUE(model.present[kModl]) << s.tag;
      EXPECT_NE(tree.find("after"), std::string::npos) << s.tag;
      // Saved in member order, MODL first.
      EXPECT_EQ(model.SaveBytes(),
                MdxBuilder().Header(1000).Append(modl).Tag(s.tag).I32(size).Build())
          << s.tag << " " << size;
    }
  }
}

// A second read starts from an empty record.
TEST(SimpleChunks, SecondLoadReplacesTheContents) {
  for (const Simple& s : SimpleChunks()) {
    Model model;
    LoadAndPrint(model, MdxBuilder().Header(1000).Chunk(s.tag, s.body));
    ASSERT_GT(Held(model, s.kind), 0u) << s.tag;
    const Bytes empty = MdxBuilder().Header(1000).Chunk(s.tag, MdxBuilder());
    LoadAndPrint(model, empty);
    EXPECT_EQ(Held(model, s.kind), 0u) << s.tag;
    EXPECT_EQ(model.SaveBytes(), empty) << s.tag;
    model.Release();
    EXPECT_EQ(Held(model, s.kind), 0u) << s.tag;
  }
}

// Every cut of a file: no fault, and the save gives back the file as far as
// it was read: every whole record, every byte of an opaque chunk.
TEST(SimpleChunks, TruncatedFileSavesBackEveryByte) {
  for (const Simple& s : SimpleChunks()) {
    const Bytes file = MdxBuilder().Header(1000).Chunk(s.tag, s.body);
    for (std::size_t length = 24; length <= file.size(); ++length) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      Model model;
      TreeStore tree;
      LoadAndPrint(model, cut, &tree);
      const std::size_t records = (length - 24) / s.recordSize;
      EXPECT_EQ(Held(model, s.kind), records) << s.tag << " cut at " << length;
      // The bytes of a partial record are kept with the chunk.
      EXPECT_EQ(model.SaveBytes(), cut) << s.tag << " cut at " << length;
      EXPECT_EQ(model.LoadDamage().found, length < file.size()) << s.tag << " cut at " << length;
    }
  }
}

}  // namespace
}  // namespace quarvel::test
