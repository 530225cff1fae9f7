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
  // Counts the tag and size field, so a well-formed chunk ends with the
  // total at size + 8 and up to 8 bytes after the last bone stay unread,
  // for the container to keep.
  std::int64_t total = 8;
  do {
    const std::size_t start = r.Tell();
    Bone bone;
    // The first node object is the bone's whatever its type; further ones
    // while they are of a bone type and exactly as long as their size says.
    // In a well-formed chunk the next words are the bone's two ids and the
    // next bone, whose objectId stands where a node's type would: the ids
    // make no node of the length they would give, so they are not taken.
    ReadNodesWhile(
        r,
        [](const NodeHeader& h, bool first) { return first || (IsBoneType(h.type) && h.Exact()); },
        [&](NodeObject&& node, std::size_t) {
          bone.nodes.push_back(std::move(node));
          return true;
        });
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
}

void BoneChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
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
