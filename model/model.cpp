#include "model.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "io/byte_writer.h"
#include "io/chunk_size.h"
#include "tree/text_format.h"

namespace quarvel {

namespace {

// What the container does with a chunk record, whatever its kind.
struct KindOps {
  ChunkKind kind;
  const char* tag;
  std::size_t fixedSize;  // the bytes a chunk needs to hold its record's fields
  void (*read)(Model&, ByteReader&);
  void (*write)(const Model&, ByteWriter&);
  void (*buildTree)(Model&, TreeView&, TreeItem);
  std::int32_t (*totalSize)(const Model&);
  void (*release)(Model&);
  std::vector<std::uint8_t>& (*kept)(Model&);
};

template <typename Record>
constexpr std::size_t FixedSize() {
  if constexpr (requires { Record::kFixedSize; })
    return Record::kFixedSize;
  else
    return 0;
}

// A record that reads differently by format version takes the version.
template <typename Record>
void ReadRecord(Record& record, ByteReader& r, std::int32_t version) {
  if constexpr (requires { record.Read(r, version); })
    record.Read(r, version);
  else
    record.Read(r);
}

template <ChunkKind kind, auto member>
constexpr KindOps Ops() {
  using Record = std::remove_reference_t<decltype(std::declval<Model&>().*member)>;
  return {kind,
          Record::kTag,
          FixedSize<Record>(),
          [](Model& m, ByteReader& r) { ReadRecord(m.*member, r, m.version); },
          [](const Model& m, ByteWriter& w) { (m.*member).Write(w); },
          [](Model& m, TreeView& t, TreeItem parent) { (m.*member).BuildTree(t, parent); },
          [](const Model& m) { return (m.*member).TotalSize(); },
          [](Model& m) { (m.*member).Release(); },
          [](Model& m) -> std::vector<std::uint8_t>& { return (m.*member).kept; }};
}

// One row per recognised chunk kind, in member order.
constexpr KindOps kKinds[kChunkKinds] = {
    Ops<kModl, &Model::modl>(), Ops<kSeqs, &Model::seqs>(), Ops<kGlbs, &Model::glbs>(),
    Ops<kMtls, &Model::mtls>(), Ops<kTexs, &Model::texs>(), Ops<kGeos, &Model::geos>(),
    Ops<kGeoa, &Model::geoa>(), Ops<kBone, &Model::bone>(), Ops<kLite, &Model::lite>(),
    Ops<kHelp, &Model::help>(), Ops<kAtch, &Model::atch>(), Ops<kPivt, &Model::pivt>(),
    Ops<kPre2, &Model::pre2>(), Ops<kCams, &Model::cams>(), Ops<kEvts, &Model::evts>(),
    Ops<kClid, &Model::clid>(),
};

// Chunks the tree shows as bytes only and a save writes back from their
// bytes, also read into typed records for the view and the check.
struct SideOps {
  const char* tag;
  void (*read)(Model&, ByteReader&);
  void (*release)(Model&);
};

template <auto member>
constexpr SideOps Side() {
  using Record = std::remove_reference_t<decltype(std::declval<Model&>().*member)>;
  return {Record::kTag, [](Model& m, ByteReader& r) { (m.*member).Read(r, m.version); },
          [](Model& m) { (m.*member).Release(); }};
}

constexpr SideOps kSideKinds[] = {
    Side<&Model::txan>(),
    Side<&Model::prem>(),
    Side<&Model::ribb>(),
    Side<&Model::corn>(),
};

// The order in which Save writes the chunks: member order.
constexpr ChunkKind kSaveOrder[kChunkKinds] = {kModl, kSeqs, kGlbs, kMtls, kTexs, kGeos,
                                               kGeoa, kBone, kLite, kHelp, kAtch, kPivt,
                                               kPre2, kCams, kEvts, kClid};

// The order in which the load scan compares a tag with the known ones.
constexpr ChunkKind kScanOrder[kChunkKinds] = {kModl, kGeos, kGeoa, kGlbs, kSeqs, kMtls,
                                               kTexs, kBone, kLite, kHelp, kAtch, kPivt,
                                               kPre2, kCams, kEvts, kClid};

// The order in which UpdateSizes adds up the chunks.
constexpr ChunkKind kUpdateOrder[kChunkKinds] = {kModl, kGeos, kTexs, kMtls, kBone, kSeqs,
                                                 kGlbs, kGeoa, kLite, kHelp, kAtch, kPivt,
                                                 kEvts, kClid, kPre2, kCams};

constexpr bool EveryKindOnce(const ChunkKind (&order)[kChunkKinds]) {
  bool seen[kChunkKinds] = {};
  for (ChunkKind kind : order) {
    if (kind < 0 || kind >= kChunkKinds || seen[kind]) return false;
    seen[kind] = true;
  }
  return true;
}

constexpr bool RowsInKindOrder() {
  for (int i = 0; i < kChunkKinds; ++i)
    if (kKinds[i].kind != i) return false;
  return true;
}

constexpr bool SavedInKindOrder() {
  for (int i = 0; i < kChunkKinds; ++i)
    if (kSaveOrder[i] != i) return false;
  return true;
}

constexpr bool SideTagsAreNoKinds() {
  for (const SideOps& side : kSideKinds)
    for (const KindOps& kind : kKinds) {
      bool same = true;
      for (int i = 0; i < 4; ++i) same = same && side.tag[i] == kind.tag[i];
      if (same) return false;
    }
  return true;
}

static_assert(RowsInKindOrder(), "the kinds table has one row per kind, in kind order");
// A chunk of a recognised kind kept as bytes is never read as a side record.
static_assert(SideTagsAreNoKinds(), "no side record has the tag of a recognised kind");
// The load places strays by comparing kinds as save positions.
static_assert(SavedInKindOrder(), "member order is kind order");
static_assert(EveryKindOnce(kSaveOrder), "the save order lists every kind once");
static_assert(EveryKindOnce(kScanOrder), "the scan order lists every kind once");
static_assert(EveryKindOnce(kUpdateOrder), "the update order lists every kind once");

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

// Four capital letters or digits: the tag of a chunk, known or not.
bool LooksLikeTag(const std::uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (!((p[i] >= 'A' && p[i] <= 'Z') || (p[i] >= '0' && p[i] <= '9'))) return false;
  return true;
}

// The versions of the game's own formats: 800 classic, 900 to 1200 the
// newer ones, each read with its own layouts.
bool KnownVersion(std::int32_t version) {
  return version == 800 || version == 900 || version == 1000 || version == 1100 || version == 1200;
}

std::string TagText(const std::uint8_t* p) {
  return std::string(reinterpret_cast<const char*>(p), 4);
}

// A chunk shown without a record: its bare tag and its size field.
void ShowBytesOnly(TreeView* tree, TreeItem root, const std::uint8_t* chunk, std::int32_t size) {
  if (!tree) return;
  const TreeItem item =
      tree->InsertItem(std::string_view(reinterpret_cast<const char*>(chunk), 4), root);
  tree->InsertItem(Text("Bytes: ").Int(size), item);
}

}  // namespace

std::vector<std::uint8_t>& Model::Kept(ChunkKind kind) { return kKinds[kind].kept(*this); }

const std::vector<std::uint8_t>& Model::Kept(ChunkKind kind) const {
  return kKinds[kind].kept(const_cast<Model&>(*this));
}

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
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + n);
  Load(bytes.data(), bytes.size(), &tree);
}

