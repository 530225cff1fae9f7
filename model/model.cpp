#include "model.h"

#include <cstring>

#include "byte_writer.h"
#include "chunk_size.h"
#include "text_format.h"

namespace quarvel {

namespace {

// What the container does with a chunk record, whatever its kind.
struct KindOps {
  char tag[5];
  void (*read)(Model&, ByteReader&);
  void (*write)(const Model&, ByteWriter&);
  void (*buildTree)(Model&, TreeView&, TreeItem);
  std::int32_t (*totalSize)(const Model&);
  void (*release)(Model&);
};

template <auto member>
constexpr KindOps Ops(const char (&tag)[5]) {
  return {{tag[0], tag[1], tag[2], tag[3], 0},
          [](Model& m, ByteReader& r) { (m.*member).Read(r); },
          [](const Model& m, ByteWriter& w) { (m.*member).Write(w); },
          [](Model& m, TreeView& t, TreeItem parent) { (m.*member).BuildTree(t, parent); },
          [](const Model& m) { return (m.*member).TotalSize(); },
          [](Model& m) { (m.*member).Release(); }};
}

// In member order: one row per recognised chunk kind.
constexpr KindOps kKinds[kChunkKinds] = {
    Ops<&Model::modl>("MODL"), Ops<&Model::seqs>("SEQS"), Ops<&Model::glbs>("GLBS"),
    Ops<&Model::mtls>("MTLS"), Ops<&Model::texs>("TEXS"), Ops<&Model::geos>("GEOS"),
    Ops<&Model::geoa>("GEOA"), Ops<&Model::bone>("BONE"), Ops<&Model::lite>("LITE"),
    Ops<&Model::help>("HELP"), Ops<&Model::atch>("ATCH"), Ops<&Model::pivt>("PIVT"),
    Ops<&Model::pre2>("PRE2"), Ops<&Model::cams>("CAMS"), Ops<&Model::evts>("EVTS"),
    Ops<&Model::clid>("CLID"),
};

// The order in which the load scan compares a tag with the known ones.
constexpr ChunkKind kScanOrder[kChunkKinds] = {kModl, kGeos, kGeoa, kGlbs, kSeqs, kMtls,
                                               kTexs, kBone, kLite, kHelp, kAtch, kPivt,
                                               kPre2, kCams, kEvts, kClid};

// The order in which UpdateSizes adds up the chunks.
constexpr ChunkKind kUpdateOrder[kChunkKinds] = {kModl, kGeos, kTexs, kMtls, kBone, kSeqs,
                                                 kGlbs, kGeoa, kLite, kHelp, kAtch, kPivt,
                                                 kEvts, kClid, kPre2, kCams};

std::uint32_t TagWord(const void* p) {
  std::uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

int MatchTag(std::uint32_t word) {
  for (ChunkKind kind : kScanOrder)
    if (TagWord(kKinds[kind].tag) == word) return kind;
  return -1;
}

// The size field of a chunk whose tag stands at `at`, or -1 when the file
// ends before it.
std::int64_t DeclaredSize(const std::uint8_t* data, std::size_t size, std::size_t at) {
  if (size - at < 8) return -1;
  std::int32_t declared;
  std::memcpy(&declared, data + at + 4, 4);
  return declared;
}

// Four capital letters or digits: the tag of a chunk, known or not.
bool LooksLikeTag(const std::uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
  return true;
}

// A size field after the tag that fits in the rest of the file.
bool SizeFits(const std::uint8_t* data, std::size_t size, std::size_t at) {
  const std::int64_t declared = DeclaredSize(data, size, at);
  return declared >= 0 && static_cast<std::uint64_t>(declared) <= size - at - 8;
}

}  // namespace

void Model::Load(std::FILE* in, TreeView& tree) {
  // The whole rest of the stream in memory: one read for a file of known
  // length, blocks for a pipe.
  const long start = std::ftell(in);
  std::vector<std::uint8_t> bytes;
  if (start >= 0 && std::fseek(in, 0, SEEK_END) == 0) {
    const long end = std::ftell(in);
    std::fseek(in, start, SEEK_SET);
    if (end > start) {
      bytes.resize(static_cast<std::size_t>(end - start));
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    }
  }
  std::uint8_t buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  Load(bytes.data(), bytes.size(), &tree);
  if (start >= 0) std::fseek(in, start + static_cast<long>(scanStop_), SEEK_SET);
}

void Model::Load(const std::uint8_t* data, std::size_t size, TreeView* tree) {
  ByteReader r(data, size);
  r.SetContext("\0\0\0\0", 0);
  char magic[8];
  r.Read(magic, 8);  // "MDLX" and "VERS", never examined
  r.I32(modelSize);
  r.I32(version);
  TreeItem root = kTreeTop;
  if (tree) {
    root = tree->InsertItem(Text("MDX Model - ").Int(modelSize), kTreeTop);
    tree->InsertItem(Text("Version Number:  ").Int(version), root);
  }

  foreign.clear();
  int previous = ForeignChunk::kNone;
  // Every 4-byte step counts, a recognised or foreign chunk as one step.
  // At the end of the data no step can find a tag, so the scan ends there.
  const std::int64_t steps = 100 * static_cast<std::int64_t>(modelSize);
  std::int64_t step = 0;
  for (; step < steps && r.Remaining() >= 4; ++step) {
    const std::size_t at = r.Tell();
    const int kind = MatchTag(TagWord(data + at));
    if (kind < 0) {
      const bool tag = LooksLikeTag(data + at);
      if (tag && SizeFits(data, size, at)) {
        const std::size_t end = at + 8 + static_cast<std::size_t>(DeclaredSize(data, size, at));
        foreign.push_back({previous, at, std::vector<std::uint8_t>(data + at, data + end)});
        if (tree) {
          const TreeItem item =
              tree->InsertItem(std::string_view(reinterpret_cast<const char*>(data + at), 4), root);
          tree->InsertItem(Text("Bytes: ").Int(static_cast<std::int32_t>(end - at - 8)), item);
        }
        r.Seek(end);
      } else {
        // A tag whose size runs past the end of the file: the file was cut.
        if (tag) r.NoteDamage("a chunk's size does not fit in what is left of the file");
        r.Seek(at + 4);
      }
      continue;
    }
    const KindOps& ops = kKinds[kind];
    r.Seek(at + 4);
    r.SetContext(ops.tag, at);
    ops.read(*this, r);
    if (tree) ops.buildTree(*this, *tree, root);
    present[kind] = true;
    previous = kind;
    // The scan resumes at the chunk's end as its size gives it, keeping what
    // the record left unread, unless the record already read past it.
    const std::size_t stop = r.Tell();
    const std::int64_t declared = DeclaredSize(data, size, at);
    kept[kind].clear();
    if (declared >= 0 && static_cast<std::uint64_t>(declared) <= size - at - 8) {
      const std::size_t end = at + 8 + static_cast<std::size_t>(declared);
      if (end >= stop) {
        kept[kind].assign(data + stop, data + end);
        r.Seek(end);
      }
    } else if (declared >= 0) {
      r.NoteDamage("the chunk is larger than what is left of the file");
    } else if (size - at >= 8) {
      // Its contents are stepped through as if they were no chunk's.
      r.NoteDamage("the chunk's size is negative");
    }
  }
  damage_ = r.GetDamage();
  if (!damage_.found && step >= steps && r.Remaining() >= 4) {
    // The header's size stopped the scan before the end of the file.
    damage_.found = true;
    damage_.offset = r.Tell();
    damage_.what = "the model size in the header (" + std::to_string(modelSize) +
                   ") ended the scan before the end of the file at byte " + std::to_string(size);
  }
  scanStop_ = r.Tell();
}

void Model::SaveTo(ByteWriter& w) const {
  w.Tag("MDLX");
  w.Tag("VERS");
  w.I32(modelSize);
  w.I32(version);
  auto writeForeign = [&](int after) {
    for (const ForeignChunk& f : foreign)
      if (f.after == after) w.Kept(f.bytes);
  };
  writeForeign(ForeignChunk::kNone);
  for (int kind = 0; kind < kChunkKinds; ++kind) {
    if (!present[kind]) continue;
    kKinds[kind].write(*this, w);
    w.Kept(kept[kind]);
    writeForeign(kind);
  }
}

std::vector<std::uint8_t> Model::SaveBytes() const {
  ByteWriter w;
  SaveTo(w);
  return std::move(w.Buffer());
}

bool Model::Save(std::FILE* out) const {
  ByteWriter w;
  SaveTo(w);
  const auto& bytes = w.Buffer();
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && !std::ferror(out);
}

std::int32_t Model::UpdateSizes(Notifier& notifier) {
  modelSize = 16;
  for (ChunkKind kind : kUpdateOrder) {
    if (!present[kind]) continue;
    const std::int32_t term = kind == kGeos ? geos.RecomputeSize(notifier, kept[kGeos].size())
                                            : kKinds[kind].totalSize(*this);
    modelSize = WrapAdd(modelSize, term);
  }
  for (const ForeignChunk& f : foreign)
    modelSize = WrapAdd(modelSize, static_cast<std::int64_t>(f.bytes.size()));
  return modelSize;
}

std::string Model::ExportObjText() const {
  std::string text;
  geos.ExportObj(text);
  return text;
}

bool Model::ExportObj(std::FILE* out) const {
  const std::string text = ExportObjText();
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && !std::ferror(out);
}

void Model::ImportObjText(std::vector<char> text) {
  ObjScanner scanner(std::move(text));
  geos.ImportObj(scanner);
}

void Model::ImportObj(std::FILE* in) {
  std::vector<char> text;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.insert(text.end(), buffer, buffer + n);
  ImportObjText(std::move(text));
}

void Model::Draw(GeometrySink& sink) const { geos.Draw(sink); }

void Model::Release() {
  for (const KindOps& ops : kKinds) ops.release(*this);
  for (auto& k : kept) k.clear();
  foreign.clear();
}

std::string Model::DamageMessage() const {
  if (!damage_.found) return {};
  std::string where;
  if (damage_.tag[0])
    where = std::string("in the ") + damage_.tag + " chunk at byte " +
            std::to_string(damage_.chunkOffset) + ", at byte " + std::to_string(damage_.offset);
  else
    where = "at byte " + std::to_string(damage_.offset);
  return "the file could only be loaded in part: " + where + ": " + damage_.what;
}

}  // namespace quarvel
