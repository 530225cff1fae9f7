/*
 * Shows an event track in the tree, each value under its own label.
 */
#include "nodes/evts_chunk.h"

#include "tree/text_format.h"

namespace quarvel {

TreeItem KevtBuildTree(KevtTrack& track, TreeView& tree, TreeItem parent) {
  const TreeItem heading = tree.InsertItem("KEVT - Tracks", parent);
  tree.InsertItem(IntText(track.keyCount), tree.InsertItem("Track number", heading));
  // A negative keyCount is shown above as stored, but holds no keys to list.
  for (const KevtTrack::Key& key : track.keys)
    tree.InsertItem(IntText(key.time), tree.InsertItem("Track Length", heading));
  return heading;
}

}  // namespace quarvel