// Each stray placed as Stray says. Every 4-byte step counts, a chunk as one
// step; the header's model size bounds the steps, and at the end of the
// data no step can find a tag, so the scan ends there.
template <typename Take>
std::vector<Model::Stray> Model::ScanChunks(ByteReader& r, std::int32_t modelSize, Take take) {
  const std::uint8_t* data = r.Data();
  const std::size_t size = r.Size();
  std::vector<Stray> strays;
  // Every recognised chunk read, in file order, with the one before it
  // (kNone: the header). While loading, a stray's `after` names such an
  // occurrence; a demoted one passes what followed it on to what it
  // followed, and the end of the scan resolves each to the nearest record.
  struct Occurrence {
    int kind;
    int after;
    std::size_t offset;
    std::size_t length;
    bool demoted = false;
  };
  std::vector<Occurrence> occurrences;
  std::array<int, kChunkKinds> current;  // the occurrence of each kind's record
  current.fill(Stray::kNone);
  std::array<bool, kChunkKinds> toldTwice{};
  int previous = Stray::kNone;
  // Consecutive bytes the scan steps over make one stray.
  std::size_t runStart = 0, runEnd = 0;
  auto flushRun = [&] {
    if (runEnd > runStart)
      strays.push_back(
          {previous, Stray::kNone, Stray::kNone, runStart, {data + runStart, data + runEnd}});
    runStart = runEnd = 0;
  };
  auto stepOver = [&](std::size_t from, std::size_t to) {
    if (runEnd != from) {
      flushRun();
      runStart = from;
    }
    runEnd = to;
    r.Seek(to);
  };
  auto hand = [&](int kind, std::size_t at, std::size_t end, std::int32_t declared) {
    take(FoundChunk{kind, at, end, declared});
    r.Seek(end);
  };

  const std::int64_t steps = 100 * static_cast<std::int64_t>(modelSize);
  std::int64_t step = 0;
  for (; step < steps && r.Remaining() >= 4; ++step) {
    const std::size_t at = r.Tell();
    const std::size_t left = size - at;
    std::int32_t declared = -1;
    if (left >= 8) std::memcpy(&declared, data + at + 4, 4);
    const bool sizeFits =
        left >= 8 && declared >= 0 && static_cast<std::size_t>(declared) <= left - 8;
    const int kind = MatchTag(TagWord(data + at));
    r.SetContext(reinterpret_cast<const char*>(data + at), at);

    if (kind < 0) {
      if (LooksLikeTag(data + at) && sizeFits) {
        // A chunk the program does not recognise: kept whole and shown.
        flushRun();
        const std::size_t end = at + 8 + static_cast<std::size_t>(declared);
        strays.push_back({previous, Stray::kNone, Stray::kNone, at, {data + at, data + end}});
        hand(FoundChunk::kBytesOnly, at, end, declared);
      } else {
        // A tag whose size runs past the end of the file: the file was cut.
        if (LooksLikeTag(data + at))
          r.NoteDamageAt(at, "a chunk's size does not fit in what is left of the file");
        stepOver(at, at + 4);
      }
      r.SetContext("\0\0\0\0", 0);
      continue;
    }

    if (left < 8) {
      // The file ends inside the size field: nothing of the chunk to read.
      r.NoteDamageAt(at, "the file ends inside the chunk's size field");
      stepOver(at, size);
      r.SetContext("\0\0\0\0", 0);
      break;
    }
    // Read inside the size, capped at the end of the file; a negative size
    // holds nothing.
    std::size_t end = at + 8;
    if (declared > 0) end = sizeFits ? at + 8 + static_cast<std::size_t>(declared) : size;
    if (declared < 0) r.NoteDamageAt(at + 4, "the chunk's size is negative");
    if (!sizeFits && declared > 0)
      r.NoteDamageAt(at + 4, "the chunk is larger than what is left of the file");
    const std::size_t fixedSize = kKinds[kind].fixedSize;
    if (end - at - 8 < fixedSize) {
      // Too small for the record's fields: kept as bytes, shown as such.
      if (sizeFits)
        r.NoteDamageAt(at + 4, "the chunk's size (" + std::to_string(declared) +
                                   ") cannot hold its fields (" + std::to_string(fixedSize) +
                                   " bytes); it is kept as it is");
      flushRun();
      strays.push_back({previous, Stray::kNone, Stray::kNone, at, {data + at, data + end}});
      hand(FoundChunk::kBytesOnly, at, end, declared);
      r.SetContext("\0\0\0\0", 0);
      continue;
    }

    flushRun();
    if (current[kind] != Stray::kNone) {
      // The later chunk becomes the record; the earlier one is kept whole
      // where it stood.
      Occurrence& earlier = occurrences[static_cast<std::size_t>(current[kind])];
      earlier.demoted = true;
      strays.push_back({earlier.after,
                        Stray::kNone,
                        kind,
                        earlier.offset,
                        {data + earlier.offset, data + earlier.offset + earlier.length}});
      if (!toldTwice[kind]) {
        toldTwice[kind] = true;
        r.NoteNotice(at, "the chunk " + TagText(data + at) +
                             " appears twice: the later one is read, the earlier one is kept as "
                             "it was");
      }
    }
    current[kind] = static_cast<int>(occurrences.size());
    occurrences.push_back({kind, previous, at, end - at});
    hand(kind, at, end, declared);
    previous = current[kind];
    r.SetContext("\0\0\0\0", 0);
  }
  if (r.Remaining() >= 4 && step >= steps)
    r.NoteDamageAt(r.Tell(), "the model size in the header (" + std::to_string(modelSize) +
                                 ") ended the scan before the end of the file at byte " +
                                 std::to_string(size));
  // What is left (a short tail, or everything past the scan limit) is kept.
  if (r.Remaining() > 0) stepOver(r.Tell(), size);
  // What follows the last chunk stays at the end: placed after a chunk that
  // is saved earlier, a tail of 1 to 3 bytes would put every chunk after it
  // out of step on the next load.
  if (runEnd == size) previous = Stray::kEnd;
  flushRun();
  std::stable_sort(strays.begin(), strays.end(),
                   [](const Stray& a, const Stray& b) { return a.offset < b.offset; });
  // Each stray follows the nearest record before it in the file: past every
  // demoted occurrence to what that one followed (the walks shortened as
  // they go, so this stays linear).
  auto finalRecord = [&](int o) {
    int end = o;
    while (end >= 0 && occurrences[static_cast<std::size_t>(end)].demoted)
      end = occurrences[static_cast<std::size_t>(end)].after;
    while (o >= 0 && occurrences[static_cast<std::size_t>(o)].demoted) {
      const int next = occurrences[static_cast<std::size_t>(o)].after;
      occurrences[static_cast<std::size_t>(o)].after = end;
      o = next;
    }
    return end;
  };
  for (Stray& s : strays) {
    if (s.after < 0) continue;  // the header or the end
    const int record = finalRecord(s.after);
    s.after = record < 0 ? Stray::kNone : occurrences[static_cast<std::size_t>(record)].kind;
  }
  // An earlier chunk of a kind goes before the record of its kind, so that
  // the next load of the save reads the same record; saved in member order,
  // "after" a kind that comes later would put it after.
  for (Stray& s : strays)
    if (s.copyOf != Stray::kNone && (s.after == Stray::kEnd || s.after >= s.copyOf))
      s.before = s.copyOf;
  return strays;
}

