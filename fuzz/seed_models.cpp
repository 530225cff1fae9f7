#include "seed_models.h"

#include <cstring>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::fuzz {

namespace {

using test::GeosetBody;
using test::MdxBuilder;
using test::ModlBody;
using test::NodeRecord;
using test::TrackRecord;

// An animation track: tag, keyCount, lineType, globalSeqId, then per key its
// time, `components` values and, past linear interpolation, the tangents.
MdxBuilder Track(const char* tag, std::int32_t lineType, int keys, int components) {
  MdxBuilder b;
  b.Tag(tag).I32(keys).I32(lineType).I32(-1);
  const int perKey = lineType > 1 ? 3 * components : components;
  for (int k = 0; k < keys; ++k) {
    b.I32(100 * k);
    for (int c = 0; c < perKey; ++c) b.F32(0.5f * static_cast<float>(k + c));
  }
  return b;
}

MdxBuilder NodeObject(const char* name, std::int32_t objectId, std::int32_t parent,
                      std::int32_t type, const MdxBuilder& tracks = {}) {
  MdxBuilder body;
  body.Text(name, 80).I32(objectId).I32(parent).I32(type).Append(tracks);
  MdxBuilder b;
  b.Sized(body);
  return b;
}

MdxBuilder Sequence(const char* name, std::int32_t start, std::int32_t end) {
  MdxBuilder b;
  b.Text(name, 80).I32s({start, end, 0, 0, 0, 0}).F32(50).F32s({-1, -2, -3}).F32s({1, 2, 3});
  return b;
}

MdxBuilder Texture(const char* path, std::int32_t replaceableId = 0) {
  MdxBuilder b;
  b.I32(replaceableId).Text(path, 256).I32(0).I32(0);
  return b;
}

MdxBuilder Opaque(int n, std::uint8_t first) {
  MdxBuilder b;
  for (int i = 0; i < n; ++i) b.I8(static_cast<std::int8_t>(first + i));
  return b;
}

// One geoset animation: five reals, a geoset id and, when given, a track.
MdxBuilder GeosetAnimation(std::int32_t geosetId, const MdxBuilder& track) {
  MdxBuilder body;
  body.F32s({1, 0, 0, 0, 0}).I32(geosetId).Append(track);
  MdxBuilder b;
  b.Sized(body);
  return b;
}

// A KGAO track: keys of a time and one value, no tangents.
MdxBuilder AlphaTrack(int keys) {
  MdxBuilder b;
  b.Tag("KGAO").I32(keys).I32(1).I32(-1);
  for (int k = 0; k < keys; ++k) b.I32(100 * k).F32(static_cast<float>(k & 1));
  return b;
}

MdxBuilder Bone(const char* name, std::int32_t objectId, const MdxBuilder& tracks = {},
                std::int32_t type = 256) {
  MdxBuilder b;
  b.Append(NodeObject(name, objectId, -1, type, tracks)).I32(0).I32(objectId);
  return b;
}

// A KATV track: keys of a time, a value and, past linear, six tangent words.
MdxBuilder VisibilityTrack(std::int32_t lineType, int keys) {
  MdxBuilder b;
  b.Tag("KATV").I32(keys).I32(lineType).I32(-1);
  for (int k = 0; k < keys; ++k) {
    b.I32(100 * k).F32(1);
    if (lineType > 1) b.F32s({0, 0});  // in- and out-tangent
  }
  return b;
}

MdxBuilder Attachment(const char* name, std::int32_t objectId, const MdxBuilder& visibility = {}) {
  MdxBuilder body;
  body.Append(NodeObject(name, objectId, 0, 2048)).Text("Attachments\\Hand.mdl", 256);
  body.I32(0).I32(1).Append(visibility);
  MdxBuilder b;
  b.Sized(body);
  return b;
}

MdxBuilder Event(const char* name, std::int32_t objectId,
                 std::initializer_list<std::int32_t> times) {
  MdxBuilder b;
  b.Append(NodeObject(name, objectId, 0, 1024));
  b.Tag("KEVT").I32(static_cast<std::int32_t>(times.size())).I32(-1).I32s(times);
  return b;
}

// Two triangles over four vertices.
MdxBuilder Quad(float z) {
  return GeosetBody({0, 0, z, 1, 0, z, 0, 1, z, 1, 1, z}, {0, 1, 2, 2, 1, 3});
}

MdxBuilder Geosets() {
  MdxBuilder b;
  b.Sized(Quad(0)).Sized(GeosetBody({0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2}));
  return b;
}

MdxBuilder Bones() {
  MdxBuilder b;
  b.Append(Bone("Root", 0, MdxBuilder().Append(Track("KGTR", 1, 2, 3))));
  b.Append(Bone("Arm", 1,
                MdxBuilder().Append(Track("KGRT", 2, 2, 4)).Append(Track("KGSC", 3, 1, 3)), 264));
  return b;
}

MdxBuilder Helpers() {
  MdxBuilder b;
  b.Append(NodeObject("Helper01", 2, -1, 0));
  b.Append(NodeObject("Helper02", 3, 2, 0, Track("KGTR", 0, 1, 3)));
  return b;
}

MdxBuilder Attachments() {
  MdxBuilder b;
  b.Append(Attachment("Hand Right Ref", 4, VisibilityTrack(0, 2)));
  b.Append(Attachment("Overhead Ref", 5));
  return b;
}

MdxBuilder Pivots(int n) {
  MdxBuilder b;
  for (int i = 0; i < n; ++i) b.F32s({static_cast<float>(i), 0.5f, -1.25f});
  return b;
}

// Two materials of a version: one plain layer; two layers with tracks (and,
// from 1100, a texture list whose second entry carries a KMTF track).
MdxBuilder Materials(std::int32_t version) {
  test::LayerFields plain;
  test::LayerFields animated;
  animated.filterMode = 3;
  animated.shadingFlags = 17;
  animated.textures = {{0, 0, {}}, {1, 1, TrackRecord("KMTF", 0, 2, 1)}, {2, 2, {}}};
  animated.tracks.Append(TrackRecord("KMTA", 2, 2, 1)).Append(TrackRecord("KMTE", 1, 1, 1));
  if (version >= 1000) animated.tracks.Append(TrackRecord("KFC3", 1, 1, 3));
  MdxBuilder b;
  b.Append(test::MaterialRecord(version, 0, 0, {test::LayerRecord(version, plain)}));
  b.Append(test::MaterialRecord(
      version, 1, 16, {test::LayerRecord(version, animated), test::LayerRecord(version, plain)}));
  return b;
}

MdxBuilder Lights(std::int32_t version, std::int32_t firstId) {
  MdxBuilder b;
  b.Append(test::LightRecord(version, NodeRecord("Omni01", firstId, -1, 0x200), {}));
  b.Append(test::LightRecord(
      version, NodeRecord("Sun", firstId + 1, -1, 0x200, TrackRecord("KGTR", 1, 2, 3)),
      {.lightType = 1},
      MdxBuilder().Append(TrackRecord("KLAV", 0, 2, 1)).Append(TrackRecord("KLAC", 1, 1, 3))));
  return b;
}

MdxBuilder Cameras() {
  MdxBuilder b;
  b.Append(test::CameraRecord("Portrait_Camera"));
  b.Append(test::CameraRecord("Moving", MdxBuilder()
                                            .Append(TrackRecord("KCTR", 1, 2, 3))
                                            .Append(TrackRecord("KTTR", 2, 1, 3))
                                            .Append(TrackRecord("KCRL", 0, 1, 1))));
  return b;
}

MdxBuilder Shapes(std::int32_t firstId) {
  MdxBuilder b;
  b.Append(test::ShapeRecord(NodeRecord("Box", firstId, -1, 0x2000), 0, {-1, -1, 0, 1, 1, 2}));
  b.Append(test::ShapeRecord(NodeRecord("Plane", firstId + 1, -1, 0x2000), 1, {0, 0, 0, 4, 4, 0}));
  b.Append(test::ShapeRecord(NodeRecord("Sphere", firstId + 2, 0, 0x2000), 2, {0, 0, 50, 30}));
  b.Append(test::ShapeRecord(NodeRecord("Cylinder", firstId + 3, -1, 0x2000), 3,
                             {0, 0, 0, 0, 0, 90, 12}));
  return b;
}

MdxBuilder Pre2Emitters(std::int32_t firstId) {
  MdxBuilder b;
  b.Append(
      test::Pre2Record(NodeRecord("Sparks", firstId, -1, 0x1000 | 0x8000), test::Pre2Fields()));
  b.Append(
      test::Pre2Record(NodeRecord("Smoke", firstId + 1, -1, 0x1000, TrackRecord("KGRT", 0, 1, 4)),
                       test::Pre2Fields(),
                       MdxBuilder()
                           .Append(TrackRecord("KP2V", 0, 2, 1))
                           .Append(TrackRecord("KP2E", 1, 2, 1))
                           .Append(TrackRecord("KP2W", 2, 1, 1))));
  return b;
}

MdxBuilder TextureAnimations() {
  MdxBuilder b;
  b.Append(test::Inclusive(TrackRecord("KTAT", 1, 2, 3)));
  b.Append(test::Inclusive(
      MdxBuilder().Append(TrackRecord("KTAR", 0, 1, 4)).Append(TrackRecord("KTAS", 0, 1, 3))));
  return b;
}

// Every recognised chunk in the order a save writes them, with one
// unrecognised chunk between TEXS and GEOS.
MdxBuilder EveryChunk(std::int32_t modelSize) {
  MdxBuilder b;
  b.Header(modelSize);
  b.Chunk("MODL", ModlBody("Seed", 0, 0, {-1, -1, -1}, {1, 1, 1}));
  b.Chunk("SEQS",
          MdxBuilder().Append(Sequence("Stand", 0, 1000)).Append(Sequence("Walk", 1000, 2000)));
  b.Chunk("GLBS", MdxBuilder().I32s({100, 2000}));
  b.Chunk("MTLS", Materials(800));
  b.Chunk("TEXS", MdxBuilder().Append(Texture("Textures\\Seed.blp")).Append(Texture("", 1)));
  b.Chunk("TXAN", TextureAnimations());
  b.Chunk("GEOS", Geosets());
  b.Chunk("GEOA", MdxBuilder().Append(GeosetAnimation(0, AlphaTrack(2))));
  b.Chunk("BONE", Bones());
  b.Chunk("LITE", Lights(800, 8));
  b.Chunk("HELP", Helpers());
  b.Chunk("ATCH", Attachments());
  b.Chunk("PIVT", Pivots(6));
  b.Chunk("PRE2", Pre2Emitters(10));
  b.Chunk("CAMS", Cameras());
  b.Chunk("EVTS",
          MdxBuilder().Append(Event("SNDxSeed", 6, {10, 20})).Append(Event("FTPxSeed", 7, {})));
  b.Chunk("CLID", Shapes(12));
  return b;
}

std::vector<std::uint8_t> WithModelSize(std::vector<std::uint8_t> bytes, std::int32_t modelSize) {
  std::memcpy(bytes.data() + 8, &modelSize, 4);
  return bytes;
}

}  // namespace

