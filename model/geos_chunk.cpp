/*
 * Moves geosets between file bytes and memory by walking a table of parts, each a trio of
 * functions to read, write and count it. Geoset::Read picks the table by version and leaves what
 * later calls rest on: partsRead, the number of leading parts taken, and kept, the bytes they
 * left. Write and ComputedSize walk just those leading parts, so a damaged geoset goes back out
 * with its unread bytes in place. Write emits the stored sizes, so RecomputeSize has to run before
 * it when an edit changes a length.
 */
#include "geos_chunk.h"

#include <cstring>
#include <iterator>
#include <type_traits>

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

// One row per part of a geoset, in file order: how it is read (false, with
// nothing taken, when it does not fit), written and counted.
struct GeosetPart {
  bool (*read)(Geoset&, ByteReader&);
  void (*write)(const Geoset&, ByteWriter&);
  // Has to equal the bytes that write puts out, as ComputedSize adds these up for the size word.
  std::int64_t (*size)(const Geoset&);
};

// A block of the geoset that reads, writes and counts itself.
template <auto member>
constexpr GeosetPart BlockPart() {
  return {[](Geoset& g, ByteReader& r) { return (g.*member).Read(r); },
          [](const Geoset& g, ByteWriter& w) { (g.*member).Write(w); },
          [](const Geoset& g) -> std::int64_t { return (g.*member).DataSize(); }};
}

// A block that stands there only when its tag does.
template <auto member, auto has>
constexpr GeosetPart OptionalPart() {
  return {[](Geoset& g, ByteReader& r) {
            using Block = std::remove_reference_t<decltype(g.*member)>;
            // Cleared first, so a block that is absent or does not fit is neither written nor
            // counted. Absence still returns true: the part counts in partsRead with no bytes
            // taken, and the next part is tried at the same position.
            g.*has = false;
            if (!r.PeekTag(Block::kTag)) return true;
            g.*has = (g.*member).Read(r);
            return g.*has;
          },
          [](const Geoset& g, ByteWriter& w) {
            if (g.*has) (g.*member).Write(w);
          },
          [](const Geoset& g) -> std::int64_t { return g.*has ? (g.*member).DataSize() : 0; }};
}

// A radius and a box, 28 bytes; the caller has checked they are there.
void ReadExtent(ByteReader& r, float& radius, float (&minimum)[3], float (&maximum)[3]) {
  r.F32(radius);
  r.Read(minimum, 12);
  r.Read(maximum, 12);
}

void WriteExtent(ByteWriter& w, float radius, const float (&minimum)[3],
                 const float (&maximum)[3]) {
  w.F32(radius);
  for (float f : minimum) w.F32(f);
  for (float f : maximum) w.F32(f);
}

bool ReadBounds(Geoset& g, ByteReader& r) {
  // Checked as a whole before a field is touched, since a short read further on would leave the
  // bounds half replaced.
  if (r.Remaining() < 28) {
    r.NoteDamage("the data ends in the middle of a value");
    return false;
  }
  ReadExtent(r, g.boundsRadius, g.minimumExtent, g.maximumExtent);
  return true;
}

void WriteBounds(const Geoset& g, ByteWriter& w) {
  WriteExtent(w, g.boundsRadius, g.minimumExtent, g.maximumExtent);
}

bool ReadExtents(Geoset& g, ByteReader& r) {
  if (r.Remaining() < 4) {
    r.NoteDamage("the data ends in the middle of a value");
    return false;
  }
  std::int32_t n;
  r.I32(n);
  const std::size_t elements = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Tested before the resize, so a false count cannot ask for memory the data could not fill: a
  // count of 3 needs 84 more bytes. A negative count passes with no elements but is stored as
  // read, and WriteExtents puts the same word back.
  if (!r.Fits(static_cast<std::int64_t>(elements), 28)) return false;
  g.extentCount = n;
  g.extents.resize(elements);
  for (GeosetExtent& e : g.extents) ReadExtent(r, e.boundsRadius, e.minimumExtent, e.maximumExtent);
  return true;
}

