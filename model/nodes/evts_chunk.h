// EVTS: the event objects, each a node object of the event type followed by
// a KEVT block of key times. No count is stored: they are read while the
// node objects are of the event type.
#pragma once

#include <cstdint>
#include <vector>

#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "nodes/keyed_track.h"
#include "nodes/node_description.h"
#include "nodes/node_object.h"
#include "nodes/track_table.h"
#include "record_description.h"
#include "tree/tree_view.h"

namespace quarvel {

struct EventObject {
  NodeObject node;
  // Taken by its position, its tag not compared, and only whole.
  KevtTrack track;
  bool hasTrack = true;  // every event object read has its track

  static bool TakesNode(const NodeHeader& h, bool) { return h.type == NodeObject::kTypeEvent; }

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{TrackEntry{"KEVT", &EventObject::track, &EventObject::hasTrack, "EventTrack",
                                 Animates::kEvents}};
  }
};

// The track's items, under the chunk's heading.
TreeItem KevtBuildTree(KevtTrack& track, TreeView& tree, TreeItem parent);

template <typename Archive>
void Describe(Archive& a, EventObject& e) {
  Describe(a, e.node);
  // A cut block ends the list, unread; it hangs under the chunk's heading,
  // after "Objects", not under its node.
  a.WholeTrack(e.track, {"KEVT - Tracks", "EventTrack"}, KevtBuildTree);
}

struct EvtsChunk : DescribedChunk<EvtsChunk> {
  static constexpr char kTag[] = "EVTS";

  std::vector<EventObject> events;  // in file order
  std::int32_t count = 0;
};

template <typename Archive>
void Describe(Archive& a, EvtsChunk& c) {
  a.Heading("EVTS - Events");
  a.ChunkTag(EvtsChunk::kTag);
  a.Value(c.size, {"Bytes", "", Show::kHidden});
  a.Holding("Objects");
  // Taken while of the event type; the first that is not stays unread,
  // with everything after it, for the container to keep. A cut KEVT block
  // has told of itself; a cut node object is told here.
  a.List(c.events, WhileNodes{EventObject::TakesNode, [](const ByteReader&) { return false; },
                              "an event object runs past the end of its chunk"});
  a.CountOf(c.count, c.events);
}

}  // namespace quarvel
