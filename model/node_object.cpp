#include "node_object.h"

#include <cstring>
#include <type_traits>

#include "node_description.h"

namespace quarvel {

namespace {

// The place in NodeObject::Tracks() of the track whose tag is at `p`, or -1.
int KindAt(const std::uint8_t* p) { return TrackPlaceAt<NodeObject>(p); }

// `f(spec)` for the spec of NodeObject::Tracks() at place `kind`.
template <typename F>
void WithKind(int kind, F&& f) {
  int at = 0;
  NodeObject::Tracks().ForEach([&](const auto& spec) {
    if (at++ == kind) f(spec);
  });
}

// The bytes of the track of `kind` whose header starts at `p`, as its Read
// takes them: its header, then its keys, with tangents when its
// interpolation has them. 0 when fewer than `left` bytes hold its header.
std::uint64_t TrackBytesAt(int kind, const std::uint8_t* p, std::size_t left) {
  std::uint64_t bytes = 0;
  WithKind(kind, [&](const auto& spec) {
    using Spec = std::decay_t<decltype(spec)>;
    if (left < Spec::TrackType::kHeaderSize) return;
    std::int32_t keyCount, lineType = 0;
    std::memcpy(&keyCount, p + 4, 4);
    if constexpr (Spec::kInterpolated) std::memcpy(&lineType, p + 8, 4);
    const std::uint64_t keyBytes = 4 + 4 * Spec::kWidth * (lineType > 1 ? 3 : 1);
    const std::uint64_t keys = keyCount > 0 ? static_cast<std::uint64_t>(keyCount) : 0;
    bytes = Spec::TrackType::kHeaderSize + keys * keyBytes;
  });
  return bytes;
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

bool NodeObject::Read(ByteReader& r) {
  *this = NodeObject{};
  if (r.Remaining() < kHeaderSize) return false;
  FieldReader a(r);
  Describe(a, *this);
  return !a.ShortTrack();
}

void NodeObject::Write(ByteWriter& w) const { WriteFields(w, *this); }

std::size_t NodeObject::FileSize() const { return FieldBytes(*this); }

void NodeObject::BuildTree(TreeView& tree, TreeItem parentItem) {
  BuildFieldTree(tree, parentItem, *this);
}

}  // namespace quarvel
