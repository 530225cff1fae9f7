#include "node_object.h"

#include <cstring>

#include "text_format.h"

namespace quarvel {

namespace {

constexpr int kMaxTracks = 4;

enum class TrackKind { kNone, kTranslation, kScaling, kRotation };

TrackKind KindAt(const std::uint8_t* p) {
  if (std::memcmp(p, "KGTR", 4) == 0) return TrackKind::kTranslation;
  if (std::memcmp(p, "KGSC", 4) == 0) return TrackKind::kScaling;
  if (std::memcmp(p, "KGRT", 4) == 0) return TrackKind::kRotation;
  return TrackKind::kNone;
}

void ValueChild(TreeView& tree, TreeItem parent, const char* label, std::int32_t value) {
  tree.InsertItem(IntText(value), tree.InsertItem(label, parent));
}

// Moves the track a later block of its kind replaces into the kept bytes.
template <typename Track>
void KeepReplaced(const Track& track, std::vector<std::uint8_t>& kept, ByteReader& r) {
  if (kept.empty())
    r.NoteNotice(r.Tell(),
                 "a node object holds the same track twice: the later one is used, the "
                 "earlier one is kept as it was");
  ByteWriter w;
  track.Write(w);
  kept.insert(kept.end(), w.Buffer().begin(), w.Buffer().end());
}

}  // namespace

NodeHeader PeekNodeHeader(const ByteReader& r) {
  NodeHeader h;
  if (r.Remaining() < NodeObject::kHeaderSize) return h;
  const std::uint8_t* p = r.Data() + r.Tell();
  h.fits = true;
  std::memcpy(&h.size, p, 4);
  std::memcpy(&h.objectId, p + 84, 4);
  std::memcpy(&h.parent, p + 88, 4);
  std::memcpy(&h.type, p + 92, 4);
  // Walk the track tags as Read does, without taking anything.
  std::size_t at = NodeObject::kHeaderSize;
  const std::size_t left = r.Remaining();
  for (int i = 0; i < kMaxTracks && left - at >= 4; ++i) {
    const TrackKind kind = KindAt(p + at);
    if (kind == TrackKind::kNone) break;
    if (left - at < 16) return h;
    std::int32_t keyCount, lineType;
    std::memcpy(&keyCount, p + at + 4, 4);
    std::memcpy(&lineType, p + at + 8, 4);
    const std::uint64_t width = kind == TrackKind::kRotation ? 4 : 3;
    const std::uint64_t keyBytes = 4 + 4 * width * (lineType > 1 ? 3 : 1);
    const std::uint64_t keys = keyCount > 0 ? static_cast<std::uint64_t>(keyCount) : 0;
    const std::uint64_t bytes = 16 + keys * keyBytes;
    if (bytes > left - at) return h;
    at += static_cast<std::size_t>(bytes);
  }
  h.extent = at;
  return h;
}

bool NodeObject::Read(ByteReader& r) {
  *this = NodeObject{};
  if (r.Remaining() < kHeaderSize) return false;
  r.I32(size);
  r.Read(name.data(), kNameSize);
  r.I32(objectId);
  r.I32(parent);
  r.I32(type);
  // Tracks come in any order, at most four. The first four bytes that are
  // no track tag belong to whatever follows the node.
  int lastPlace = -1;  // of the tracks read, in the order Write puts them
  for (int i = 0; i < kMaxTracks && r.Remaining() >= 4; ++i) {
    TrackRead got = TrackRead::kWhole;
    const TrackKind kind = KindAt(r.Data() + r.Tell());
    const int place = kind == TrackKind::kTranslation ? 0 : kind == TrackKind::kRotation ? 1 : 2;
    if (kind != TrackKind::kNone) {
      reordered |= place <= lastPlace;
      lastPlace = place > lastPlace ? place : lastPlace;
    }
    switch (kind) {
      case TrackKind::kNone:
        return true;
      case TrackKind::kTranslation:
        if (hasTranslation) KeepReplaced(translation, kept, r);
        got = translation.Read(r);
        hasTranslation |= got != TrackRead::kNone;
        break;
      case TrackKind::kScaling:
        if (hasScaling) KeepReplaced(scaling, kept, r);
        got = scaling.Read(r);
        hasScaling |= got != TrackRead::kNone;
        break;
      case TrackKind::kRotation:
        if (hasRotation) KeepReplaced(rotation, kept, r);
        got = rotation.Read(r);
        hasRotation |= got != TrackRead::kNone;
        break;
    }
    if (got != TrackRead::kWhole) return false;
  }
  return true;
}

void NodeObject::Write(ByteWriter& w) const {
  w.I32(size);
  w.Bytes(name.data(), kNameSize);
  w.I32(objectId);
  w.I32(parent);
  w.I32(type);
  // The replaced tracks first, so that a node holding a track twice comes
  // back as it was and a second load reads it the same way.
  w.Kept(kept);
  if (hasTranslation) translation.Write(w);
  if (hasRotation) rotation.Write(w);
  if (hasScaling) scaling.Write(w);
}

void NodeObject::BuildTree(TreeView& tree, TreeItem parentItem) {
  headingItem = tree.InsertItem("OBJ - Generic object", parentItem);
  ValueChild(tree, headingItem, "Bytes", size);
  tree.InsertItem(FixedText(name.data(), kNameSize), tree.InsertItem("Name", headingItem));
  ValueChild(tree, headingItem, "ObjectID", objectId);
  ValueChild(tree, headingItem, "Parent", parent);
  ValueChild(tree, headingItem,
             "Type - (0=Helper, 256=Bone(def), 264=Bone(Billboarded), 512=Light, 1024=Event, "
             "2048=Attachment, 8192=Collision Sphere",
             type);
  // The rotation item's handle is not remembered; the other two are.
  if (hasRotation) tree.InsertItem("KGRT - Rotations", headingItem);
  if (hasTranslation) {
    translation.headingItem = tree.InsertItem("KGTR - Bone Translation", headingItem);
    ValueChild(tree, translation.headingItem, "nunks", translation.keyCount);
  }
  if (hasScaling) scaling.headingItem = tree.InsertItem("KGSC - Scaling", headingItem);
}

}  // namespace quarvel
