// The Model: the header values of one MDX file, one record per recognised
// chunk kind with its presence flag, and the chunks the program does not
// recognise, kept whole.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "chunks/cams_chunk.h"
#include "chunks/geoa_chunk.h"
#include "chunks/glbs_chunk.h"
#include "chunks/modl_chunk.h"
#include "chunks/mtls_chunk.h"
#include "chunks/pivt_chunk.h"
#include "chunks/raw_chunks.h"
#include "chunks/seqs_chunk.h"
#include "chunks/texs_chunk.h"
#include "chunks/txan_chunk.h"
#include "geos/geos_chunk.h"
#include "io/byte_reader.h"
#include "io/byte_writer.h"
#include "nodes/atch_chunk.h"
#include "nodes/bone_chunk.h"
#include "nodes/clid_chunk.h"
#include "nodes/corn_chunk.h"
#include "nodes/evts_chunk.h"
#include "nodes/help_chunk.h"
#include "nodes/lite_chunk.h"
#include "nodes/pre2_chunk.h"
#include "nodes/prem_chunk.h"
#include "nodes/ribb_chunk.h"
#include "tree/tree_view.h"

namespace quarvel {

// The recognised chunk kinds in member order, which is also the save order.
enum ChunkKind : int {
  kModl,
  kSeqs,
  kGlbs,
  kMtls,
  kTexs,
  kGeos,
  kGeoa,
  kBone,
  kLite,
  kHelp,
  kAtch,
  kPivt,
  kPre2,
  kCams,
  kEvts,
  kClid,
  kChunkKinds
};

class Model {
 public:
  Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  ~Model() { Release(); }

  // Reads the stream from where it stands to its end into an empty model:
  // nothing of an earlier load stays. The tree gets a new root node for
  // this load.
  void Load(std::FILE* in, TreeView& tree);
  void Load(const std::uint8_t* data, std::size_t size, TreeView& tree) { Load(data, size, &tree); }
  // Without a tree (null): the records are read and nothing is shown.
  void Load(const std::uint8_t* data, std::size_t size, TreeView* tree);
  // Writes the header and every present chunk; false when a write failed.
  bool Save(std::FILE* out) const;
  std::vector<std::uint8_t> SaveBytes() const;
  std::int32_t UpdateSizes(Notifier& notifier);
  bool ExportObj(std::FILE* out) const;
  std::string ExportObjText() const;
  // Reads vertex lines into the vertices, in order; says how many lines
  // there were for how many vertices.
  ObjImport ImportObj(std::FILE* in);
  ObjImport ImportObjText(std::vector<char> text);
  void Draw(GeometrySink& sink) const;
  void Release();

  // Everything the last load found, in file order; empty when the file was
  // read whole and held nothing worth saying.
  const std::vector<Finding>& LoadFindings() const { return findings_; }
  // Findings beyond those kept (a file can hold very many).
  std::size_t UnkeptFindings() const { return unkeptFindings_; }
  // The first damage of the last load; not found when every byte was read
  // as what it is.
  const Damage& LoadDamage() const { return damage_; }
  // The one message for the user: the first finding, and how many more
  // there are; empty when there is none.
  std::string LoadMessage() const;
  // Adds what reading a text found on the way to the bytes just loaded,
  // ahead of what the bytes' load found.
  void AddTextFindings(std::vector<Finding> findings, std::size_t unkept = 0);

  // The record of a kind, and the bytes of its chunk that it left unread
  // (written back right after it).
  std::vector<std::uint8_t>& Kept(ChunkKind kind);
  const std::vector<std::uint8_t>& Kept(ChunkKind kind) const;

  std::array<char, 8> signature{'M', 'D', 'L', 'X', 'V', 'E', 'R', 'S'};  // as read
  std::int32_t modelSize = 0;
  std::int32_t version = 0;

