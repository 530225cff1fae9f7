// BONE: the bones, each a run of node objects of a bone type followed by two
// ids. Neither the chunk nor a bone stores a count: the bones are read until
// their lengths add up to the chunk's size, and a bone's node objects until
// one of another type comes.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "nodes/node_description.h"
#include "nodes/node_object.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct Bone {
  std::vector<NodeObject> nodes;
  std::int32_t geosetAnimId = 0;
  std::int32_t geosetId = 0;
  std::int32_t nodeCount = 0;

  // The node objects of a bone: the first whatever its type; further ones
  // while they are of a bone type and exactly as long as their size says.
  // In a well-formed chunk the next words are the bone's two ids and the
  // next bone, whose objectId stands where a node's type would: the ids
  // make no node of the length they would give, so they are not taken.
  static bool TakesNode(const NodeHeader& h, bool first) {
    return first ||
           ((h.type == NodeObject::kTypeBone || h.type == NodeObject::kTypeBillboardedBone) &&
            h.Exact());
  }
  // What the bone adds to the chunk's length: its nodes' sizes and the ids.
  std::int64_t Length() const {
    std::int64_t length = 8;
    for (const NodeObject& node : nodes) length += node.size;
    return length;
  }
};

template <typename Archive>
void Describe(Archive& a, Bone& b) {
  a.Heading("Bones");
  // The ids are shown before the node objects they follow in the file.
  a.TreeOnly(b.geosetAnimId, {"Geoset Animation ID", ""});
  a.TreeOnly(b.geosetId, {"Geoset ID", ""});
  if (!a.NodeRun(b.nodes, Bone::TakesNode, 1) || !a.HasRoom(8)) return;
  // The text form reads the first word as the geoset, the second as its
  // animation.
  a.Value(b.geosetAnimId, {"Geoset Animation ID", "GeosetId", Show::kHidden});
  a.Value(b.geosetId, {"Geoset ID", "GeosetAnimId", Show::kHidden});
  a.CountOf(b.nodeCount, b.nodes);
}

struct BoneChunk : DescribedChunk<BoneChunk> {
  static constexpr char kTag[] = "BONE";

  std::vector<Bone> bones;  // in file order
  std::int32_t count = 0;
};

template <typename Archive>
void Describe(Archive& a, BoneChunk& c) {
  a.Heading("BONE - Animation Bone");
  a.ChunkTag(BoneChunk::kTag);
  a.Value(c.size, {"Bytes", ""});
  // Counting the tag and size field, a well-formed chunk ends with the
  // total at size + 8, and up to 8 bytes after the last bone stay unread,
  // for the container to keep.
  a.List(c.bones, ByGivenLengths{c.size, [](const Bone& b) { return b.Length(); },
                                 "the bones end before their sizes add up to the chunk's size"});
  a.CountOf(c.count, c.bones);
}

}  // namespace quarvel
