/*
 * Runs the work that spans the geosets: reading by version, size recomputation, vertex exchange
 * and drawing. Reading fixes the layout first, and the field walk hands it to each geoset. Export
 * and import visit the geosets in stored order, so one run of vertex lines matches up with the
 * vertices across them. The import's counts become a message only when they disagree.
 */
#include "geos/geos_chunk.h"

#include <cstring>

#include "io/chunk_size.h"
#include "tree/text_format.h"

namespace quarvel {

namespace {

// The level of detail follows the eight blocks, in the detailed layout.
constexpr std::uint8_t kDetailedLodPart = 8;

}  // namespace

std::int32_t Geoset::ComputedSize() const {
  return WrapAdd(0, static_cast<std::int64_t>(FieldBytes(*this)));
}

// The part sits at index 8, so 8 parts read stop just short of it and 9 include it.
bool Geoset::HasLod() const { return layout == Layout::kDetailed && partsRead > kDetailedLodPart; }

void GeosChunk::Read(ByteReader& r, std::int32_t version) {
  *this = GeosChunk{};
  // Set between the reset, which would return it to kClassic, and ReadFields, which copies it into
  // each geoset before its parts.
  layout = version > 800 ? Geoset::Layout::kDetailed : Geoset::Layout::kClassic;
  ReadFields(r, *this);
}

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

std::string NumberOf(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string ObjImport::Message() const {
  if (Matched()) return {};
  std::string message = "the file has " + NumberOf(read + unread, "vertex line", "vertex lines") +
                        " for the model's " + NumberOf(vertices, "vertex", "vertices");
  // With 10 vertices and 7 lines read, this adds "; 3 vertices keep their position".
  if (read < vertices)
    message +=
        "; " + NumberOf(vertices - read, "vertex keeps its", "vertices keep their") + " position";
  if (unread)
    message += "; " + NumberOf(unread, "line", "lines") + " after the last vertex " +
               (unread == 1 ? "was" : "were") + " not read";
  return message;
}

void GeosChunk::Draw(GeometrySink& sink) const {
  for (const Geoset& g : geosets) g.pvtx.DrawFaces(g.vrtx, g.nrms, sink);
}

}  // namespace quarvel