  ModlChunk modl;
  SeqsChunk seqs;
  GlbsChunk glbs;
  MtlsChunk mtls;
  TexsChunk texs;
  GeosChunk geos;
  GeoaChunk geoa;
  BoneChunk bone;
  LiteChunk lite;
  HelpChunk help;
  AtchChunk atch;
  PivtChunk pivt;
  Pre2Chunk pre2;
  CamsChunk cams;
  EvtsChunk evts;
  ClidChunk clid;

  std::array<bool, kChunkKinds> present{};

  // Chunks the tree shows as bytes only and a save writes back from their
  // bytes (they are strays), read into records for the view and the check.
  TxanChunk txan;
  PremChunk prem;
  RibbChunk ribb;
  CornChunk corn;

  // Bytes of the file that are no recognised chunk's record: a chunk the
  // program does not recognise, the earlier of two chunks of one kind, a
  // chunk too small for its record's fields, words that start no chunk,
  // everything past the scan limit. Each is written back right after the
  // recognised chunk that preceded it in the file (kNone: right after the
  // header), in file order, with two exceptions that keep a save the same
  // through the next load: what follows the file's last chunk stays at the
  // end, and an earlier chunk of a kind that would land after the record of
  // its kind goes right before that record instead.
  struct Stray {
    static constexpr int kNone = -1;  // after the header
    static constexpr int kEnd = -2;   // after everything
    int after = kNone;
    int before = kNone;      // a kind: right before that record (`after` unused)
    int copyOf = kNone;      // the kind of a recognised chunk met again
    std::size_t offset = 0;  // where it stood in the file
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Stray> strays;  // in file order

  // Where the bytes of a record and of each stray stood in the file of the
  // last load, in the order Save writes them after the header: what a save
  // of an unedited, undamaged load must reproduce byte for byte. A record
  // that no load read (one filled in by code) has no offset.
  struct Piece {
    static constexpr std::size_t kOtherFile = static_cast<std::size_t>(-1);
    std::size_t offset = kOtherFile;
    std::size_t length = 0;
    int kind = Stray::kNone;  // the record's kind; kNone for a stray
  };
  std::vector<Piece> SavePieces() const;

 private:
  // Only Load assigns a model, from a new one: every member, those added
  // later included, starts each load as a new Model has it, with no list of
  // members to clear that could miss one.
  Model& operator=(Model&&) = default;

  // Calls piece(kind) for each present record and stray(s) for each stray,
  // in the order Save writes them.
  template <typename Record, typename StrayPiece>
  void ForEachPiece(Record record, StrayPiece stray) const;
  void SaveTo(ByteWriter& w) const;

  // A load after the header is the chunk scan, which finds the chunks and
  // keeps the strays, and the records: the scan hands each chunk it finds
  // over as it finds it, to be read into its record there and then, so
  // that the findings of both stay in file order.
  struct FoundChunk {
    static constexpr int kBytesOnly = -1;
    // The record it is read into; kBytesOnly for a chunk kept whole as a
    // stray (not recognised, or too small for its record's fields), which
    // is shown as bytes and, when its tag is that of a side record, read
    // into that.
    int kind = kBytesOnly;
    std::size_t at = 0;         // where its tag stands
    std::size_t end = 0;        // where its bytes end, capped at the data's end
    std::int32_t declared = 0;  // its size field
  };
  // From the reader's position on: hands each chunk to `take(chunk)` in
  // file order, with the reader's context naming it (`take` may move the
  // reader and narrow it, not widen it), and returns the strays.
  template <typename Take>
  static std::vector<Stray> ScanChunks(ByteReader& r, std::int32_t modelSize, Take take);
  // Reads a chunk found into its record and shows it, or shows one kept as
  // bytes; `root` is the load's item in the tree, if there is a tree.
  void ReadChunk(ByteReader& r, const FoundChunk& chunk, TreeView* tree, TreeItem root);

  std::vector<Finding> findings_;
  std::size_t unkeptFindings_ = 0;
  Damage damage_;
  // Where the chunk of each record stood in the last load's file.
  std::array<Piece, kChunkKinds> readFrom_{};
};

}  // namespace quarvel