void Model::ReadChunk(ByteReader& r, const FoundChunk& chunk, TreeView* tree, TreeItem root) {
  const std::uint8_t* data = r.Data();
  if (chunk.kind == FoundChunk::kBytesOnly) {
    ShowBytesOnly(tree, root, data + chunk.at, chunk.declared);
    for (const SideOps& side : kSideKinds) {
      if (TagWord(side.tag) != TagWord(data + chunk.at)) continue;
      r.Seek(chunk.at + 4);
      const std::size_t outer = r.NarrowTo(chunk.end);
      side.read(*this, r);
      r.RestoreLimit(outer);
    }
    return;
  }
  const KindOps& ops = kKinds[chunk.kind];
  r.Seek(chunk.at + 4);
  const std::size_t outer = r.NarrowTo(chunk.end);
  ops.read(*this, r);
  ops.kept(*this).assign(data + r.Tell(), data + chunk.end);
  r.Seek(chunk.end);
  r.RestoreLimit(outer);
  if (tree) ops.buildTree(*this, *tree, root);
  present[chunk.kind] = true;
  readFrom_[chunk.kind] = {chunk.at, chunk.end - chunk.at, chunk.kind};
}

void Model::Load(const std::uint8_t* data, std::size_t size, TreeView* tree) {
  // No record, flag, kept byte, stray, finding or header value of the
  // model before survives: a chunk the new file lacks must not be saved
  // with it.
  *this = Model();
  ByteReader r(data, size);
  r.SetContext("\0\0\0\0", 0);
  // The signature "MDLX" and the tag "VERS" are kept as they are and only
  // looked at to tell the user of a file that is no model.
  if (r.Remaining() >= 8) {
    std::memcpy(signature.data(), data, 8);
    r.Skip(8);
    if (std::memcmp(data, "MDLX", 4) != 0)
      r.NoteNotice(0, "the file does not begin with \"MDLX\", the mark of a model file");
  } else {
    r.NoteDamage("the file is shorter than a model's header");
    r.Skip(r.Remaining());
  }
  r.I32(modelSize);
  r.I32(version);
  if (r.Tell() == 16 && !KnownVersion(version))
    r.NoteNotice(12, "the format version " + std::to_string(version) +
                         " is not one this program knows; the file is read as the nearest "
                         "known version is");
  TreeItem root = kTreeTop;
  if (tree) {
    tree->ClearItemData();
    root = tree->InsertItem(Text("MDX Model - ").Int(modelSize), kTreeTop);
    tree->InsertItem(Text("Version Number:  ").Int(version), root);
  }

  strays =
      ScanChunks(r, modelSize, [&](const FoundChunk& chunk) { ReadChunk(r, chunk, tree, root); });

  findings_ = r.Findings();
  unkeptFindings_ = r.UnkeptFindings();
  damage_ = Damage{};
  for (const Finding& f : findings_) {
    if (!f.damage) continue;
    damage_.found = true;
    std::memcpy(damage_.tag, f.tag, 5);
    damage_.chunkOffset = f.chunkOffset;
    damage_.offset = f.offset;
    damage_.what = f.what;
    break;
  }
  // Damage past the kept findings still counts as damage.
  if (!damage_.found && r.Damaged()) {
    damage_.found = true;
    damage_.what = "more damage than can be listed";
  }
}

