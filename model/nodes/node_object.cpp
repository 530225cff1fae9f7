#include "nodes/node_object.h"

#include <array>
#include <cstring>
#include <type_traits>

#include "nodes/node_description.h"

namespace quarvel {

namespace {

// The place in NodeObject::Tracks() of the track whose tag is at `p`, or -1.
int KindAt(const std::uint8_t* p) { return TrackPlaceAt<NodeObject>(p); }

// What the header walk needs of each kind of NodeObject::Tracks(), by its
// place there.
struct TrackShape {
  std::size_t header;   // bytes of the track's header
  std::uint64_t width;  // value words a key
  bool interpolated;    // stores an interpolation, which may add tangents
};
constexpr auto kTrackShapes = [] {
  std::array<TrackShape, decltype(NodeObject::Tracks())::kSize> shapes{};
  std::size_t i = 0;
  NodeObject::Tracks().ForEach([&](const auto& entry) {
    using Entry = std::decay_t<decltype(entry)>;
    shapes[i++] = {Entry::TrackType::kHeaderSize, Entry::kWidth, Entry::kInterpolated};
  });
  return shapes;
}();

// The bytes of the track of `kind` whose header starts at `p`, as its Read
// takes them: its header, then its keys, with tangents when its
// interpolation has them. 0 when fewer than `left` bytes hold its header.
std::uint64_t TrackBytesAt(int kind, const std::uint8_t* p, std::size_t left) {
  const TrackShape& shape = kTrackShapes[static_cast<std::size_t>(kind)];
  if (left < shape.header) return 0;
  std::int32_t keyCount, lineType = 0;
  std::memcpy(&keyCount, p + 4, 4);
  if (shape.interpolated) std::memcpy(&lineType, p + 8, 4);
  const std::uint64_t keyBytes = 4 + 4 * shape.width * (lineType > 1 ? 3 : 1);
  const std::uint64_t keys = keyCount > 0 ? static_cast<std::uint64_t>(keyCount) : 0;
  return shape.header + keys * keyBytes;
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
  for (int i = 0; i < NodeObject::kMaxTracks && left - at >= 4; ++i) {
    const int kind = KindAt(p + at);
    if (kind < 0) break;
    const std::uint64_t bytes = TrackBytesAt(kind, p + at, left - at);
    if (bytes == 0 || bytes > left - at) return h;
    at += static_cast<std::size_t>(bytes);
  }
  h.extent = at;
  return h;
}

// Flattened: the walk and the track readers in one body, as fast as the
// hand-written reader was.
[[gnu::flatten]] bool NodeObject::Read(ByteReader& r) {
  *this = NodeObject{};
  if (r.Remaining() < kHeaderSize) return false;
  FieldReader a(r);
  Describe(a, *this);
  return !a.ShortTrack();
}

void NodeObject::Write(ByteWriter& w) const { WriteFields(w, *this); }

std::size_t NodeObject::FileSize() const { return FieldBytes(*this); }

void NodeObject::BuildTree(TreeView& tree, TreeItem parentItem, const Locator& here) {
  BuildFieldTree(tree, parentItem, *this, here);
}

}  // namespace quarvel
