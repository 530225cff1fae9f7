/*
 * Reads, writes and shows the face and grouping blocks of a geoset, and sends the triangles to a
 * geometry sink. Four of the blocks are arrays that share one reader, one writer and one size sum;
 * the other two are a fixed twelve bytes. A read clears its block first and fills it only once the
 * bytes are known to be there, so a failed read leaves the defaults. Drawing needs the vertex and
 * normal blocks read beforehand, since the indices point into both.
 */
#include "face_blocks.h"

#include <cstring>

#include "chunk_size.h"
#include "text_format.h"
#include "vertex_blocks.h"

namespace quarvel {

namespace {

// Tag and count; the tag is taken by position, not compared.
bool ReadHead(ByteReader& r, std::array<char, 4>& tag, std::int32_t& count) {
  const std::uint8_t* head = r.Take(8);
  if (!head) return false;
  std::memcpy(tag.data(), head, 4);
  std::memcpy(&count, head + 4, 4);
  return true;
}

// Tag, count and `count` elements of T, copied as they lie in the file.
template <typename T>
bool ReadArray(ByteReader& r, std::array<char, 4>& tag, std::int32_t& count, std::vector<T>& out) {
  std::int32_t n;
  std::array<char, 4> t;
  if (!ReadHead(r, t, n)) return false;
  // A negative count stands for no elements but is still stored as read: -1 gives an empty array,
  // and a save writes -1 back.
  const std::size_t elements = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Checked before the resize, so a huge count in a damaged file fails here instead of asking for
  // that much memory.
  if (!r.Fits(static_cast<std::int64_t>(elements), sizeof(T))) return false;
  const std::uint8_t* p = r.Take(elements * sizeof(T));
  out.resize(elements);
  if (elements) std::memcpy(out.data(), p, elements * sizeof(T));
  tag = t;
  count = n;
  return true;
}

// Writes the stored count and not the number of elements, so code that changes the array must set
// the count too.
template <typename T>
void WriteArray(ByteWriter& w, const std::array<char, 4>& tag, std::int32_t count,
                const std::vector<T>& values) {
  w.Bytes(tag.data(), 4);
  w.I32(count);
  w.Bytes(values.data(), values.size() * sizeof(T));
}

// Sizes the block from the elements held and not from the count: five 16-bit indices give 8 + 10 =
// 18, and a negative count gives 8.
template <typename T>
std::int32_t ArrayBytes(const std::vector<T>& values) {
  return WrapAdd(8, static_cast<std::int64_t>(values.size() * sizeof(T)));
}

// The count sizes nothing here: exactly one value follows it, so twelve bytes are taken even for a
// count of 0 or 5.
bool ReadCountAndValue(ByteReader& r, std::array<char, 4>& tag, std::int32_t& count,
                       std::int32_t& value) {
  const std::uint8_t* p = r.Take(12);
  if (!p) return false;
  std::memcpy(tag.data(), p, 4);
  std::memcpy(&count, p + 4, 4);
  std::memcpy(&value, p + 8, 4);
  return true;
}

}  // namespace

bool PtypBlock::Read(ByteReader& r) {
  *this = PtypBlock{};
  return ReadCountAndValue(r, tag, count, value);
}

void PtypBlock::Write(ByteWriter& w) const {
  w.Bytes(tag.data(), 4);
  w.I32(count);
  w.I32(value);
}

void PtypBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("PTYP - Plane Type", parent);
  tree.InsertItem(IntText(count), tree.InsertItem("Unknown1", headingItem));
  tree.InsertItem(IntText(value), tree.InsertItem("Unknown2", headingItem));
}

bool PcntBlock::Read(ByteReader& r) {
  *this = PcntBlock{};
  return ReadCountAndValue(r, tag, count, value);
}

void PcntBlock::Write(ByteWriter& w) const {
  w.Bytes(tag.data(), 4);
  w.I32(count);
  w.I32(value);
}

void PcntBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("PCNT - Plane Corners", parent);
  tree.InsertItem(IntText(count), tree.InsertItem("Unknown1", headingItem));
  tree.InsertItem(IntText(value), tree.InsertItem("Number Of Plane Corners", headingItem));
}

bool PvtxBlock::Read(ByteReader& r) {
  *this = PvtxBlock{};
  return ReadArray(r, tag, count, indices);
}

