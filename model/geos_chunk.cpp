#include "geos_chunk.h"

#include <cstring>

#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

bool ReadFloats(ByteReader& r, float* out, std::size_t n) { return r.Read(out, 4 * n); }

}  // namespace

void Geoset::Read(ByteReader& r, std::size_t end) {
  const std::size_t saved = r.NarrowTo(end);
  r.I32(inclusiveSize);
  partsRead = 0;
  for (std::uint8_t part = 0; part < kPartCount; ++part) {
    const std::size_t start = r.Tell();
    bool ok = false;
    switch (part) {
      case kVrtx: ok = vrtx.Read(r); break;
      case kNrms: ok = nrms.Read(r); break;
      case kPtyp: ok = ptyp.Read(r); break;
      case kPcnt: ok = pcnt.Read(r); break;
      case kPvtx: ok = pvtx.Read(r); break;
      case kGndx: ok = gndx.Read(r); break;
      case kMtgc: ok = mtgc.Read(r); break;
      case kMats: ok = mats.Read(r); break;
      case kBounds:
        ok = r.Remaining() >= 28 && r.F32(boundsRadius) && ReadFloats(r, minimumExtent, 3) &&
             ReadFloats(r, maximumExtent, 3);
        if (!ok) r.NoteDamage("the data ends in the middle of a value");
        break;
      case kExtents: {
        std::int32_t n;
        if (r.Remaining() < 4) {
          r.NoteDamage("the data ends in the middle of a value");
          break;
        }
        r.I32(n);
        const std::size_t elements = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (!r.Fits(static_cast<std::int64_t>(elements), 28)) break;
        extentCount = n;
        extents.resize(elements);
        for (GeosetExtent& e : extents) {
          r.F32(e.boundsRadius);
          ReadFloats(r, e.minimumExtent, 3);
          ReadFloats(r, e.maximumExtent, 3);
        }
        ok = true;
        break;
      }
      case kUvas: ok = uvas.Read(r); break;
      case kUvbs: ok = uvbs.Read(r); break;
    }
    if (!ok) {
      r.Seek(start);
      break;
    }
    partsRead = part + 1;
  }
  kept.assign(r.Data() + r.Tell(), r.Data() + r.Limit());
  r.Seek(r.Limit());
  r.RestoreLimit(saved);
}

void Geoset::Write(ByteWriter& w) const {
  w.I32(inclusiveSize);
  for (std::uint8_t part = 0; part < partsRead; ++part) {
    switch (part) {
      case kVrtx: vrtx.Write(w); break;
      case kNrms: nrms.Write(w); break;
      case kPtyp: ptyp.Write(w); break;
      case kPcnt: pcnt.Write(w); break;
      case kPvtx: pvtx.Write(w); break;
      case kGndx: gndx.Write(w); break;
      case kMtgc: mtgc.Write(w); break;
      case kMats: mats.Write(w); break;
      case kBounds:
        w.F32(boundsRadius);
        for (float f : minimumExtent) w.F32(f);
        for (float f : maximumExtent) w.F32(f);
        break;
      case kExtents:
        w.I32(extentCount);
        for (const GeosetExtent& e : extents) {
          w.F32(e.boundsRadius);
          for (float f : e.minimumExtent) w.F32(f);
          for (float f : e.maximumExtent) w.F32(f);
        }
        break;
      case kUvas: uvas.Write(w); break;
      case kUvbs: uvbs.Write(w); break;
    }
  }
  w.Kept(kept);
}

std::int32_t Geoset::ComputedSize() const {
  std::int64_t total = 4;
  for (std::uint8_t part = 0; part < partsRead; ++part) {
    switch (part) {
      case kVrtx: total += vrtx.DataSize(); break;
      case kNrms: total += nrms.DataSize(); break;
      case kPtyp: total += ptyp.DataSize(); break;
      case kPcnt: total += pcnt.DataSize(); break;
      case kPvtx: total += pvtx.DataSize(); break;
      case kGndx: total += gndx.DataSize(); break;
      case kMtgc: total += mtgc.DataSize(); break;
      case kMats: total += mats.DataSize(); break;
      case kBounds: total += 28; break;
      case kExtents: total += 4 + 28 * static_cast<std::int64_t>(extents.size()); break;
      case kUvas: total += uvas.DataSize(); break;
      case kUvbs: total += uvbs.DataSize(); break;
    }
  }
  return WrapAdd(0, total + static_cast<std::int64_t>(kept.size()));
}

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
  uvas.BuildTree(tree, object);
  uvbs.BuildTree(tree, object);
}

void GeosChunk::Read(ByteReader& r) {
  Release();
  if (!r.I32(size) || size <= 0) return;
  // A geoset too small to hold its own size word ends the list.
  ReadSizedRecords(r, size, 4, [&](std::size_t end) {
    geosets.emplace_back().Read(r, end);
    ++count;
  });
}

void GeosChunk::Write(ByteWriter& w) const {
  w.Tag("GEOS");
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

std::int32_t GeosChunk::RecomputeSize(Notifier& notifier, std::size_t keptBytes) {
  size = 0;
  for (Geoset& g : geosets) {
    const std::int32_t old = g.inclusiveSize;
    g.inclusiveSize = g.ComputedSize();
    notifier.Notify(Text().Int(old).Str("->").Int(g.inclusiveSize), "Geos");
    size = WrapAdd(size, g.inclusiveSize);
  }
  size = WrapAdd(size, static_cast<std::int64_t>(keptBytes));
  return ChunkTotal(size);
}

void GeosChunk::ExportObj(std::string& out) const {
  for (const Geoset& g : geosets) g.vrtx.ExportObj(out);
}

void GeosChunk::ImportObj(ObjScanner& in) {
  for (Geoset& g : geosets) g.vrtx.ImportObj(in);
}

void GeosChunk::Draw(GeometrySink& sink) const {
  for (const Geoset& g : geosets) g.pvtx.DrawFaces(g.vrtx, g.nrms, sink);
}

}  // namespace quarvel
