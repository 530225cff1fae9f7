/*
 * Shows a geoset animation's positional track in the tree and writes one animation record back
 * through its field description.
 */
#include "chunks/geoa_chunk.h"

#include "tree/text_format.h"

namespace quarvel {

namespace {

// The label goes in first, because the value hangs under the item that insertion returns.
void ValueChild(TreeView& tree, TreeItem parent, const char* label, Text value) {
  tree.InsertItem(value, tree.InsertItem(label, parent));
}

}  // namespace

// The heading is fixed, so a KGAC track standing first is shown as KGAO too, each key by its first
// value only.
TreeItem KgaoBuildTree(KgaoTrack& track, TreeView& tree, TreeItem parent) {
  const TreeItem heading = tree.InsertItem("KGAO - Geoset Operations?", parent);
  ValueChild(tree, heading, "nunks", IntText(track.keyCount));
  ValueChild(tree, heading, "Line Type  (0=Don't interp, 1=Linear, 2=Hermite, 3=Bezier",
             IntText(track.lineType));
  ValueChild(tree, heading, "0xFFFFFFFF  -Don't mess with this!!!", IntText(track.globalSeqId));
  for (const KgaoTrack::Key& key : track.keys) {
    const TreeItem item = tree.InsertItem("Unknown", heading);
    ValueChild(tree, item, "Unknown", IntText(key.time));
    ValueChild(tree, item, "State  (0, or 1)", FloatText(key.value[0]));
  }
  return heading;
}

void GeosetAnimation::Write(ByteWriter& w) const { WriteFields(w, *this); }

}  // namespace quarvel