template <typename Record, typename StrayPiece>
void Model::ForEachPiece(Record record, StrayPiece stray) const {
  auto straysAfter = [&](int after) {
    for (const Stray& s : strays)
      if (s.before == Stray::kNone && s.after == after) stray(s);
  };
  straysAfter(Stray::kNone);
  for (ChunkKind kind : kSaveOrder) {
    if (!present[kind]) continue;
    for (const Stray& s : strays)
      if (s.before == kind) stray(s);
    record(kind);
    straysAfter(kind);
  }
  straysAfter(Stray::kEnd);
}

void Model::SaveTo(ByteWriter& w) const {
  w.Bytes(signature.data(), 8);
  w.I32(modelSize);
  w.I32(version);
  ForEachPiece(
      [&](ChunkKind kind) {
        kKinds[kind].write(*this, w);
        w.Kept(Kept(kind));
      },
      [&](const Stray& s) { w.Kept(s.bytes); });
}

std::vector<Model::Piece> Model::SavePieces() const {
  std::vector<Piece> pieces;
  ForEachPiece(
      [&](ChunkKind kind) {
        Piece p = readFrom_[kind];
        p.kind = kind;
        pieces.push_back(p);
      },
      [&](const Stray& s) {
        pieces.push_back({s.offset, s.bytes.size(), Stray::kNone});
      });
  return pieces;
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
    // The GEOS term is recomputed; every other chunk counts its size field.
    const std::int32_t term =
        kind == kGeos ? geos.RecomputeSize(notifier) : kKinds[kind].totalSize(*this);
    modelSize = WrapAdd(modelSize, term);
  }
  for (const Stray& s : strays)
    modelSize = WrapAdd(modelSize, static_cast<std::int64_t>(s.bytes.size()));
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

