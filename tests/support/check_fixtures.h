// A whole model built in code from a description of its parts, clean as it
// stands (the model check finds nothing in it), so that a test changes one
// part and sees one fault:
//
//   ModelSpec spec;
//   spec.geosets[0].faces = {0, 1, 5};
//   const Bytes file = spec.Build();
//
// The default: version 800, sequences "Stand" (0 to 1000) and "Death" (2000
// to 3000), one texture, one material of one layer, one triangle moved by
// bone 0 ("Root"), a pivot for every node.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::test {

// Key frames that play in both default sequences, the start of each
// included.
inline const std::vector<std::int32_t> kCleanKeyFrames = {0, 500, 2000, 2500};

// A track of `width` value words per key (0 for an event track, which has
// no interpolation word), every value 1; tangents past linear.
MdxBuilder KeysTrack(std::string_view tag, const std::vector<std::int32_t>& frames, int width,
                     std::int32_t lineType = 1, std::int32_t globalSeqId = -1);

// A track of integer values (texture ids, slots), one (frame, value) a key,
// without interpolation.
MdxBuilder IdTrack(std::string_view tag,
                   const std::vector<std::pair<std::int32_t, std::int32_t>>& keys);

struct GeosetSpec {
  std::vector<float> xyz = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::vector<std::uint16_t> faces = {0, 1, 2};
  int normals = -1;                 // -1: one per vertex
  std::vector<std::int8_t> groups;  // empty: group 0 for every vertex
  bool noGroups = false;            // GNDX empty whatever `groups` says
  std::vector<std::int32_t> groupSizes = {1};
  std::vector<std::int32_t> matrices = {0};
  std::int32_t material = 0;
  int extents = 0;
  std::vector<int> uvSets = {-1};  // each set's length; -1: one per vertex
  // After 800 only.
  int tangents = -2;  // -2: no TANG; -1: one per vertex
  bool skin = false;
  std::vector<std::uint8_t> skinBytes;  // empty: bone 0 at 255 for every vertex

  std::size_t Vertices() const { return xyz.size() / 3; }
};
// The geoset's bytes after its size word, in the layout of `version`.
MdxBuilder GeosetBytes(std::int32_t version, const GeosetSpec& g);

struct ModelSpec {
  struct Seq {
    std::string name;
    std::int32_t start, end;
  };
  struct Tex {
    std::int32_t replaceableId;
    std::string path;
  };

  std::int32_t version = 800;
  std::array<float, 3> minimum{-1, -1, -1}, maximum{1, 1, 1};
  std::vector<Seq> sequences = {{"Stand", 0, 1000}, {"Death", 2000, 3000}};
  std::vector<std::int32_t> globals;
  // Empty: one material of one layer drawing texture 0, in the version's
  // layout. Records are whole (MaterialRecord).
  std::vector<MdxBuilder> materials;
  std::vector<Tex> textures = {{0, "Textures\\Clean.blp"}};
  std::vector<MdxBuilder> textureAnimations;  // whole TXAN records
  std::vector<GeosetSpec> geosets = std::vector<GeosetSpec>(1);
  std::vector<MdxBuilder> geosetAnimations;  // whole GEOA records
  // Node records as each chunk holds them: a bone is its node and two ids
  // (BoneRecord), a helper a bare node, the others whole records.
  std::vector<MdxBuilder> bones = {BoneRecord(NodeRecord("Root", 0, -1, 0x100))};
  std::vector<MdxBuilder> lights, helpers, attachments, emitters, emitters2, ribbons, events;
  std::vector<MdxBuilder> cameras;
  int pivots = -1;  // -1: one per node record

  static MdxBuilder BoneRecord(const MdxBuilder& node);
  // An attachment: node, the 256-byte path, two words, then `tracks`.
  static MdxBuilder AttachmentRecord(const MdxBuilder& node, std::string_view path,
                                     const MdxBuilder& tracks = {});
  // An event object: node, then KEVT with these frames.
  static MdxBuilder EventRecord(const MdxBuilder& node, const std::vector<std::int32_t>& frames,
                                std::int32_t globalSeqId = -1);
  // A first-kind particle emitter emitting from `path`, then `tracks`.
  static MdxBuilder EmitterRecord(const MdxBuilder& node, std::string_view path,
                                  const MdxBuilder& tracks = {});
  // A geoset animation: alpha 1, flags 0, white, the geoset id, `tracks`.
  static MdxBuilder GeosetAnimationRecord(std::int32_t geosetId, const MdxBuilder& tracks = {});
  // The 171 fixed bytes of a second emitter, with these fields.
  static MdxBuilder Emitter2Fields(std::int32_t textureId, std::uint32_t filterMode);
  // A layer's bytes in the spec's version: filter mode `filter`, texture id
  // `texture`, texture animation `animation`, then `tracks`.
  MdxBuilder Layer(std::int32_t texture, std::int32_t animation = -1, std::uint32_t filter = 0,
                   const MdxBuilder& tracks = {}) const;
  MdxBuilder Material(const std::vector<MdxBuilder>& layers) const;

  Bytes Build() const;
};

}  // namespace quarvel::test
