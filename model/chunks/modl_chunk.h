// MODL: the model's name and extents, a fixed 380 bytes after the header.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct ModlChunk {
  static constexpr char kTag[] = "MODL";
  static constexpr std::size_t kNameSize = 336;
  // The bytes of its fields: a MODL chunk with fewer is kept as bytes only.
  static constexpr std::size_t kFixedSize = 372;

  std::int32_t size = 0;
  // One byte more than the field, always zero, so that the bound text stays
  // a terminated string whatever the 336 bytes hold.
  std::array<char, kNameSize + 1> name{};
  std::int32_t unknown1 = 0;
  std::int32_t unknown2 = 0;
  float minimumExtent[3] = {0, 0, 0};
  float maximumExtent[3] = {0, 0, 0};
  std::int32_t blendTime = 0;
  std::vector<std::uint8_t> kept;  // the chunk's bytes after its fields

  // Takes the size field and the 372 bytes of the fields, which the
  // container makes sure are there.
  void Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  std::int32_t TotalSize() const;
  void Release() {}
};

template <typename Archive>
void Describe(Archive& a, ModlChunk& m) {
  a.Heading("MODL - Model Header");
  a.ChunkTag(ModlChunk::kTag);
  a.Value(m.size, {"Size", ""});
  // The MDL's Model name is the first 80 bytes; AnimationFile the 260 after.
  a.Value(Chars<ModlChunk::kNameSize>(m.name), {"Name", "Model", Show::kBound});
  a.Value(m.unknown1, {"Unknown1", "AnimationFile"});
  a.Value(m.unknown2, {"Unknown2", "BoundsRadius"});  // a real, shown as an integer
  a.Value(m.minimumExtent, {"Minimum Extent", "MinimumExtent", Show::kJoined});
  a.Value(m.maximumExtent, {"Maximum Extent", "MaximumExtent", Show::kJoined});
  a.Value(m.blendTime, {"Blend Time", "BlendTime"});
}

}  // namespace quarvel
