/*
 * Moves a geoset's per-vertex blocks between file bytes, float arrays, tree items and OBJ lines.
 * Blocks made of floats share one pair of templates that split the file's interleaved elements
 * into an array per component and join them again on writing; the byte-sized and header-only
 * blocks do their own reading. The count from the file is kept apart from the number of elements
 * held, so writing returns it unchanged, while sizes and loops go by the arrays.
 */
#include "vertex_blocks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

// Reads tag, count and `components` floats per element into `arrays`.
// Nothing is stored when the elements do not fit.
template <std::size_t components>
bool ReadComponents(ByteReader& r, std::array<char, 4>& tag, std::int32_t& count, std::vector<float>* const (&arrays)[components]) {
  const std::uint8_t* head = r.Take(8);  // the tag is taken by position, not compared
  if (!head) return false;
  std::int32_t n;
  std::memcpy(&n, head + 4, 4);
  // A negative count means no elements, yet the raw value is what gets stored: -1 reads as an
  // empty block and is written back as -1.
  const std::size_t elements = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Checked before any resize, so a damaged count cannot ask for a huge allocation; 2,000,000,000
  // elements of three floats would need 24 GB.
  if (!r.Fits(static_cast<std::int64_t>(elements), 4 * components)) return false;
  const std::uint8_t* p = r.Take(elements * 4 * components);
  std::memcpy(tag.data(), head, 4);
  count = n;
  for (std::size_t c = 0; c < components; ++c) arrays[c]->resize(elements);
  float* out[components];
  for (std::size_t c = 0; c < components; ++c) out[c] = arrays[c]->data();
  // `p` runs straight through the file's bytes while the component changes fastest: with three
  // components, bytes 0 to 11 fill index 0 of each array and bytes 12 to 23 fill index 1.
  for (std::size_t i = 0; i < elements; ++i)
    for (std::size_t c = 0; c < components; ++c, p += 4) std::memcpy(out[c] + i, p, 4);
  return true;
}

// The first array's length decides how many elements are written, so the arrays must all be
// equally long. `count` goes out as given and is not recomputed; code that changes the number of
// elements has to update it too.
template <std::size_t components>
void WriteComponents(ByteWriter& w, const std::array<char, 4>& tag, std::int32_t count,
                     const std::vector<float>* const (&arrays)[components]) {
  w.Bytes(tag.data(), 4);
  w.I32(count);
  const std::size_t elements = arrays[0]->size();
  std::uint8_t* p = w.Grow(elements * 4 * components);
  for (std::size_t i = 0; i < elements; ++i)
    for (std::size_t c = 0; c < components; ++c, p += 4) std::memcpy(p, arrays[c]->data() + i, 4);
}

std::int32_t ElementBytes(std::size_t elements, std::size_t width) {
  // The 8 bytes are the tag and the count: 100 positions of 12 bytes give 1208.
  return WrapAdd(8, static_cast<std::int64_t>(elements * width));
}

}  // namespace

// The block is reset before reading, so a failed read leaves the default tag, no elements and no
// heading item; the other blocks do the same.
bool VrtxBlock::Read(ByteReader& r) {
  *this = VrtxBlock{};
  return ReadComponents<3>(r, tag, count, {&x, &y, &z});
}

void VrtxBlock::Write(ByteWriter& w) const { WriteComponents<3>(w, tag, count, {&x, &y, &z}); }

std::int32_t VrtxBlock::DataSize() const { return ElementBytes(x.size(), 12); }

void VrtxBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("VRTX - Vertex List", parent);
  tree.InsertItem(Text("VertexNum: ").Int(count), headingItem);
  // Goes by the array and not by `count`, which may be negative.
  for (std::size_t i = 0; i < x.size(); ++i) {
    TreeItem coordinate = tree.InsertItem("Coordinate", headingItem);
    tree.InsertItem(FloatText(x[i]), coordinate);
    tree.InsertItem(FloatText(y[i]), coordinate);
    tree.InsertItem(FloatText(z[i]), coordinate);
  }
}

void VrtxBlock::ExportObj(std::string& out) const {
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Room for three numbers of up to 64 characters each, plus 8 for the five others: the 'v',
    // three blanks and the line end.
    char line[3 * 64 + 8];
    std::size_t n = 0;
    line[n++] = 'v';
    line[n++] = ' ';
    n += FormatFloat(line + n, x[i]);
    line[n++] = ' ';
    n += FormatFloat(line + n, y[i]);
    line[n++] = ' ';
    n += FormatFloat(line + n, z[i]);
    line[n++] = '\n';
    out.append(line, n);
  }
}

std::size_t VrtxBlock::ImportObj(ObjScanner& in) {
  std::size_t read = 0;
  // Overwrites the vertices already held and never adds one, so lines beyond the present number
  // are left unread. A result below x.size() tells the caller that the text ran short or did not
  // parse.
  for (std::size_t i = 0; i < x.size(); ++i) read += in.ReadVertex(x[i], y[i], z[i]);
  return read;
}

bool NrmsBlock::Read(ByteReader& r) {
  *this = NrmsBlock{};
  return ReadComponents<3>(r, tag, count, {&x, &y, &z});
}