void WriteExtents(const Geoset& g, ByteWriter& w) {
  w.I32(g.extentCount);
  for (const GeosetExtent& e : g.extents)
    WriteExtent(w, e.boundsRadius, e.minimumExtent, e.maximumExtent);
}

bool ReadLod(Geoset& g, ByteReader& r) {
  if (r.Remaining() < 4 + Geoset::kLodNameSize) {
    r.NoteDamage("the data ends in the middle of a value");
    return false;
  }
  r.I32(g.lod);
  r.Read(g.lodName.data(), Geoset::kLodNameSize);
  return true;
}

void WriteLod(const Geoset& g, ByteWriter& w) {
  w.I32(g.lod);
  w.Bytes(g.lodName.data(), Geoset::kLodNameSize);
}

// The first set by position; further ones while UVAS counts them and
// their tag says so, a set that does not fit ending the list.
bool ReadUvSets(Geoset& g, ByteReader& r) {
  // The count in uvas bounds the loop below, so that block has to be read first; both tables place
  // it just before. With a count of 3 but only two tagged sets, the list ends at two; a count of 0
  // still reads the first.
  g.uvbs.assign(1, UvbsBlock{});
  if (!g.uvbs[0].Read(r)) return false;
  for (std::int32_t set = 1; set < g.uvas.count && r.PeekTag("UVBS"); ++set) {
    const std::size_t start = r.Tell();
    UvbsBlock more;
    if (!more.Read(r)) {
      // The failed set may have taken bytes; going back to its tag lets Geoset::Read put the whole
      // set into kept.
      r.Seek(start);
      break;
    }
    g.uvbs.push_back(std::move(more));
  }
  return true;
}

void WriteUvSets(const Geoset& g, ByteWriter& w) {
  for (const UvbsBlock& set : g.uvbs) set.Write(w);
}

std::int64_t UvSetsSize(const Geoset& g) {
  std::int64_t total = 0;
  for (const UvbsBlock& set : g.uvbs) total += set.DataSize();
  return total;
}

constexpr GeosetPart kBoundsPart = {ReadBounds, WriteBounds,
                                    [](const Geoset&) -> std::int64_t { return 28; }};
constexpr GeosetPart kExtentsPart = {ReadExtents, WriteExtents, [](const Geoset& g) {
                                       return 4 + 28 * static_cast<std::int64_t>(g.extents.size());
                                     }};
constexpr GeosetPart kLodPart = {ReadLod, WriteLod, [](const Geoset&) -> std::int64_t {
                                   return 4 + static_cast<std::int64_t>(Geoset::kLodNameSize);
                                 }};
constexpr GeosetPart kUvSetsPart = {ReadUvSets, WriteUvSets, UvSetsSize};

constexpr GeosetPart kClassicParts[] = {
    BlockPart<&Geoset::vrtx>(),
    BlockPart<&Geoset::nrms>(),
    BlockPart<&Geoset::ptyp>(),
    BlockPart<&Geoset::pcnt>(),
    BlockPart<&Geoset::pvtx>(),
    BlockPart<&Geoset::gndx>(),
    BlockPart<&Geoset::mtgc>(),
    BlockPart<&Geoset::mats>(),
    kBoundsPart,
    kExtentsPart,
    BlockPart<&Geoset::uvas>(),
    kUvSetsPart,
};

