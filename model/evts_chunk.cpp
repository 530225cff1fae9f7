/*
 * Shows an event track as its key count and then one time per key, and keeps the heading's item in
 * the track.
 */
#include "evts_chunk.h"

#include "text_format.h"

namespace quarvel {

void KevtBuildTree(KevtTrack& track, TreeView& tree, TreeItem parent) {
  track.headingItem = tree.InsertItem("KEVT - Tracks", parent);
  tree.InsertItem(IntText(track.keyCount), tree.InsertItem("Track number", track.headingItem));
  for (const KevtTrack::Key& key : track.keys)
    tree.InsertItem(IntText(key.time), tree.InsertItem("Track Length", track.headingItem));
}

}  // namespace quarvel