void PvtxBlock::Write(ByteWriter& w) const { WriteArray(w, tag, count, indices); }

std::int32_t PvtxBlock::DataSize() const { return ArrayBytes(indices); }

void PvtxBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("PVTX - Plane Normal List", parent);
  tree.InsertItem(Text("Number Of GEOS Corners: ").Int(count), headingItem);
  // Worked out from the stored count, so a count of 7 shows 2 planes; the seventh index is not in
  // the tree, though a save still writes it.
  tree.InsertItem(Text("PlaneNum: ").Int(count / 3), headingItem);
  // Indices are shown as signed 16-bit numbers.
  for (std::size_t t = 0; t + 3 <= indices.size(); t += 3)
    tree.InsertItem(Text().Ints3(static_cast<std::int16_t>(indices[t]),
                                 static_cast<std::int16_t>(indices[t + 1]),
                                 static_cast<std::int16_t>(indices[t + 2])),
                    headingItem);
}

void PvtxBlock::DrawFaces(const VrtxBlock& vrtx, const NrmsBlock& nrms, GeometrySink& sink) const {
  // A corner must address an element of both arrays; a triangle with a
  // corner outside either is skipped whole.
  const std::size_t limit = vrtx.x.size() < nrms.x.size() ? vrtx.x.size() : nrms.x.size();
  for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
    const std::uint16_t* corner = indices.data() + t;
    if (corner[0] >= limit || corner[1] >= limit || corner[2] >= limit) continue;
    // Begun after the corner check and once for each triangle, so a skipped one sends nothing at
    // all.
    sink.BeginTriangles();
    for (int c = 0; c < 3; ++c) {
      nrms.SendNormal(sink, corner[c]);
      // Only the x arrays were measured, so y and z must be as long as x.
      sink.Vertex(vrtx.x[corner[c]], vrtx.y[corner[c]], vrtx.z[corner[c]]);
    }
    sink.End();
  }
}

bool GndxBlock::Read(ByteReader& r) {
  *this = GndxBlock{};
  return ReadArray(r, tag, count, groups);
}

void GndxBlock::Write(ByteWriter& w) const { WriteArray(w, tag, count, groups); }

std::int32_t GndxBlock::DataSize() const { return ArrayBytes(groups); }

void GndxBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("GNDX - Vertex Groups", parent);
  // Groups are signed, so a stored byte of 0xFF shows as -1.
  for (std::int8_t g : groups) tree.InsertItem(IntText(g), headingItem);
}

bool MtgcBlock::Read(ByteReader& r) {
  *this = MtgcBlock{};
  return ReadArray(r, tag, count, values);
}

void MtgcBlock::Write(ByteWriter& w) const { WriteArray(w, tag, count, values); }

std::int32_t MtgcBlock::DataSize() const { return ArrayBytes(values); }

void MtgcBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("MTGC - Unknown", parent);
  tree.InsertItem(IntText(count), tree.InsertItem("nunks", headingItem));
  for (std::int32_t v : values) tree.InsertItem(IntText(v), tree.InsertItem("Unknown", headingItem));
}

bool MatsBlock::Read(ByteReader& r) {
  *this = MatsBlock{};
  // Read into locals because the trailer can still be missing after the array has fitted; the
  // block is filled only when both are there.
  std::int32_t n;
  std::array<char, 4> t;
  std::vector<std::int32_t> m;
  if (!ReadArray(r, t, n, m)) return false;
  const std::uint8_t* p = r.Take(12);
  if (!p) return false;
  tag = t;
  count = n;
  matrices = std::move(m);
  std::memcpy(trailer, p, 12);
  return true;
}

void MatsBlock::Write(ByteWriter& w) const {
  WriteArray(w, tag, count, matrices);
  for (std::int32_t t : trailer) w.I32(t);
}

// Two matrices give 8 + 8 for the array and 12 for the trailer, 28 in all.
std::int32_t MatsBlock::DataSize() const { return WrapAdd(ArrayBytes(matrices), 12); }

void MatsBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("MATS - Matrices", parent);
  tree.InsertItem("Matrix Number", headingItem);
  tree.InsertItem(IntText(count), headingItem);
  for (std::int32_t m : matrices) tree.InsertItem(IntText(m), tree.InsertItem("Matrix", headingItem));
}

}  // namespace quarvel
