// The description of the node object (see node_object.h), apart from the
// record because the archives it walks with read node objects themselves:
// record_description.h needs node_object.h, so node_object.h cannot need it.
#pragma once

#include "nodes/node_object.h"
#include "record_description.h"
#include "tree/text_format.h"

namespace quarvel {

namespace node_tree {

// The translation item shows its place, with its key count ("nunks").
inline bool Translation(KgtrTrack& track, TreeView& tree, TreeItem item) {
  tree.InsertItem(IntText(track.keyCount), tree.InsertItem("nunks", item));
  return true;
}
// The rotation item is not said to show its place: a finding there goes to
// the node.
inline bool Rotation(KgrtTrack&, TreeView&, TreeItem) { return false; }
inline bool Scaling(KgscTrack&, TreeView&, TreeItem) { return true; }

}  // namespace node_tree

template <typename Archive>
void Describe(Archive& a, NodeObject& n) {
  a.Heading("OBJ - Generic object");
  a.Value(n.size, {"Bytes", ""});
  // The text form names the node in its block's heading, and gives its
  // kind by the block's keyword and a few flag words.
  a.Value(Chars<NodeObject::kNameSize>(n.name), {"Name", ""});
  a.Value(n.objectId, {"ObjectID", "ObjectId"});
  a.Value(n.parent, {"Parent", "Parent"});
  a.Value(n.type, {"Type - (0=Helper, 256=Bone(def), 264=Bone(Billboarded), 512=Light, 1024=Event, "
                   "2048=Attachment, 8192=Collision Sphere",
                   ""});
  // The file's tracks, in any order; written back as translation,
  // rotation, scaling after the bytes of any track replaced.
  a.TracksInAnyOrder(n, n.kept, n.reordered, {NodeObject::kMaxTracks, "a node object"});
  // The tree shows them in an order of its own, the rotation first.
  a.TreeOnlyTrack(n.rotation, n.hasRotation, {"KGRT - Rotations", "Rotation"}, node_tree::Rotation);
  a.TreeOnlyTrack(n.translation, n.hasTranslation, {"KGTR - Bone Translation", "Translation"},
                  node_tree::Translation);
  a.TreeOnlyTrack(n.scaling, n.hasScaling, {"KGSC - Scaling", "Scaling"}, node_tree::Scaling);
}

}  // namespace quarvel