ObjImport Model::ImportObjText(std::vector<char> text) {
  ObjScanner scanner(std::move(text));
  return geos.ImportObj(scanner);
}

ObjImport Model::ImportObj(std::FILE* in) {
  std::vector<char> text;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    text.insert(text.end(), buffer, buffer + n);
  return ImportObjText(std::move(text));
}

void Model::Draw(GeometrySink& sink) const { geos.Draw(sink); }

void Model::Release() {
  for (const KindOps& ops : kKinds) ops.release(*this);
  for (const SideOps& side : kSideKinds) side.release(*this);
  strays.clear();
}

void Model::AddTextFindings(std::vector<Finding> findings, std::size_t unkept) {
  unkeptFindings_ += unkept;
  for (const Finding& f : findings)
    if (f.damage && !damage_.found) {
      damage_.found = true;
      damage_.what = f.what;
    }
  findings.insert(findings.end(), findings_.begin(), findings_.end());
  findings_ = std::move(findings);
}

std::string Model::LoadMessage() const {
  if (findings_.empty() && !damage_.found) return {};
  std::string message;
  if (damage_.found) message = "the file could only be loaded in part: ";
  if (findings_.empty()) return message + damage_.what;
  const Finding& f = findings_.front();
  if (f.line)
    message += "line " + std::to_string(f.line) + ", column " + std::to_string(f.column);
  else if (f.tag[0])
    message += std::string("in the ") + f.tag + " chunk at byte " + std::to_string(f.chunkOffset) +
               ", at byte " + std::to_string(f.offset);
  else
    message += "at byte " + std::to_string(f.offset);
  message += ": " + f.what;
  const std::size_t more = findings_.size() - 1 + unkeptFindings_;
  if (more)
    message += " (and " + std::to_string(more) + (more == 1 ? " more finding)" : " more findings)");
  return message;
}

}  // namespace quarvel
