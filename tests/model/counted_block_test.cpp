// Every geoset block read alone: whole, cut short, with a count larger than
// the bytes left, a negative count and an odd tag.
#include <gtest/gtest.h>

#include <limits>

#include "geos/face_blocks.h"
#include "geos/vertex_blocks.h"
#include "mdx_builder.h"

namespace quarvel::test {
namespace {

// A block's bytes: `tag`, `count`, then `rest` (elements and trailer).
Bytes BlockBytes(std::string_view tag, std::int32_t count, const MdxBuilder& rest) {
  return MdxBuilder().Tag(tag).I32(count).Append(rest).Build();
}

struct Outcome {
  bool read;
  std::int32_t count;
  std::size_t elements;
  bool damaged;
};

template <typename Block>
Outcome ReadAlone(const Bytes& bytes, Bytes* written = nullptr, Block* out = nullptr) {
  ByteReader r(bytes.data(), bytes.size());
  Block block;
  const bool read = block.Read(r);
  if (written) {
    ByteWriter w;
    block.Write(w);
    *written = w.Buffer();
    EXPECT_EQ(static_cast<std::size_t>(block.DataSize()), written->size());
  }
  if (out) *out = block;
  return {read, block.count, block.Elements(), r.Damaged()};
}

// One block kind: its tag, a whole block of `count` elements, and whether
// the count says how many elements follow.
struct Kind {
  const char* tag;
  std::int32_t count;
  MdxBuilder whole;  // what follows the count
  bool counted;
  Outcome (*read)(const Bytes&, Bytes*);
  MdxBuilder trailer = {};  // the part of `whole` after the elements
};

template <typename Block>
Outcome ReadKind(const Bytes& bytes, Bytes* written) {
  return ReadAlone<Block>(bytes, written);
}

std::vector<Kind> Kinds() {
  const std::uint8_t skin[] = {1, 2, 3, 4, 100, 50, 50, 55, 9};
  return {
      {"VRTX", 2, MdxBuilder().F32s({1, 2, 3, 4, 5, 6}), true, ReadKind<VrtxBlock>},
      {"NRMS", 1, MdxBuilder().F32s({0, 0, 1}), true, ReadKind<NrmsBlock>},
      {"PTYP", 1, MdxBuilder().I32(4), false, ReadKind<PtypBlock>},
      {"PCNT", 1, MdxBuilder().I32(3), false, ReadKind<PcntBlock>},
      {"PVTX", 4, MdxBuilder().U16(0).U16(1).U16(2).U16(65535), true, ReadKind<PvtxBlock>},
      {"GNDX", 3, MdxBuilder().I8(0).I8(-1).I8(7), true, ReadKind<GndxBlock>},
      {"MTGC", 2, MdxBuilder().I32s({1, 2}), true, ReadKind<MtgcBlock>},
      {"MATS", 2, MdxBuilder().I32s({5, 9, 11, 12, 13}), true, ReadKind<MatsBlock>,
       MdxBuilder().I32s({11, 12, 13})},
      {"TANG", 1, MdxBuilder().F32s({1, 0, 0, -1}), true, ReadKind<TangBlock>},
      {"SKIN", 9, MdxBuilder().Raw(skin, sizeof skin), true, ReadKind<SkinBlock>},
      {"UVAS", 2, MdxBuilder(), false, ReadKind<UvasBlock>},
      {"UVBS", 2, MdxBuilder().F32s({0.25f, 0.75f, 1, 0}), true, ReadKind<UvbsBlock>},
  };
}

TEST(CountedBlock, EveryBlockReadsWholeAndWritesItsBytesBack) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.tag);
    const Bytes bytes = BlockBytes(k.tag, k.count, k.whole);
    Bytes written;
    const Outcome o = k.read(bytes, &written);
    EXPECT_TRUE(o.read);
    EXPECT_FALSE(o.damaged);
    EXPECT_EQ(o.count, k.count);
    EXPECT_EQ(o.elements, k.counted ? static_cast<std::size_t>(k.count) : 0u);
    EXPECT_EQ(written, bytes);

    // The tag is taken by position and written back as it was.
    Bytes odd = bytes;
    odd[0] = 'x';
    k.read(odd, &written);
    EXPECT_EQ(written, odd);
  }
}

TEST(CountedBlock, ABlockCutShortIsNotReadAndLeftEmpty) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.tag);
    const Bytes bytes = BlockBytes(k.tag, k.count, k.whole);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      const Bytes shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
      Bytes written;
      const Outcome o = k.read(shorter, &written);
      EXPECT_FALSE(o.read) << cut;
      EXPECT_TRUE(o.damaged) << cut;
      EXPECT_EQ(o.count, 0) << cut;
      EXPECT_EQ(o.elements, 0u) << cut;
    }
  }
}

TEST(CountedBlock, CountsAskingForMoreThanThereIsTakeNothing) {
  // The largest counts, whose bytes no file can hold: refused before any
  // allocation where they count elements, ignored where they do not.
  for (std::int32_t count : {std::numeric_limits<std::int32_t>::max(), 1 << 30, 3}) {
    for (const Kind& k : Kinds()) {
      SCOPED_TRACE(std::string(k.tag) + " " + std::to_string(count));
      if (k.counted && count <= k.count) continue;
      const Outcome o = k.read(BlockBytes(k.tag, count, k.whole), nullptr);
      EXPECT_EQ(o.read, !k.counted);
      EXPECT_EQ(o.damaged, k.counted);
      EXPECT_EQ(o.elements, 0u);
      EXPECT_EQ(o.count, k.counted ? 0 : count);
    }
  }
}

TEST(CountedBlock, ANegativeCountHoldsNothingAndIsWrittenBack) {
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(k.tag);
    if (!k.counted) continue;
    const Bytes bytes = BlockBytes(k.tag, -5, k.trailer);
    Bytes written;
    const Outcome o = k.read(bytes, &written);
    EXPECT_TRUE(o.read);
    EXPECT_EQ(o.count, -5);
    EXPECT_EQ(o.elements, 0u);
    EXPECT_EQ(written, bytes);
  }
}

TEST(CountedBlock, ComponentsLieTogetherInTheFileAndApartInMemory) {
  const Bytes bytes = BlockBytes("TANG", 2, MdxBuilder().F32s({1, 2, 3, 4, 5, 6, 7, 8}));
  TangBlock t;
  ReadAlone<TangBlock>(bytes, nullptr, &t);
  EXPECT_EQ(t.x, (std::vector<float>{1, 5}));
  EXPECT_EQ(t.y, (std::vector<float>{2, 6}));
  EXPECT_EQ(t.z, (std::vector<float>{3, 7}));
  EXPECT_EQ(t.w, (std::vector<float>{4, 8}));
  MatsBlock m;
  ReadAlone<MatsBlock>(BlockBytes("MATS", 1, MdxBuilder().I32(6).I32s({7, 8, 9})), nullptr, &m);
  EXPECT_EQ(m.matrices, std::vector<std::int32_t>{6});
  EXPECT_EQ(m.trailer[0], 7);
  EXPECT_EQ(m.trailer[2], 9);
}

}  // namespace
}  // namespace quarvel::test
