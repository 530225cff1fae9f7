#include "node_object.h"

#include <algorithm>
#include <cstring>

#include "text_format.h"

namespace quarvel {

namespace {

constexpr std::size_t kTrackHeaderSize = 16;  // tag, keyCount, lineType, globalSeqId

// Tangents follow the value only for Hermite and Bezier interpolation.
bool HasTangents(std::int32_t lineType) { return lineType > 1; }

template <std::size_t kComponents>
std::size_t KeyBytes(std::int32_t lineType) {
  return 4 * (1 + kComponents * (HasTangents(lineType) ? 3 : 1));
}

// Shared by the three transform tracks: the frame is the same, only the
// width of a key's value differs.
template <typename Track, std::size_t kComponents>
TrackRead ReadTrack(ByteReader& r, Track& track) {
  if (r.Remaining() < kTrackHeaderSize) return TrackRead::kNone;
  const std::uint8_t* head = r.Take(kTrackHeaderSize);
  track = Track{};
  std::memcpy(&track.keyCount, head + 4, 4);
  std::memcpy(&track.lineType, head + 8, 4);
  std::memcpy(&track.globalSeqId, head + 12, 4);
  const bool tangents = HasTangents(track.lineType);
  const std::size_t keyBytes = KeyBytes<kComponents>(track.lineType);
  // Never more keys than the bytes left can hold, whatever keyCount says.
  const std::size_t wanted = track.keyCount > 0 ? static_cast<std::size_t>(track.keyCount) : 0;
  const std::size_t fitting = std::min(wanted, r.Remaining() / keyBytes);
  track.keys.resize(fitting);
  const std::uint8_t* p = r.Take(fitting * keyBytes);
  for (auto& key : track.keys) {
    std::memcpy(&key.time, p, 4);
    std::memcpy(key.value, p + 4, 4 * kComponents);
    p += 4 + 4 * kComponents;
    if (tangents) {
      std::memcpy(key.inTan, p, 4 * kComponents);
      std::memcpy(key.outTan, p + 4 * kComponents, 4 * kComponents);
      p += 8 * kComponents;
    }
  }
  return fitting == wanted ? TrackRead::kWhole : TrackRead::kPartial;
}

template <typename Track, std::size_t kComponents>
void WriteTrack(ByteWriter& w, const char* tag, const Track& track) {
  w.Tag(tag);
  w.I32(track.keyCount);
  w.I32(track.lineType);
  w.I32(track.globalSeqId);
  const bool tangents = HasTangents(track.lineType);
  std::uint8_t* p = w.Grow(track.keys.size() * KeyBytes<kComponents>(track.lineType));
  for (const auto& key : track.keys) {
    std::memcpy(p, &key.time, 4);
    std::memcpy(p + 4, key.value, 4 * kComponents);
    p += 4 + 4 * kComponents;
    if (tangents) {
      std::memcpy(p, key.inTan, 4 * kComponents);
      std::memcpy(p + 4 * kComponents, key.outTan, 4 * kComponents);
      p += 8 * kComponents;
    }
  }
}

void ValueChild(TreeView& tree, TreeItem parent, const char* label, std::int32_t value) {
  tree.InsertItem(IntText(value), tree.InsertItem(label, parent));
}

}  // namespace

TrackRead KgtrTrack::Read(ByteReader& r) { return ReadTrack<KgtrTrack, 3>(r, *this); }
void KgtrTrack::Write(ByteWriter& w) const { WriteTrack<KgtrTrack, 3>(w, "KGTR", *this); }
void KgtrTrack::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("KGTR - Bone Translation", parent);
  tree.InsertItem(IntText(keyCount), tree.InsertItem("nunks", headingItem));
}

TrackRead KgrtTrack::Read(ByteReader& r) { return ReadTrack<KgrtTrack, 4>(r, *this); }
void KgrtTrack::Write(ByteWriter& w) const { WriteTrack<KgrtTrack, 4>(w, "KGRT", *this); }
void KgrtTrack::BuildTree(TreeView& tree, TreeItem parent) {
  tree.InsertItem("KGRT - Rotations", parent);
}

TrackRead KgscTrack::Read(ByteReader& r) { return ReadTrack<KgscTrack, 3>(r, *this); }
void KgscTrack::Write(ByteWriter& w) const { WriteTrack<KgscTrack, 3>(w, "KGSC", *this); }
void KgscTrack::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("KGSC - Scaling", parent);
}

bool NodeObject::Read(ByteReader& r) {
  *this = NodeObject{};
  if (r.Remaining() < kHeaderSize) return false;
  r.I32(size);
  r.Read(name.data(), kNameSize);
  r.I32(objectId);
  r.I32(parent);
  r.I32(type);
  // Tracks come in any order, at most four; a later block of a kind already
  // read takes the earlier one's place. The first four bytes that are no
  // track tag belong to whatever follows the node.
  for (int i = 0; i < 4; ++i) {
    TrackRead got;
    bool* has;
    if (r.PeekTag("KGTR")) {
      got = translation.Read(r);
      has = &hasTranslation;
    } else if (r.PeekTag("KGSC")) {
      got = scaling.Read(r);
      has = &hasScaling;
    } else if (r.PeekTag("KGRT")) {
      got = rotation.Read(r);
      has = &hasRotation;
    } else {
      break;
    }
    if (got != TrackRead::kNone) {
      replacedTrack |= *has;
      *has = true;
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
  if (hasRotation) rotation.BuildTree(tree, headingItem);
  if (hasTranslation) translation.BuildTree(tree, headingItem);
  if (hasScaling) scaling.BuildTree(tree, headingItem);
}

}  // namespace quarvel