std::vector<SeedModel> SeedModels() {
  std::vector<SeedModel> seeds;
  auto add = [&](const char* name, const std::vector<std::uint8_t>& bytes, bool damaged = false) {
    seeds.push_back({name, bytes, damaged});
  };

  add("header_only", MdxBuilder().Header(4));

  const std::vector<std::uint8_t> every = EveryChunk(4);
  add("every_chunk", every);
  // As saved after an update: the header holds the model's length.
  add("every_chunk_updated", WithModelSize(every, static_cast<std::int32_t>(every.size())));

  // The order of a file is not the order of a save.
  add("chunks_out_of_order", MdxBuilder()
                                 .Header(4)
                                 .Chunk("PIVT", Pivots(2))
                                 .Chunk("GEOS", Geosets())
                                 .Chunk("SEQS", Sequence("Stand", 0, 500))
                                 .Chunk("MODL", ModlBody("Backwards"))
                                 .Chunk("BONE", Bones()));

  // Geoset animations without a track, with a colour track with tangents in
  // place of the alpha one, and with an alpha track of three keys.
  add("geoset_animations",
      MdxBuilder().Header(4).Chunk("GEOA", MdxBuilder()
                                               .Append(GeosetAnimation(0, {}))
                                               .Append(GeosetAnimation(1, Track("KGAC", 2, 1, 3)))
                                               .Append(GeosetAnimation(2, AlphaTrack(3)))));

  // Records that do not fill their chunks: a partial sequence, half a
  // global, a partial texture and a partial pivot point.
  add("partial_records", MdxBuilder()
                             .Header(4)
                             .Chunk("SEQS", MdxBuilder().Append(Sequence("Stand", 0, 10)).Zeros(8))
                             .Chunk("GLBS", MdxBuilder().I32(33).I16(7))
                             .Chunk("TEXS", MdxBuilder().Append(Texture("a.blp")).Zeros(32))
                             .Chunk("PIVT", MdxBuilder().Append(Pivots(1)).F32(9).F32(8)));

  // A MODL chunk too short for its fields (kept as bytes) and one longer
  // than them (the rest kept after them).
  add("short_modl",
      MdxBuilder()
          .Header(4)
          .Tag("MODL")
          .I32(100)
          .Text("Short", 100)
          .Chunk("SEQS", MdxBuilder().Append(Sequence("A", 0, 10)).Append(Sequence("B", 10, 20)))
          .Chunk("PIVT", Pivots(2)),
      true);
  add("long_modl", MdxBuilder()
                       .Header(4)
                       .Chunk("MODL", MdxBuilder().Append(ModlBody("Long")).Append(Opaque(28, 40)))
                       .Chunk("PIVT", Pivots(1)));

  // A geoset with one and a third triangles, an index past its vertices,
  // fewer normals than vertices, an extent and a second UVBS block.
  {
    MdxBuilder g;
    g.Tag("VRTX").I32(3).F32s({0, 0, 0, 1, 0, 0, 0, 1, 0});
    g.Tag("NRMS").I32(2).F32s({0, 0, 1, 0, 0, 1});
    g.Tag("PTYP").I32(1).I32(4);
    g.Tag("PCNT").I32(1).I32(7);
    g.Tag("PVTX").I32(7).U16(0).U16(1).U16(2).U16(2).U16(1).U16(9).U16(0);
    g.Tag("GNDX").I32(3).I8(0).I8(0).I8(-56);
    g.Tag("MTGC").I32(1).I32(3);
    g.Tag("MATS").I32(2).I32s({5, 9}).I32s({0, 0, 0});
    g.F32(1.5f).F32s({-1, -1, -1}).F32s({1, 1, 1});
    g.I32(1).F32(2).F32s({-2, -2, -2}).F32s({2, 2, 2});
    g.Tag("UVAS").I32(2);
    g.Tag("UVBS").I32(3).F32s({0, 0, 1, 0, 0, 1});
    g.Tag("UVBS").I32(3).F32s({0, 0, 0.5f, 0, 0, 0.5f});
    add("odd_geoset", MdxBuilder().Header(4).Chunk("GEOS", MdxBuilder().Sized(g)));
  }

  // The scan limit of 100 steps ends inside the unrecognised bytes, before
  // the pivots.
  add("scan_limit",
      MdxBuilder()
          .Header(1)
          .Chunk("MODL", ModlBody("Limit"))
          .Zeros(99 * 4)
          .Chunk("PIVT", Pivots(1)),
      true);

  // Chunks this program does not read, lowercase bytes that are no chunk,
  // and a tail of three stray bytes.
  add("unrecognised_chunks", MdxBuilder()
                                 .Header(4)
                                 .Chunk("TXAN", TextureAnimations())
                                 .Chunk("MODL", ModlBody("Foreign"))
                                 .Chunk("PREM", {})
                                 .Chunk("MDVI", Opaque(4, 2))
                                 .Tag("ribb")
                                 .I32(4)
                                 .Chunk("CORN", {})
                                 .Chunk("GLBS", MdxBuilder().I32(5))
                                 .Raw("\x01\x02\x03", 3));

  // A bone whose node object is no bone, then one whose objectId 256 stands
  // where the look-ahead past the first bone reads a type: the ids there
  // make no node object of the length they would give, so both bones are
  // read as they are.
  add("odd_bones",
      MdxBuilder()
          .Header(4)
          .Chunk("BONE", MdxBuilder().Append(Bone("Helper", 0, {}, 0)).Append(Bone("Last", 256)))
          .Chunk("PIVT", Pivots(2)));

  // Helper counts end at an ATCH, PIVT or EVTS tag; an empty HELP chunk.
  add("helpers_then_events", MdxBuilder()
                                 .Header(4)
                                 .Chunk("LITE", Lights(800, 2))
                                 .Chunk("HELP", Helpers())
                                 .Chunk("EVTS", Event("SNDxA", 1, {5}))
                                 .Chunk("HELP", {})
                                 .Chunk("PIVT", Pivots(1)));

  // Attachments with a tangent visibility track and one without any.
  add("attachments", MdxBuilder()
                         .Header(4)
                         .Chunk("ATCH", MdxBuilder()
                                            .Append(Attachment("A", 0, VisibilityTrack(2, 1)))
                                            .Append(Attachment("B", 1)))
                         .Chunk("PIVT", Pivots(2)));

  // Materials in the layout of each version, and the records of the later
  // versions: lights, popcorn emitters.
  for (std::int32_t version : {800, 900, 1000, 1100, 1200}) {
    MdxBuilder b;
    b.Header(4, version).Chunk("MODL", ModlBody("Versions")).Chunk("MTLS", Materials(version));
    b.Chunk("LITE", Lights(version, 0));
    if (version > 800)
      b.Chunk("CORN", test::CornRecord(NodeRecord("Candle", 2, -1, 0x1000),
                                       MdxBuilder().Append(TrackRecord("KPPE", 0, 2, 1))));
    seeds.push_back({"records_of_version_" + std::to_string(version), b.Build(), false});
  }

  // Emitters of every kind with tracks, and a collision shape of each type.
  add("emitters_and_shapes",
      MdxBuilder()
          .Header(4)
          .Chunk("PREM", test::PremRecord(NodeRecord("Fire", 0, -1, 0x1000 | 0x8000),
                                          MdxBuilder()
                                              .Append(TrackRecord("KPEV", 0, 1, 1))
                                              .Append(TrackRecord("KPEE", 1, 2, 1))))
          .Chunk("PRE2", Pre2Emitters(1))
          .Chunk("RIBB", test::RibbRecord(NodeRecord("Trail", 3, -1, 0x4000),
                                          MdxBuilder()
                                              .Append(TrackRecord("KRVS", 0, 2, 1))
                                              .Append(TrackRecord("KRCO", 1, 1, 3))
                                              .Append(TrackRecord("KRTX", 0, 1, 1))))
          .Chunk("CAMS", Cameras())
          .Chunk("CLID", Shapes(4)));

  // The same chunk twice: the second replaces the first.
  add("chunk_twice", MdxBuilder()
                         .Header(4)
                         .Chunk("MODL", ModlBody("First"))
                         .Chunk("GEOS", Geosets())
                         .Chunk("MODL", ModlBody("Second")));
  return seeds;
}

