/*
 * Builds the bytes of MDX models for tests, from single key tracks up to a whole file. The free
 * functions write tracks and geosets, the ModelSpec helpers wrap nodes and tracks into records,
 * and ModelSpec::Build strings the records together as chunks under one header. The version
 * decides which fields a geoset, layer or material has, so records must be made for the version
 * that Build writes. Counts can be set apart from the data they describe, which lets a test ask
 * for a file that disagrees with itself.
 */
#include "check_fixtures.h"

namespace quarvel::test {

// Every value is 1; only the frames and the shape of the track vary. A width of 0 makes an event
// track, which has no interpolation word and whose keys are bare frames.
MdxBuilder KeysTrack(std::string_view tag, const std::vector<std::int32_t>& frames, int width,
                     std::int32_t lineType, std::int32_t globalSeqId) {
  MdxBuilder b;
  b.Tag(tag).I32(static_cast<std::int32_t>(frames.size()));
  if (width > 0) b.I32(lineType);
  b.I32(globalSeqId);
  // Above line type 1 a key holds its value and two tangents, so a width of 3 gives 9 floats a
  // key; at 0 or 1 it gives 3.
  const int words = width * (width > 0 && lineType > 1 ? 3 : 1);
  for (std::int32_t frame : frames) {
    b.I32(frame);
    for (int w = 0; w < words; ++w) b.F32(1);
  }
  return b;
}

// Like KeysTrack, but with whole numbers as values, for tracks that switch between ids. It has
// line type 0 and no global sequence.
MdxBuilder IdTrack(std::string_view tag,
                   const std::vector<std::pair<std::int32_t, std::int32_t>>& keys) {
  MdxBuilder b;
  b.Tag(tag).I32(static_cast<std::int32_t>(keys.size())).I32(0).I32(-1);
  for (const auto& [frame, value] : keys) b.I32(frame).I32(value);
  return b;
}

MdxBuilder GeosetBytes(std::int32_t version, const GeosetSpec& g) {
  const auto vertices = static_cast<std::int32_t>(g.Vertices());
  // A negative count means one entry per vertex; any other is written as it stands, even where it
  // does not match the vertices.
  auto per = [&](int n) { return n < 0 ? vertices : n; };
  MdxBuilder b;
  b.Tag("VRTX").I32(vertices);
  for (float f : g.xyz) b.F32(f);
  b.Tag("NRMS").I32(per(g.normals));
  for (int i = 0; i < per(g.normals); ++i) b.F32s({0, 0, 1});
  b.Tag("PTYP").I32(1).I32(4);
  b.Tag("PCNT").I32(1).I32(static_cast<std::int32_t>(g.faces.size()));
  b.Tag("PVTX").I32(static_cast<std::int32_t>(g.faces.size()));
  for (std::uint16_t i : g.faces) b.U16(i);
  std::vector<std::int8_t> groups = g.groups;
  // An empty list puts each vertex into group 0. Only noGroups leaves GNDX empty.
  if (groups.empty() && !g.noGroups) groups.assign(g.Vertices(), 0);
  b.Tag("GNDX").I32(static_cast<std::int32_t>(groups.size()));
  for (std::int8_t group : groups) b.I8(group);
  b.Tag("MTGC").I32(static_cast<std::int32_t>(g.groupSizes.size()));
  for (std::int32_t size : g.groupSizes) b.I32(size);
  b.Tag("MATS").I32(static_cast<std::int32_t>(g.matrices.size()));
  for (std::int32_t m : g.matrices) b.I32(m);
  b.I32(g.material).I32(0).I32(0);
  if (version > 800) b.I32(0).Text("", 80);  // level of detail and its name
  b.F32(1).F32s({-1, -1, -1}).F32s({1, 1, 1});
  b.I32(g.extents);
  for (int e = 0; e < g.extents; ++e) b.F32(1).F32s({-1, -1, -1}).F32s({1, 1, 1});
  // -2 leaves the chunk out. It must be tested before per(), which would take it as one tangent
  // per vertex.
  if (version > 800 && g.tangents != -2) {
    b.Tag("TANG").I32(per(g.tangents));
    for (int i = 0; i < per(g.tangents); ++i) b.F32s({1, 0, 0, 1});
  }
  if (version > 800 && g.skin) {
    // By default 8 bytes a vertex: four bone indices of 0, then the weights 255, 0, 0, 0, so the
    // first bone has full weight. The count written is in bytes, 32 for 4 vertices.
    std::vector<std::uint8_t> skin = g.skinBytes;
    if (skin.empty())
      for (std::size_t v = 0; v < g.Vertices(); ++v)
        skin.insert(skin.end(), {0, 0, 0, 0, 255, 0, 0, 0});
    b.Tag("SKIN").I32(static_cast<std::int32_t>(skin.size())).Raw(skin.data(), skin.size());
  }
  b.Tag("UVAS").I32(static_cast<std::int32_t>(g.uvSets.size()));
  for (int set : g.uvSets) {
    b.Tag("UVBS").I32(per(set));
    for (int i = 0; i < per(set); ++i) b.F32s({0.5f, 0.5f});
  }
  return b;
}

MdxBuilder ModelSpec::BoneRecord(const MdxBuilder& node) {
  return MdxBuilder().Append(node).I32(-1).I32(-1);
}

MdxBuilder ModelSpec::AttachmentRecord(const MdxBuilder& node, std::string_view path,
                                       const MdxBuilder& tracks) {
  // The tracks go in before Inclusive closes the record, so that they count as part of it.
  return Inclusive(MdxBuilder().Append(node).Text(path, 256).I32(0).I32(0).Append(tracks));
}

MdxBuilder ModelSpec::EventRecord(const MdxBuilder& node, const std::vector<std::int32_t>& frames,
                                  std::int32_t globalSeqId) {
  // With a width of 0 KeysTrack ignores the line type, so the first 0 is the width and the second
  // has no effect.
  return MdxBuilder().Append(node).Append(KeysTrack("KEVT", frames, 0, 0, globalSeqId));
}

MdxBuilder ModelSpec::EmitterRecord(const MdxBuilder& node, std::string_view path,
                                    const MdxBuilder& tracks) {
  MdxBuilder b;
  // emission rate, gravity, longitude, latitude; the path; life span, speed
  b.Append(node).F32s({5, -9.75f, 0.5f, 1.25f}).Text(path, 260).F32(2.5f).F32(100);
  return Inclusive(b.Append(tracks));
}

MdxBuilder ModelSpec::GeosetAnimationRecord(std::int32_t geosetId, const MdxBuilder& tracks) {
  return Inclusive(MdxBuilder().F32(1).F32(0).F32s({1, 1, 1}).I32(geosetId).Append(tracks));
}

MdxBuilder ModelSpec::Emitter2Fields(std::int32_t textureId, std::uint32_t filterMode) {
  Bytes fields = Pre2Fields().Build();
  // Patches the finished default fields at fixed byte offsets, which must move along if the layout
  // from Pre2Fields changes. Offset 155 is not a multiple of 4, hence memcpy and not a cast
  // pointer.
  std::memcpy(fields.data() + 32, &filterMode, 4);
  std::memcpy(fields.data() + 155, &textureId, 4);
  return MdxBuilder().Append(fields);
}

MdxBuilder ModelSpec::Layer(std::int32_t texture, std::int32_t animation, std::uint32_t filter,
                            const MdxBuilder& tracks) const {
  LayerFields f;
  f.filterMode = filter;
  f.textureId = texture;
  f.textureAnimationId = animation;
  // From version 1100 the layer lists its textures, so the id goes there too, in slot 0.
  if (version >= 1100) f.textures = {{texture, 0, {}}};
  f.tracks = tracks;
  return LayerRecord(version, f);
}

MdxBuilder ModelSpec::Material(const std::vector<MdxBuilder>& layers) const {
  return MaterialRecord(version, 0, 0, layers);
}

Bytes ModelSpec::Build() const {
  MdxBuilder b;
  b.Header(4, version);
  b.Chunk("MODL", ModlBody("Clean", 0, 0, {minimum[0], minimum[1], minimum[2]},
                           {maximum[0], maximum[1], maximum[2]}));
  if (!sequences.empty()) {
    MdxBuilder seqs;
    for (const Seq& s : sequences)
      seqs.Text(s.name, 80)
          .I32s({s.start, s.end, 0, 0, 0, 0})
          .F32(1)
          .F32s({-1, -1, -1})
          .F32s({1, 1, 1});
    b.Chunk("SEQS", seqs);
  }
  // Joins records into one chunk and writes nothing for an empty list, so an unused kind leaves no
  // empty chunk behind.
  auto chunkOf = [&](std::string_view tag, const std::vector<MdxBuilder>& records) {
    if (records.empty()) return;
    MdxBuilder body;
    for (const MdxBuilder& r : records) body.Append(r);
    b.Chunk(tag, body);
  };
  if (!globals.empty()) {
    MdxBuilder glbs;
    for (std::int32_t g : globals) glbs.I32(g);
    b.Chunk("GLBS", glbs);
  }
  // Without materials given, one with a single layer of texture 0 is written, so the file has an
  // MTLS chunk either way.
  chunkOf("MTLS", materials.empty() ? std::vector<MdxBuilder>{Material({Layer(0)})} : materials);
  if (!textures.empty()) {
    MdxBuilder texs;
    for (const Tex& t : textures) texs.I32(t.replaceableId).Text(t.path, 256).I32(0).I32(0);
    b.Chunk("TEXS", texs);
  }
  chunkOf("TXAN", textureAnimations);
  if (!geosets.empty()) {
    MdxBuilder geos;
    for (const GeosetSpec& g : geosets) geos.Sized(GeosetBytes(version, g));
    b.Chunk("GEOS", geos);
  }
  chunkOf("GEOA", geosetAnimations);
  chunkOf("BONE", bones);
  chunkOf("LITE", lights);
  chunkOf("HELP", helpers);
  chunkOf("ATCH", attachments);
  // Each kind listed here starts with a node and needs a pivot. Cameras are not nodes and stay out
  // of the sum.
  const std::size_t nodes = bones.size() + lights.size() + helpers.size() + attachments.size() +
                            emitters.size() + emitters2.size() + ribbons.size() + events.size();
  // Negative pivots mean one per node, at 12 zero bytes each: 3 nodes make 36 bytes. Any other
  // number is taken as given, and 0 drops the chunk.
  const std::size_t points = pivots < 0 ? nodes : static_cast<std::size_t>(pivots);
  if (points > 0) b.Chunk("PIVT", MdxBuilder().Zeros(12 * points));
  chunkOf("PREM", emitters);
  chunkOf("PRE2", emitters2);
  chunkOf("RIBB", ribbons);
  chunkOf("CAMS", cameras);
  chunkOf("EVTS", events);
  return b.Build();
}

}  // namespace quarvel::test
