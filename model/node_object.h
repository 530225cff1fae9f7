// The block that begins every bone, helper, attachment and event object:
// size, name, ids and type, then up to four optional transform tracks
// (translation KGTR, rotation KGRT, scaling KGSC) in any order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "byte_reader.h"
#include "byte_writer.h"
#include "tree_view.h"

namespace quarvel {

// A key of a transform track with its full width in memory; the tangents
// of a track whose lineType is 0 or 1 are neither read nor written.
template <std::size_t kComponents>
struct TransformKey {
  std::int32_t time = 0;
  float value[kComponents] = {};
  float inTan[kComponents] = {};
  float outTan[kComponents] = {};
};

using KgtrKey = TransformKey<3>;
using KgrtKey = TransformKey<4>;
using KgscKey = TransformKey<3>;

// How much of a track block a Read took.
enum class TrackRead : std::uint8_t {
  kNone,     // its 16 header bytes did not fit: nothing taken
  kPartial,  // header and as many whole keys as fit, fewer than keyCount
  kWhole,
};

struct KgtrTrack {
  std::int32_t keyCount = 0;  // as read; a negative count holds no keys
  std::int32_t lineType = 0;
  std::int32_t globalSeqId = 0;
  std::vector<KgtrKey> keys;  // the keys read, at most keyCount
  TreeItem headingItem = kTreeTop;

  // From the block's tag, which is taken without being compared.
  TrackRead Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  void Release() { *this = KgtrTrack{}; }
};

struct KgrtTrack {
  std::int32_t keyCount = 0;
  std::int32_t lineType = 0;
  std::int32_t globalSeqId = 0;
  std::vector<KgrtKey> keys;
  TreeItem headingItem = kTreeTop;  // not set: the rotation item is not remembered

  TrackRead Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  void Release() { *this = KgrtTrack{}; }
};

struct KgscTrack {
  std::int32_t keyCount = 0;
  std::int32_t lineType = 0;
  std::int32_t globalSeqId = 0;
  std::vector<KgscKey> keys;
  TreeItem headingItem = kTreeTop;

  TrackRead Read(ByteReader& r);
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  void Release() { *this = KgscTrack{}; }
};

struct NodeObject {
  static constexpr std::size_t kNameSize = 80;
  static constexpr std::size_t kHeaderSize = 96;  // size, name, objectId, parent, type
  static constexpr std::int32_t kTypeBone = 256;
  static constexpr std::int32_t kTypeBillboardedBone = 264;
  static constexpr std::int32_t kTypeEvent = 1024;
  static constexpr std::int32_t kTypeAttachment = 2048;

  std::int32_t size = 0;  // as read; never compared with the bytes the block takes
  std::array<char, kNameSize> name{};
  std::int32_t objectId = 0;
  std::int32_t parent = 0;
  std::int32_t type = 0;
  KgrtTrack rotation;
  KgscTrack scaling;
  KgtrTrack translation;
  TreeItem headingItem = kTreeTop;
  bool hasRotation = false;
  bool hasScaling = false;
  bool hasTranslation = false;
  // A track block of a kind already read took the earlier one's place, so
  // the earlier block's bytes are not written back.
  bool replacedTrack = false;

  // Reads the header and the track blocks that follow it. True when all of
  // it was read whole; false when the header did not fit (nothing taken) or
  // a track came up short (what was read of it is kept). Notes no damage:
  // chunk readers look ahead with it and decide themselves what is damage.
  bool Read(ByteReader& r);
  // Header, then the present tracks as translation, rotation, scaling.
  void Write(ByteWriter& w) const;
  void BuildTree(TreeView& tree, TreeItem parent);
  void Release() { *this = NodeObject{}; }

  // For the chunk that keeps this node: a replaced track is a loss on save
  // that the user is told of.
  void NoteReplacedTrack(ByteReader& r) const {
    if (replacedTrack) r.NoteDamage("a node object holds a track twice; only the last is kept");
  }
};

}  // namespace quarvel