constexpr GeosetPart kDetailedParts[] = {
    BlockPart<&Geoset::vrtx>(),
    BlockPart<&Geoset::nrms>(),
    BlockPart<&Geoset::ptyp>(),
    BlockPart<&Geoset::pcnt>(),
    BlockPart<&Geoset::pvtx>(),
    BlockPart<&Geoset::gndx>(),
    BlockPart<&Geoset::mtgc>(),
    BlockPart<&Geoset::mats>(),
    kLodPart,
    kBoundsPart,
    kExtentsPart,
    OptionalPart<&Geoset::tang, &Geoset::hasTang>(),
    OptionalPart<&Geoset::skin, &Geoset::hasSkin>(),
    BlockPart<&Geoset::uvas>(),
    kUvSetsPart,
};
// Index of kLodPart in the table above, where eight blocks, 0 to 7, stand before it. It has to
// change with any part added or removed ahead of it, or HasLod answers for another part.
constexpr std::uint8_t kDetailedLodPart = 8;

struct PartList {
  const GeosetPart* parts;
  std::uint8_t count;
};

PartList PartsOf(Geoset::Layout layout) {
  if (layout == Geoset::Layout::kDetailed)
    return {kDetailedParts, static_cast<std::uint8_t>(std::size(kDetailedParts))};
  return {kClassicParts, static_cast<std::uint8_t>(std::size(kClassicParts))};
}

}  // namespace

// Parts after the one that stops the reading are not reset, so this expects a freshly made geoset,
// as GeosChunk::Read gives it.
void Geoset::Read(ByteReader& r, std::size_t end, std::int32_t version) {
  const std::size_t saved = r.NarrowTo(end);
  // Every version after 800 lays geosets out alike; one before it is read
  // as the nearest, 800.
  layout = version > 800 ? Layout::kDetailed : Layout::kClassic;
  r.I32(inclusiveSize);
  partsRead = 0;
  const PartList list = PartsOf(layout);
  for (std::uint8_t i = 0; i < list.count; ++i) {
    const std::size_t start = r.Tell();
    if (!list.parts[i].read(*this, r)) {
      // A part may fail after moving; its bytes have to be the first of kept, or Write would lose
      // them.
      r.Seek(start);
      break;
    }
    ++partsRead;
  }
  kept.assign(r.Data() + r.Tell(), r.Data() + r.Limit());
  // ReadSizedRecords takes the next geoset's start from this position, so kept bytes left unpassed
  // would be read as its size word.
  r.Seek(r.Limit());
  r.RestoreLimit(saved);
}

void Geoset::Write(ByteWriter& w) const {
  w.I32(inclusiveSize);
  const PartList list = PartsOf(layout);
  for (std::uint8_t i = 0; i < partsRead; ++i) list.parts[i].write(*this, w);
  w.Kept(kept);
}

std::int32_t Geoset::ComputedSize() const {
  // Starts with the size word, which counts itself: with no part read and 10 kept bytes the result
  // is 14. The sum runs in 64 bits and is cut to 32 only at the end.
  std::int64_t total = 4;
  const PartList list = PartsOf(layout);
  for (std::uint8_t i = 0; i < partsRead; ++i) total += list.parts[i].size(*this);
  return WrapAdd(0, total + static_cast<std::int64_t>(kept.size()));
}

bool Geoset::HasLod() const { return layout == Layout::kDetailed && partsRead > kDetailedLodPart; }

void Geoset::BuildTree(TreeView& tree, TreeItem parent) {
  TreeItem object = tree.InsertItem("Object", parent);
  tree.InsertItem(IntText(inclusiveSize), tree.InsertItem("Bytes2", object));
  tree.InsertItem(FloatText(boundsRadius), tree.InsertItem("Bounds Radius", object));
  tree.InsertItem(FloatText(minimumExtent[0]), tree.InsertItem("Minimum Extent", object));
  tree.InsertItem(FloatText(maximumExtent[0]), tree.InsertItem("Maximum Extent", object));
  vrtx.BuildTree(tree, object);
  nrms.BuildTree(tree, object);
  ptyp.BuildTree(tree, object);
  pcnt.BuildTree(tree, object);
  pvtx.BuildTree(tree, object);
  gndx.BuildTree(tree, object);
  mtgc.BuildTree(tree, object);
  mats.BuildTree(tree, object);
  // Each newer part after the item of the part it follows in the file.
  if (HasLod()) {
    tree.InsertItem(IntText(lod), tree.InsertItem("LOD", object));
    tree.InsertItem(FixedText(lodName.data(), kLodNameSize), tree.InsertItem("LOD Name", object));
  }
  if (hasTang) tang.BuildTree(tree, object);
  if (hasSkin) skin.BuildTree(tree, object);
  uvas.BuildTree(tree, object);
  for (UvbsBlock& set : uvbs) set.BuildTree(tree, object);
}

