// The Model: the header values of one MDX file, one record per recognised
// chunk kind with its presence flag, and the chunks the program does not
// recognise, kept whole.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "atch_chunk.h"
#include "bone_chunk.h"
#include "byte_reader.h"
#include "byte_writer.h"
#include "evts_chunk.h"
#include "geoa_chunk.h"
#include "geos_chunk.h"
#include "glbs_chunk.h"
#include "help_chunk.h"
#include "lite_chunk.h"
#include "modl_chunk.h"
#include "mtls_chunk.h"
#include "pivt_chunk.h"
#include "raw_chunks.h"
#include "seqs_chunk.h"
#include "texs_chunk.h"
#include "tree_view.h"

namespace quarvel {

// The recognised chunk kinds in member order, which is also the save order.
enum ChunkKind : int {
  kModl, kSeqs, kGlbs, kMtls, kTexs, kGeos, kGeoa, kBone,
  kLite, kHelp, kAtch, kPivt, kPre2, kCams, kEvts, kClid,
  kChunkKinds
};

class Model {
 public:
  Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;
  ~Model() { Release(); }

  // Reads the stream from where it stands to its end; the tree gets a new
  // root node for this load. Leaves the stream where the scan ended.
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
  void ImportObj(std::FILE* in);
  void ImportObjText(std::vector<char> text);
  void Draw(GeometrySink& sink) const;
  void Release();

  // What the last load found wrong, if anything, in plain words for the
  // user; empty when the file was read whole.
  const Damage& LoadDamage() const { return damage_; }
  std::string DamageMessage() const;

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

  // Bytes of a recognised chunk that its record left unread before the end
  // its size field gives; written back right after the record.
  std::array<std::vector<std::uint8_t>, kChunkKinds> kept;

  // A chunk with a tag the program does not recognise, kept whole and
  // written back after the recognised chunk it followed (kNone: the header).
  struct ForeignChunk {
    static constexpr int kNone = -1;
    int after = kNone;
    std::size_t offset = 0;  // where it stood in the file
    std::vector<std::uint8_t> bytes;
  };
  std::vector<ForeignChunk> foreign;

 private:
  void SaveTo(ByteWriter& w) const;
  Damage damage_;
  std::size_t scanStop_ = 0;
};

}  // namespace quarvel