std::vector<SeedModel> FoundFaults() {
  std::vector<SeedModel> faults;
  auto add = [&](const char* name, const MdxBuilder& b, bool damaged = false) {
    faults.push_back({name, b.Build(), damaged});
  };
  auto base = [] {
    MdxBuilder b;
    b.Header(4).Chunk("MODL", ModlBody("Base"));
    return b;
  };
  const MdxBuilder globals = MdxBuilder().I32s({100, 200});

  // Bytes the scan stepped over were not written back.
  add("padding_after_the_last_chunk", base().Chunk("GLBS", globals).Zeros(4));
  add("three_bytes_after_the_last_chunk", base().Chunk("GLBS", globals).Raw("\x01\x02\x03", 3));
  add("no_tag_between_two_chunks", base().I32(-7).Chunk("GLBS", globals));
  // The earlier of two chunks of one kind was lost.
  add("texs_twice", base()
                        .Chunk("TEXS", Texture("Textures\\Knight.blp"))
                        .Chunk("TEXS", Texture("Textures\\Knight.blp")));
  // Chunks of two kinds met again in turn: saved in member order, an
  // earlier copy came after its record, and the next load read another.
  add("two_kinds_met_again_in_turn", MdxBuilder()
                                         .Header(4)
                                         .Chunk("MODL", ModlBody("First"))
                                         .Chunk("GEOS", Geosets())
                                         .Chunk("MODL", ModlBody("Second"))
                                         .Chunk("GEOS", MdxBuilder().Sized(Quad(1)))
                                         .Chunk("MODL", ModlBody("Third")));
  // One chunk kind met thousands of times: each earlier copy once took a
  // walk over every stray kept so far, so the load grew with the square of
  // the count (18 s for 200,000 copies of an 8-byte chunk).
  {
    MdxBuilder many;
    many.Header(2147483647);
    for (int i = 0; i < 5000; ++i) many.Chunk("GLBS", MdxBuilder().I32(i));
    add("one_chunk_met_again_5000_times", many);
  }
  // A tail of three bytes after a chunk that is saved before others.
  add("tail_after_an_early_chunk",
      MdxBuilder().Header(4).Chunk("GLBS", globals).Chunk("MODL", ModlBody("m")).Raw("xyz", 3));
  // A MODL chunk too small for its fields took the next chunk's bytes.
  add("modl_of_size_100",
      MdxBuilder().Header(4).Tag("MODL").I32(100).Text("Short", 100).Chunk("GLBS", globals), true);
  // The look-ahead past a bone read the next bone's objectId 256 or 264 as
  // a bone type and took the ids and the next bone for one more node.
  for (std::int32_t id : {256, 264})
    add(id == 256 ? "second_bone_with_id_256" : "second_bone_with_id_264",
        MdxBuilder()
            .Header(4)
            .Chunk("BONE", MdxBuilder().Append(Bone("First", 0)).Append(Bone("Second", id)))
            .Chunk("PIVT", Pivots(2)));
  // An attachment longer than its fields put every later one out of step.
  {
    MdxBuilder body;
    body.Append(NodeObject("Long", 0, -1, 2048)).Text("", 256).I32(0).I32(1);
    body.Append(VisibilityTrack(0, 1)).I32s({7, 7, 7});
    MdxBuilder chunk;
    chunk.Sized(body).Append(Attachment("After", 1));
    add("long_attachment", MdxBuilder().Header(4).Chunk("ATCH", chunk).Chunk("PIVT", Pivots(2)));
  }
  // A node object holding a track twice lost the first one.
  add("node_with_a_track_twice",
      MdxBuilder()
          .Header(4)
          .Chunk("BONE",
                 Bone("Twice", 0,
                      MdxBuilder().Append(Track("KGTR", 0, 1, 3)).Append(Track("KGTR", 0, 2, 3))))
          .Chunk("PIVT", Pivots(1)));
  // Two BPOS chunks, which the model keeps among its strays: the text held
  // a BindPose block for each, and a text reader takes one.
  add("two_bind_poses", base()
                            .Chunk("BPOS", MdxBuilder().I32(1).F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}))
                            .Chunk("BPOS", MdxBuilder().I32(0)));
  return faults;
}

}  // namespace quarvel::fuzz
