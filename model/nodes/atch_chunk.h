// ATCH: the attachments, each with its own length, a run of attachment node
// objects, a 256-byte text, two values and an optional visibility track.
// All of it is read and written back; the tree shows two summary lines.
#pragma once

#include <array>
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

struct Attachment {
  static constexpr std::size_t kTextSize = 256;

  std::int32_t size = 0;  // this field, the node objects and the track included
  std::vector<NodeObject> nodes;
  std::array<char, kTextSize> text{};
  std::int32_t extra1 = 0;
  std::int32_t extra2 = 0;
  KatvTrack visibility;
  std::int32_t nodeCount = 0;
  bool hasVisibility = false;
  // The attachment's bytes after what was read of it, up to the end its
  // size gives; written back after it.
  std::vector<std::uint8_t> kept;

  // The tracks it may hold, by their tags.
  static constexpr auto Tracks() {
    return TrackTable{TrackEntry{"KATV", &Attachment::visibility, &Attachment::hasVisibility,
                                 "Visibility", Animates::kVisibility}};
  }

  // Node objects of the attachment type; after the first, only nodes
  // exactly as long as their size says, so the text is never taken for one.
  static bool TakesNode(const NodeHeader& h, bool first) {
    return h.type == NodeObject::kTypeAttachment && (first || h.Exact());
  }
};

template <typename Archive>
void Describe(Archive& a, Attachment& at) {
  a.Value(at.size, {"Bytes", ""});
  a.NodeRun(at.nodes, Attachment::TakesNode);
  if (!a.HasRoom(Attachment::kTextSize + 8)) return;
  // The text form's path is the text and the word after it.
  a.Value(Chars<Attachment::kTextSize>(at.text), {"Path", "Path"});
  a.Value(at.extra1, {"Unknown1", "Path"});
  a.Value(at.extra2, {"Unknown2", "AttachmentID"});
  a.TrackIfTagged(at.visibility, at.hasVisibility, TagOf(&Attachment::visibility),
                  {"KATV - Visibility", "Visibility"});
  a.CountOf(at.nodeCount, at.nodes);
  a.Rest(at.kept);
}

struct AtchChunk : DescribedChunk<AtchChunk> {
  static constexpr char kTag[] = "ATCH";

  std::vector<Attachment> attachments;  // in file order
  std::int32_t count = 0;
};

template <typename Archive>
void Describe(Archive& a, AtchChunk& c) {
  a.Heading("ATCH - Attachment");
  a.ChunkTag(AtchChunk::kTag);
  a.Value(c.size, {"Bytes: ", "", Show::kInline});
  // Each attachment is read inside its own size, capped at the chunk's
  // end; the list stops after the last one, and the container keeps
  // whatever of the chunk lies beyond it. The tree shows two summary lines.
  a.List(c.attachments,
         ByOwnSizes{c.size, "the attachments end before their sizes add up to the chunk's size",
                    "an attachment's size is too small to hold the attachment",
                    "an attachment runs past the end of its size", Show::kHidden});
  a.CountOf(c.count, c.attachments);
  a.TreeOnly(c.count, {"Num Attachments: ", "", Show::kInline});
}

}  // namespace quarvel