void GeosChunk::Read(ByteReader& r, std::int32_t version) {
  Release();
  // An empty chunk leaves here because ReadSizedRecords tries a record before it compares sizes,
  // and would note damage.
  if (!r.I32(size) || size <= 0) return;
  // A geoset too small to hold its own size word ends the list.
  ReadSizedRecords(r, size, 4, [&](std::size_t end) {
    geosets.emplace_back().Read(r, end, version);
    ++count;
  });
}

void GeosChunk::Write(ByteWriter& w) const {
  w.Tag(kTag);
  w.I32(size);
  for (const Geoset& g : geosets) g.Write(w);
}

void GeosChunk::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("GEOS - Geoset", parent);
  tree.InsertItem(IntText(size), tree.InsertItem("Bytes1", headingItem));
  for (Geoset& g : geosets) g.BuildTree(tree, headingItem);
}

std::int32_t GeosChunk::TotalSize() const { return ChunkTotal(size); }

void GeosChunk::Release() { *this = GeosChunk{}; }

// For geosets of 100 and 60 bytes and 5 kept bytes of the chunk, the size becomes 165 and the
// return value 173.
std::int32_t GeosChunk::RecomputeSize(Notifier& notifier) {
  size = 0;
  for (Geoset& g : geosets) {
    const std::int32_t old = g.inclusiveSize;
    g.inclusiveSize = g.ComputedSize();
    notifier.Notify(Text().Int(old).Str("->").Int(g.inclusiveSize), "Geos");
    size = WrapAdd(size, g.inclusiveSize);
  }
  size = WrapAdd(size, static_cast<std::int64_t>(kept.size()));
  return ChunkTotal(size);
}

void GeosChunk::ExportObj(std::string& out) const {
  for (const Geoset& g : geosets) g.vrtx.ExportObj(out);
}

ObjImport GeosChunk::ImportObj(ObjScanner& in) {
  // One scanner runs through all geosets, each going on where the one before stopped, so lines
  // meet vertices in the order ExportObj writes them. With 4 and 6 vertices and 12 vertex lines,
  // vertices and read are 10 and unread is 2.
  ObjImport counts;
  for (Geoset& g : geosets) {
    counts.vertices += g.vrtx.x.size();
    counts.read += g.vrtx.ImportObj(in);
  }
  // Each line counted takes bytes of the text: the count ends with it.
  float x, y, z;
  while (in.ReadVertex(x, y, z)) ++counts.unread;
  return counts;
}

namespace {

std::string Counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string ObjImport::Message() const {
  if (Matched()) return {};
  // The file's line count is the sum of read and unread. For 7 lines and 10 vertices the text ends
  // in "3 vertices keep their position".
  std::string message = "the file has " + Counted(read + unread, "vertex line", "vertex lines") +
                        " for the model's " + Counted(vertices, "vertex", "vertices");
  if (read < vertices)
    message +=
        "; " + Counted(vertices - read, "vertex keeps its", "vertices keep their") + " position";
  if (unread)
    message += "; " + Counted(unread, "line", "lines") + " after the last vertex " +
               (unread == 1 ? "was" : "were") + " not read";
  return message;
}

void GeosChunk::Draw(GeometrySink& sink) const {
  // The lod field is not looked at, so geosets of every level of detail go to the sink.
  for (const Geoset& g : geosets) g.pvtx.DrawFaces(g.vrtx, g.nrms, sink);
}

}  // namespace quarvel