void NrmsBlock::Write(ByteWriter& w) const { WriteComponents<3>(w, tag, count, {&x, &y, &z}); }

std::int32_t NrmsBlock::DataSize() const { return ElementBytes(x.size(), 12); }

void NrmsBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("NRMS - Normal List", parent);
  tree.InsertItem(Text("VertexNormalNum: ").Int(count), headingItem);
  for (std::size_t i = 0; i < x.size(); ++i)
    tree.InsertItem(Text().Floats3(x[i], y[i], z[i]), headingItem);
}

bool TangBlock::Read(ByteReader& r) {
  *this = TangBlock{};
  return ReadComponents<4>(r, tag, count, {&x, &y, &z, &w});
}

// The writer is called `out` here because a parameter named `w` would hide the component array
// `w`.
void TangBlock::Write(ByteWriter& out) const { WriteComponents<4>(out, tag, count, {&x, &y, &z, &w}); }

std::int32_t TangBlock::DataSize() const { return ElementBytes(x.size(), 16); }

void TangBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("TANG - Tangents", parent);
  tree.InsertItem(Text("TangentNum: ").Int(count), headingItem);
  for (std::size_t i = 0; i < x.size(); ++i) {
    TreeItem tangent = tree.InsertItem("Tangent", headingItem);
    tree.InsertItem(FloatText(x[i]), tangent);
    tree.InsertItem(FloatText(y[i]), tangent);
    tree.InsertItem(FloatText(z[i]), tangent);
    tree.InsertItem(FloatText(w[i]), tangent);
  }
}

bool SkinBlock::Read(ByteReader& r) {
  *this = SkinBlock{};
  const std::uint8_t* head = r.Take(8);
  if (!head) return false;
  std::int32_t n;
  std::memcpy(&n, head + 4, 4);
  const std::size_t elements = n > 0 ? static_cast<std::size_t>(n) : 0;
  // Elements are single bytes here, so the count is already the byte length: 100 vertices have a
  // count of 800.
  if (!r.Fits(static_cast<std::int64_t>(elements), 1)) return false;
  const std::uint8_t* p = r.Take(elements);
  std::memcpy(tag.data(), head, 4);
  count = n;
  bytes.assign(p, p + elements);
  return true;
}

void SkinBlock::Write(ByteWriter& w) const {
  w.Bytes(tag.data(), 4);
  w.I32(count);
  w.Bytes(bytes.data(), bytes.size());
}

std::int32_t SkinBlock::DataSize() const { return ElementBytes(bytes.size(), 1); }

void SkinBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("SKIN - Skin Weights", parent);
  tree.InsertItem(Text("SkinNum: ").Int(count), headingItem);
  // Shows whole groups of 8 only. With 20 bytes two skins appear; the last 4 bytes get no item but
  // are still held and written back.
  for (std::size_t v = 0; v + 8 <= bytes.size(); v += 8) {
    const std::uint8_t* b = bytes.data() + v;
    TreeItem skin = tree.InsertItem("Skin", headingItem);
    tree.InsertItem(Text("Bones: ").Int(b[0]).Str(" ").Int(b[1]).Str(" ").Int(b[2]).Str(" ").Int(b[3]), skin);
    tree.InsertItem(Text("Weights: ").Int(b[4]).Str(" ").Int(b[5]).Str(" ").Int(b[6]).Str(" ").Int(b[7]), skin);
  }
}

bool UvasBlock::Read(ByteReader& r) {
  *this = UvasBlock{};
  const std::uint8_t* head = r.Take(8);
  if (!head) return false;
  std::memcpy(tag.data(), head, 4);
  // No elements follow this count, so any value is accepted and the block always takes 8 bytes.
  std::memcpy(&count, head + 4, 4);
  return true;
}

void UvasBlock::Write(ByteWriter& w) const {
  w.Bytes(tag.data(), 4);
  w.I32(count);
}

void UvasBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("UVAS - Unknown", parent);
  tree.InsertItem(IntText(count), tree.InsertItem("Unknown1", headingItem));
}

bool UvbsBlock::Read(ByteReader& r) {
  *this = UvbsBlock{};
  return ReadComponents<2>(r, tag, count, {&u, &v});
}

void UvbsBlock::Write(ByteWriter& w) const { WriteComponents<2>(w, tag, count, {&u, &v}); }

std::int32_t UvbsBlock::DataSize() const { return ElementBytes(u.size(), 8); }

void UvbsBlock::BuildTree(TreeView& tree, TreeItem parent) {
  headingItem = tree.InsertItem("UVBS - Texture Coordinates", parent);
  // The inner insert runs first and returns the label's handle, under which the value is then
  // placed.
  tree.InsertItem(IntText(count), tree.InsertItem("Texture Coodinate Num", headingItem));
  for (std::size_t i = 0; i < u.size(); ++i) {
    TreeItem coordinate = tree.InsertItem("Texture Coordinate", headingItem);
    tree.InsertItem(FloatText(u[i]), tree.InsertItem("x  (0 =<= 1)", coordinate));
    tree.InsertItem(FloatText(v[i]), tree.InsertItem("y  (0 =<= 1)", coordinate));
  }
}

}  // namespace quarvel
