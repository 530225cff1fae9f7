#include "bone_chunk.h"

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

bool IsBoneType(std::int32_t type) {
  return type == NodeObject::kTypeBone || type == NodeObject::kTypeBillboardedBone;
}

}  // namespace

void BoneChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size) || size <= 8) return;
  // Everything, the look-ahead included, stays inside the chunk; what the
  // bones leave of it is kept by the container.
  const std::size_t saved = r.NarrowTo(r.EndOf(size));
  // Counts the tag and size field, so a well-formed chunk ends with the
  // total at size + 8 and up to 8 bytes after the last bone stay unread.
  std::int64_t total = 8;
  NodeObject scratch;
  do {
    const std::size_t start = r.Tell();
    Bone bone;
    // The first node object is the bone's whatever its type, so the ids are
    // always read from after it; further ones while they are of a bone type.
    // In a well-formed chunk the look-ahead past the last one reads the ids
    // and the next bone's start, whose objectId stands where it reads type.
    for (;;) {
      const std::size_t at = r.Tell();
      if (!scratch.Read(r) || (!bone.nodes.empty() && !IsBoneType(scratch.type))) {
        r.Seek(at);
        break;
      }
      scratch.NoteReplacedTrack(r);
      bone.nodes.push_back(std::move(scratch));
    }
    if (bone.nodes.empty() || r.Remaining() < 8) {
      r.Seek(start);
      r.NoteDamage("the bones end before their sizes add up to the chunk's size");
      break;
    }
    r.I32(bone.geosetAnimId);
    r.I32(bone.geosetId);
    bone.nodeCount = static_cast<std::int32_t>(bone.nodes.size());
    for (const NodeObject& node : bone.nodes) total += node.size;
    total += 8;
    bones.push_back(std::move(bone));
    ++count;
  } while (total < size);
  r.RestoreLimit(saved);
}

void BoneChunk::Write(ByteWriter& w) const {
  w.Tag("BONE");
  w.I32(size);
  for (const Bone& bone : bones) {
    for (const NodeObject& node : bone.nodes) node.Write(w);
    w.I32(bone.geosetAnimId);
    w.I32(bone.geosetId);
  }
}

void BoneChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("BONE - Animation Bone", parent);
  tree.InsertItem(IntText(size), tree.InsertItem("Bytes", headingItem));
  for (Bone& bone : bones) {
    // The ids are shown before the node objects they follow in the file.
    const TreeItem item = tree.InsertItem("Bones", headingItem);
    tree.InsertItem(IntText(bone.geosetAnimId), tree.InsertItem("Geoset Animation ID", item));
    tree.InsertItem(IntText(bone.geosetId), tree.InsertItem("Geoset ID", item));
    for (NodeObject& node : bone.nodes) node.BuildTree(tree, item);
  }
}

std::int32_t BoneChunk::TotalSize() const { return ChunkTotal(size); }

void BoneChunk::Release() { *this = BoneChunk{}; }

}  // namespace quarvel
