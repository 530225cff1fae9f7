// The records of lights, emitters, cameras, collision shapes and geoset
// animations' tracks, read from their chunks' bytes: every field where it
// stands, the node objects they carry, their tracks by tag, and what stays
// as it was (the tree, the save).
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

// The tests build chunks with the record builders, load them into a Model, compare the typed
// records with the numbers that went in, and expect a save to give the file's own bytes back.
// Offsets of findings count from the start of the file: 16 bytes come before the first chunk and
// its tag and size take 8, so its records begin at 24. Put writes a value at a byte offset and
// grows the buffer with zeros when it is too short; copying with memcpy lets that offset be
// unaligned.
template <typename T>
void Put(Bytes& b, std::size_t at, T v) {
  if (b.size() < at + sizeof v) b.resize(at + sizeof v);
  std::memcpy(b.data() + at, &v, sizeof v);
}

// The name fills a fixed field of 80 bytes, so it goes through FixedText to compare the text
// without the rest of the field.
std::string Name(const NodeObject& node) { return std::string(FixedText(node.name.data(), 80)); }

// ---- LITE -----------------------------------------------------------------

TEST(Lights, FieldsNodeAndTracksOfEachVersion) {
  struct Case {
    std::int32_t version;
    // Bytes of fixed fields between the node and the tracks. Type, two attenuations, colour,
    // intensity, ambient colour and ambient intensity make 4 + 8 + 12 + 4 + 12 + 4 = 44; from 1200
    // the shadow intensity adds 4. The 1100 case holds the boundary from below.
    std::size_t fields;
  } cases[] = {{800, 44}, {1000, 44}, {1100, 44}, {1200, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // TrackRecord takes the tag, the interpolation, the number of keys, the floats per value and a
    // start number. Key k has the time 100 * k, and its floats run from start + k in steps of
    // 0.125, with the tangents after the value for interpolations 2 and 3. Here key 1 starts at 10
    // + 1, hence the 11, 11.125, 11.25 expected below.
    const MdxBuilder node =
        NodeRecord("Light_Torch", 5, 2, 0x200, TrackRecord("KGTR", 1, 2, 3, 10));
    // Every light track, in another order than the list of tags.
    const MdxBuilder tracks = MdxBuilder()
                                  .Append(TrackRecord("KLAV", 0, 2, 1, 0))
                                  .Append(TrackRecord("KLBC", 1, 1, 3, 0.5f))
                                  .Append(TrackRecord("KLAS", 0, 1, 1, 50))
                                  .Append(TrackRecord("KLAC", 2, 1, 3, 0.25f))
                                  .Append(TrackRecord("KLAE", 1, 1, 1, 300))
                                  .Append(TrackRecord("KLBI", 0, 3, 1, 2))
                                  .Append(TrackRecord("KLAI", 3, 1, 1, 4));
    LightFields f;
    f.lightType = 512;  // no named type: loads as stored
    const MdxBuilder light = LightRecord(c.version, node, f, tracks);
    // Checks the builder before the reader: a light is its own size word, the node, the fields and
    // the tracks. With a record of the wrong size, later mismatches would say nothing about
    // loading.
    ASSERT_EQ(light.Size(), 4 + node.Size() + c.fields + tracks.Size());
    // The second light has no tracks. Reading it right depends on stepping over the first one
    // exactly, and it shows that no track flag carries over from one record to the next.
    const MdxBuilder body = MdxBuilder().Append(light).Append(LightRecord(
        c.version, NodeRecord("Sun", 6, -1, 0x200), {.lightType = Light::kDirectional}));
    const Bytes file = MdxBuilder().Header(4, c.version).Chunk("LITE", body).Build();

    Model model;
    // The tree has only the chunk's heading, so reading the lights into records must not add lines
    // to it.
    EXPECT_EQ(LoadAndPrint(model, file), "MDX Model - 4\n  Version Number:  " +
                                             std::to_string(c.version) + "\n  LITE - Light List\n");
    EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);
    ASSERT_EQ(model.lite.lights.size(), 2u);
    const Light& l = model.lite.lights[0];
    EXPECT_EQ(l.inclusiveSize, static_cast<std::int32_t>(light.Size()));
    EXPECT_EQ(Name(l.node), "Light_Torch");
    EXPECT_EQ(l.node.objectId, 5);
    EXPECT_EQ(l.node.parent, 2);
    EXPECT_EQ(l.node.type, 0x200);
    ASSERT_TRUE(l.node.hasTranslation);
    EXPECT_EQ(l.node.translation.keys[1].value, Float3({11, 11.125f, 11.25f}));
    EXPECT_EQ(l.lightType, 512u);
    EXPECT_EQ(l.attenuationStart, 80);
    EXPECT_EQ(l.attenuationEnd, 200);
    EXPECT_EQ(l.colour, Float3({1, 0.5f, 0.25f}));
    EXPECT_EQ(l.intensity, 2);
    EXPECT_EQ(l.ambientColour, Float3({0.125f, 0.25f, 0.375f}));
    EXPECT_EQ(l.ambientIntensity, 0.75f);
    // Only the 1200 record stores this field. Below that the member must stay zero and not take
    // the next four bytes, which are the first track's tag.
    EXPECT_EQ(l.shadowIntensity, c.version >= 1200 ? 0.5f : 0.0f);
    // ASSERT ends the test when a flag is missing, because the lines below index into the keys and
    // an absent track has none to index.
    ASSERT_TRUE(l.hasVisibilityTrack && l.hasAmbientColourTrack && l.hasAttenuationStartTrack &&
                l.hasColourTrack && l.hasAttenuationEndTrack && l.hasAmbientIntensityTrack &&
                l.hasIntensityTrack);
    EXPECT_EQ(l.visibilityTrack.keys[1].value[0], 1.0f);
    EXPECT_EQ(l.ambientColourTrack.keys[0].value, Float3({0.5f, 0.625f, 0.75f}));
    EXPECT_EQ(l.attenuationStartTrack.keys[0].value[0], 50);
    // KLAC has three floats per value and starts at 0.25, so its one key holds nine floats in a
    // row: the value from 0.25 to 0.5, the in tangent from 0.625 to 0.875, the out tangent from 1
    // to 1.25.
    EXPECT_EQ(l.colourTrack.keys[0].outTan, Float3({1, 1.125f, 1.25f}));
    EXPECT_EQ(l.attenuationEndTrack.keys[0].value[0], 300);
    EXPECT_EQ(l.ambientIntensityTrack.keys.size(), 3u);
    EXPECT_EQ(l.intensityTrack.keys[0].inTan[0], 4.125f);
    const Light& sun = model.lite.lights[1];
    EXPECT_EQ(sun.lightType, Light::kDirectional);
    EXPECT_EQ(sun.node.objectId, 6);
    EXPECT_FALSE(sun.hasVisibilityTrack || sun.hasColourTrack || sun.node.hasTranslation);
  }
}

// Later versions change lights and cameras in ways not known here: the
// bytes stay and the user is told, without damage.
TEST(Lights, LaterVersionsOfLightsAndCamerasStayBytes) {
  // Built in the 1200 layout, shadow intensity included, because the same bytes are read again as
  // version 1200 further down.
  const MdxBuilder lights = LightRecord(1200, NodeRecord("Omni", 0, -1, 0x200), {});
  const MdxBuilder cameras = CameraRecord("Camera");
  const Bytes file =
      MdxBuilder().Header(4, 1300).Chunk("LITE", lights).Chunk("CAMS", cameras).Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_TRUE(model.lite.lights.empty());
  EXPECT_TRUE(model.cams.cameras.empty());
  EXPECT_FALSE(model.LoadDamage().found);
  // The version is named once, then each chunk kept as bytes.
  ASSERT_EQ(model.LoadFindings().size(), 3u) << DescribeFindings(model);
  EXPECT_NE(model.LoadFindings()[0].what.find("1300"), std::string::npos);
  EXPECT_EQ(std::string(model.LoadFindings()[1].tag), "LITE");
  EXPECT_EQ(std::string(model.LoadFindings()[2].tag), "CAMS");
  EXPECT_EQ(model.SaveBytes(), file);
  // At 1200 both are read.
  Bytes known = file;
  const std::int32_t version = 1200;
  // The version number stands at byte 12 of the file. Nothing but these four bytes changes, so any
  // difference in what is read comes from the version alone.
  std::memcpy(known.data() + 12, &version, 4);
  Model read;
  LoadAndPrint(read, known);
  EXPECT_TRUE(read.LoadFindings().empty()) << DescribeFindings(read);
  EXPECT_EQ(read.lite.lights.size(), 1u);
  EXPECT_EQ(read.cams.cameras.size(), 1u);
}

// A record's node object is read inside its own size, which says where the
// record's fields begin, whatever the node's bytes hold.
TEST(Lights, TheNodeObjectIsReadInsideItsOwnSize) {
  std::int32_t kgtr;
  // Copies the four letters without the closing zero, which gives the same number as four stored
  // bytes taken as an integer.
  std::memcpy(&kgtr, "KGTR", 4);
  // What follows a node's size word: 80 bytes of name and three integers are 92, so together with
  // the size word the smallest node is 96 bytes.
  const MdxBuilder header = MdxBuilder().Text("Node", 80).I32s({0, -1, 0x200});
  struct Case {
    const char* what;
    MdxBuilder node;
    // The node starts at 4, after the light's own size word. A damage of 4 is therefore the node's
    // size word, and 100 = 4 + 96 is the first byte after the node's header.
    std::size_t damage;  // from the light's start; 0 for none
    bool read;
    std::uint32_t lightType;
  } cases[] = {
      // Four bytes inside the node's size that are no track.
      {"bytes after the header", MdxBuilder().I32(100).Append(header).I32(7), 100, true, 0},
      // A track after a node whose size ends before it: the track's bytes
      // are the light's fields.
      {"a track past the node's size",
       MdxBuilder().I32(96).Append(header).Append(TrackRecord("KGTR", 0, 1, 3)), 0, true,
       static_cast<std::uint32_t>(kgtr)},
      {"a size past the light", MdxBuilder().I32(4000).Append(header), 4, false, 0},
      {"a size smaller than a node's header", MdxBuilder().I32(40).Append(header), 4, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the second case the fields are looked for at 4 + 96 = 100, where the track begins, so the
    // track's tag becomes the light type. The builder still appends its own 44 bytes of fields
    // after the 32 of the track.
    const MdxBuilder light = LightRecord(800, c.node, {});
    const Bytes file = MdxBuilder().Header(4).Chunk("LITE", light).Build();
    Model model;
    LoadAndPrint(model, file);
    EXPECT_EQ(model.SaveBytes(), file);
    if (c.damage) {
      EXPECT_TRUE(DamageAt(model, "LITE", 16, 24 + c.damage)) << DescribeFindings(model);
    }
    // A node size that cannot be right leaves no way to find the fields, so there is no light.
    // Stray bytes inside a good size leave the fields where they were, so that light is kept.
    ASSERT_EQ(model.lite.lights.size(), c.read ? 1u : 0u);
    if (!c.read) continue;
    EXPECT_FALSE(model.lite.lights[0].node.hasTranslation);
    EXPECT_EQ(model.lite.lights[0].lightType, c.lightType);
  }
}

// A track met twice in one record: the later one is used, and the user is
// told without damage.
TEST(Lights, ATrackMetTwiceIsTheLaterOne) {
  // The two KLAV tracks have one key and three keys, so the count tells which of them was kept.
  // The KLAI track between them shows that the repeat does not disturb its neighbour.
  const MdxBuilder light = LightRecord(800, NodeRecord("Omni", 0, -1, 0x200), {},
                                       MdxBuilder()
                                           .Append(TrackRecord("KLAV", 0, 1, 1, 0))
                                           .Append(TrackRecord("KLAI", 0, 1, 1, 3))
                                           .Append(TrackRecord("KLAV", 0, 3, 1, 0)));
  const Bytes file = MdxBuilder().Header(4).Chunk("LITE", light).Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found) << DescribeFindings(model);
  ASSERT_EQ(model.LoadFindings().size(), 1u);
  // This is the start of the second KLAV: 24 to the first record, 4 for the size word, 96 for the
  // node and 44 for the fields, then KLAV and KLAI with 16 + 4 + 4 = 24 bytes each, which makes
  // 216.
  EXPECT_EQ(model.LoadFindings()[0].offset, 24 + 4 + 96 + 44 + 24 + 24u);
  ASSERT_EQ(model.lite.lights.size(), 1u);
  EXPECT_EQ(model.lite.lights[0].visibilityTrack.keys.size(), 3u);
  EXPECT_TRUE(model.lite.lights[0].hasIntensityTrack);
  EXPECT_EQ(model.SaveBytes(), file);
}

// ---- PRE2 -----------------------------------------------------------------

// The 171 fixed bytes laid out by their offsets; from +95 every field sits
// at an odd offset.
Bytes Pre2ByOffsets() {
  Bytes b;
  // The numbers all differ and are exact in binary, so a swapped or shifted field fails an exact
  // compare.
  const float floats[] = {10, 0.25f, 45, 9.5f, 1.5f, 30, 12, 24};
  for (int i = 0; i < 8; ++i) Put(b, 4 * i, floats[i]);
  Put<std::uint32_t>(b, 32, 1);  // filterMode
  Put<std::uint32_t>(b, 36, 4);  // rows
  Put<std::uint32_t>(b, 40, 8);  // columns
  Put<std::uint32_t>(b, 44, 2);  // headOrTail
  Put(b, 48, 0.75f);             // tailLength
  Put(b, 52, 0.5f);              // middleTime
  // Three colours of three floats fill the 36 bytes from 56 to 91. Steps of 0.125 are exact as
  // well; index 5 gives 0.625, the last float of the second colour.
  for (int i = 0; i < 9; ++i) Put(b, 56 + 4 * i, 0.125f * static_cast<float>(i));
  // These three single bytes break the four byte alignment, since 92 + 3 = 95. An ordinary struct
  // would get a padding byte after them and push the later fields to the wrong place.
  Put<std::uint8_t>(b, 92, 255);
  Put<std::uint8_t>(b, 93, 127);
  Put<std::uint8_t>(b, 94, 9);
  Put(b, 95, 1.0f);
  Put(b, 99, 2.0f);
  Put(b, 103, 3.0f);
  // Four intervals of three numbers fill the 48 bytes from 107 to 154. They count from 100 to 111,
  // so each number tells its own position.
  for (int i = 0; i < 12; ++i)
    Put<std::uint32_t>(b, 107 + 4 * i, static_cast<std::uint32_t>(100 + i));
  Put<std::int32_t>(b, 155, 3);   // textureId
  Put<std::uint32_t>(b, 159, 1);  // squirt
  Put<std::int32_t>(b, 163, -2);  // priorityPlane
  Put<std::uint32_t>(b, 167, 7);  // replaceableId
  return b;
}

TEST(ParticleEmitters2, EveryFieldFromItsOffset) {
  const Bytes fixed = Pre2ByOffsets();
  // The last field ends at 167 + 4 = 171. Comparing that with kFieldsSize ties the offsets written
  // by hand to the size the record type declares, before anything is loaded.
  ASSERT_EQ(fixed.size(), ParticleEmitter2::kFieldsSize);
  // Each track has its own start number, so one stored in the wrong member shows by its first
  // value. KP2N belongs to the length and KP2L to the latitude, a pair that is easy to mix up.
  const MdxBuilder tracks = MdxBuilder()
                                .Append(TrackRecord("KP2V", 0, 2, 1, 0))
                                .Append(TrackRecord("KP2N", 1, 1, 1, 5))
                                .Append(TrackRecord("KP2E", 2, 2, 1, 20))
                                .Append(TrackRecord("KP2W", 3, 1, 1, 6))
                                .Append(TrackRecord("KP2R", 0, 1, 1, 0.5f))
                                .Append(TrackRecord("KP2G", 0, 1, 1, 9))
                                .Append(TrackRecord("KP2L", 1, 1, 1, 30))
                                .Append(TrackRecord("KP2S", 0, 1, 1, 200));
  const MdxBuilder node = NodeRecord("Particle Emitter Fire", 11, 3, 0x1000 | 0x8000 | 0x80000);
  const MdxBuilder emitter = Pre2Record(node, MdxBuilder().Append(fixed), tracks);
  const MdxBuilder body = MdxBuilder().Append(emitter).Append(
      Pre2Record(NodeRecord("Plain", 12, -1, 0x1000), Pre2Fields()));
  const Bytes file = MdxBuilder().Header(4).Chunk("PRE2", body).Build();

  Model model;
  EXPECT_EQ(LoadAndPrint(model, file), "MDX Model - 4\n  Version Number:  800\n  PRE2\n");
  EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
  EXPECT_EQ(model.SaveBytes(), file);
  ASSERT_EQ(model.pre2.emitters.size(), 2u);
  const ParticleEmitter2& e = model.pre2.emitters[0];
  EXPECT_EQ(e.inclusiveSize, static_cast<std::int32_t>(emitter.Size()));
  EXPECT_EQ(Name(e.node), "Particle Emitter Fire");
  EXPECT_EQ(e.node.objectId, 11);
  EXPECT_EQ(e.node.parent, 3);
  EXPECT_EQ(e.node.type, 0x1000 | 0x8000 | 0x80000);
  EXPECT_EQ(e.speed, 10);
  EXPECT_EQ(e.variation, 0.25f);
  EXPECT_EQ(e.latitude, 45);
  EXPECT_EQ(e.gravity, 9.5f);
  EXPECT_EQ(e.lifeSpan, 1.5f);
  EXPECT_EQ(e.emissionRate, 30);
  EXPECT_EQ(e.width, 12);
  EXPECT_EQ(e.length, 24);
  EXPECT_EQ(e.filterMode, ParticleEmitter2::kAdditive);
  EXPECT_EQ(e.rows, 4u);
  EXPECT_EQ(e.columns, 8u);
  EXPECT_EQ(e.headOrTail, ParticleEmitter2::kBoth);
  EXPECT_EQ(e.tailLength, 0.75f);
  EXPECT_EQ(e.middleTime, 0.5f);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(e.segmentColour[i / 3][i % 3], 0.125f * static_cast<float>(i)) << i;
  EXPECT_EQ(e.segmentAlpha, (std::array<std::uint8_t, 3>{255, 127, 9}));
  EXPECT_EQ(e.segmentScaling, Float3({1, 2, 3}));
  // Listed in file order: the intervals start at bytes 107, 119, 131 and 143. For i = 7 the loop
  // looks at entry 1 of the tail interval and expects 107.
  const ParticleEmitter2::Interval* intervals[] = {&e.headInterval, &e.headDecayInterval,
                                                   &e.tailInterval, &e.tailDecayInterval};
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ((*intervals[i / 3])[i % 3], static_cast<std::uint32_t>(100 + i)) << i;
  EXPECT_EQ(e.textureId, 3);
  EXPECT_EQ(e.squirt, 1u);
  EXPECT_EQ(e.priorityPlane, -2);
  EXPECT_EQ(e.replaceableId, 7u);
  ASSERT_TRUE(e.hasVisibilityTrack && e.hasLengthTrack && e.hasEmissionRateTrack &&
              e.hasWidthTrack && e.hasVariationTrack && e.hasGravityTrack && e.hasLatitudeTrack &&
              e.hasSpeedTrack);
  EXPECT_EQ(e.visibilityTrack.keys.size(), 2u);
  EXPECT_EQ(e.lengthTrack.keys[0].value[0], 5);
  // Key 1 of a track that starts at 20 with one float per value: the value is 21, the in tangent
  // 21.125 and the out tangent 21.25.
  EXPECT_EQ(e.emissionRateTrack.keys[1].outTan[0], 21.25f);
  EXPECT_EQ(e.widthTrack.keys[0].value[0], 6);
  EXPECT_EQ(e.variationTrack.keys[0].value[0], 0.5f);
  EXPECT_EQ(e.gravityTrack.keys[0].value[0], 9);
  EXPECT_EQ(e.latitudeTrack.keys[0].value[0], 30);
  EXPECT_EQ(e.speedTrack.keys[0].value[0], 200);
  // The fixture builder writes the same fields as the offsets above, but
  // the intervals and colours, which differ.
  const ParticleEmitter2& plain = model.pre2.emitters[1];
  EXPECT_EQ(plain.node.objectId, 12);
  EXPECT_EQ(plain.width, 12);
  EXPECT_EQ(plain.segmentAlpha, (std::array<std::uint8_t, 3>{255, 127, 0}));
  EXPECT_EQ(plain.tailDecayInterval, (ParticleEmitter2::Interval{48, 63, 4}));
  EXPECT_EQ(plain.replaceableId, 0u);
  EXPECT_FALSE(plain.hasVisibilityTrack);
}

// ---- CAMS -----------------------------------------------------------------

TEST(Cameras, FieldsAndTracks) {
  const MdxBuilder tracks = MdxBuilder()
                                .Append(TrackRecord("KTTR", 2, 2, 3, 1))
                                .Append(TrackRecord("KCRL", 1, 1, 1, 0.5f))
                                .Append(TrackRecord("KCTR", 0, 3, 3, -5));
  const MdxBuilder camera = CameraRecord("Portrait_Camera", tracks);
  // A camera carries no node object. Its size word is 4 bytes, the name 80, the position 12, the
  // field of view 4, the two clip distances 8 and the target position 12, together 120.
  ASSERT_EQ(camera.Size(), 120 + tracks.Size());
  const MdxBuilder body = MdxBuilder().Append(camera).Append(CameraRecord("Still"));
  const Bytes file = MdxBuilder().Header(4, 1100).Chunk("CAMS", body).Build();

  Model model;
  EXPECT_EQ(LoadAndPrint(model, file), "MDX Model - 4\n  Version Number:  1100\n  CAMS\n");
  EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
  EXPECT_EQ(model.SaveBytes(), file);
  ASSERT_EQ(model.cams.cameras.size(), 2u);
  const Camera& c = model.cams.cameras[0];
  EXPECT_EQ(c.inclusiveSize, static_cast<std::int32_t>(camera.Size()));
  EXPECT_EQ(std::string(FixedText(c.name.data(), 80)), "Portrait_Camera");
  EXPECT_EQ(c.position, Float3({100, -50, 200}));
  EXPECT_EQ(c.fieldOfView, 0.75f);
  EXPECT_EQ(c.farClip, 1000);
  EXPECT_EQ(c.nearClip, 8);
  EXPECT_EQ(c.targetPosition, Float3({0, 0, 60}));
  ASSERT_TRUE(c.hasTargetPositionTrack && c.hasRollTrack && c.hasPositionTrack);
  ASSERT_EQ(c.targetPositionTrack.keys.size(), 2u);
  // Key 1 starts at 1 + 1 = 2. The in tangent comes after the three floats of the value, so it
  // begins at 2 + 3 * 0.125 = 2.375.
  EXPECT_EQ(c.targetPositionTrack.keys[1].inTan, Float3({2.375f, 2.5f, 2.625f}));
  EXPECT_EQ(c.rollTrack.keys[0].value[0], 0.5f);
  ASSERT_EQ(c.positionTrack.keys.size(), 3u);
  EXPECT_EQ(c.positionTrack.keys[2].time, 200);
  EXPECT_EQ(c.positionTrack.keys[2].value, Float3({-3, -2.875f, -2.75f}));
  EXPECT_EQ(std::string(FixedText(model.cams.cameras[1].name.data(), 80)), "Still");
  EXPECT_FALSE(model.cams.cameras[1].hasPositionTrack);
}

// ---- CLID -----------------------------------------------------------------

TEST(CollisionShapes, EachTypeTakesItsOwnLength) {
  // The data is what follows the type word, and its length depends on the type alone: six floats
  // for the box and the plane, four for the sphere, seven for the cylinder. A shape without a
  // second vertex or a radius must leave that member at zero.
  struct Case {
    std::uint32_t type;
    std::vector<float> data;
    Float3 first, second;
    float radius;
  } cases[] = {
      {CollisionShape::kBox,
       {-35.5f, -37.25f, 0, 35.5f, 37.25f, 82.5f},
       {-35.5f, -37.25f, 0},
       {35.5f, 37.25f, 82.5f},
       0},
      {CollisionShape::kPlane, {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {4, 5, 6}, 0},
      {CollisionShape::kSphere, {0, 0, 50, 30}, {0, 0, 50}, {}, 30},
      {CollisionShape::kCylinder, {0, 0, 0, 0, 0, 90, 12}, {0, 0, 0}, {0, 0, 90}, 12},
  };
  // Each shape alone, then all four in a row, each after a node with a track.
  MdxBuilder all;
  for (const Case& c : cases) {
    MdxBuilder data;
    for (float f : c.data) data.F32(f);
    // A shape has no size word for the whole record. The node brings its own size, and after it
    // the type word decides how many more bytes belong to the shape.
    const MdxBuilder shape = MdxBuilder()
                                 .Append(NodeRecord("Collision", static_cast<std::int32_t>(c.type),
                                                    0, 0x2000, TrackRecord("KGSC", 0, 1, 3)))
                                 .I32(static_cast<std::int32_t>(c.type))
                                 .Append(data);
    all.Append(shape);
    const Bytes file = MdxBuilder().Header(4).Chunk("CLID", shape).Build();
    Model model;
    EXPECT_EQ(LoadAndPrint(model, file),
              "MDX Model - 4\n  Version Number:  800\n  CLID - Collision Sphere\n");
    EXPECT_TRUE(model.LoadFindings().empty()) << c.type << ": " << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);
    ASSERT_EQ(model.clid.shapes.size(), 1u) << c.type;
    const CollisionShape& s = model.clid.shapes[0];
    EXPECT_EQ(s.shapeType, c.type);
    EXPECT_EQ(s.vertices[0], c.first) << c.type;
    EXPECT_EQ(s.vertices[1], c.second) << c.type;
    EXPECT_EQ(s.radius, c.radius) << c.type;
    EXPECT_EQ(s.node.type, 0x2000);
    EXPECT_TRUE(s.node.hasScaling);

    // One byte less: the data does not fit; found where it begins.
    Bytes shorter = shape;
    shorter.pop_back();
    // The chunk is built anew around the shortened shape, so its size word agrees with its content
    // and only the shape's data comes up short.
    const Bytes cut = MdxBuilder().Header(4).Chunk("CLID", MdxBuilder().Append(shorter)).Build();
    Model cutModel;
    LoadAndPrint(cutModel, cut);
    // Taking the floats off the full size gives the start of the data. For the sphere, the node's
    // 96, the track's 32, the type's 4 and the data's 16 are 148, so the damage stands at 24 + 148
    // - 16 = 156.
    EXPECT_TRUE(DamageAt(cutModel, "CLID", 16, 24 + shape.Size() - 4 * c.data.size()))
        << c.type << ": " << DescribeFindings(cutModel);
    EXPECT_TRUE(cutModel.clid.shapes.empty());
    EXPECT_EQ(cutModel.SaveBytes(), cut);
  }
  Model model;
  // In a row, each shape has to end exactly where the next node begins. A wrong length for one
  // type would upset the shapes after it, which a shape alone in its chunk could not show.
  LoadAndPrint(model, MdxBuilder().Header(4).Chunk("CLID", all));
  EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
  ASSERT_EQ(model.clid.shapes.size(), 4u);
  // The cases stand in the order of their type numbers, and each node was given its type as object
  // id, so the one index checks both.
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(model.clid.shapes[i].shapeType, i);
    EXPECT_EQ(model.clid.shapes[i].node.objectId, static_cast<std::int32_t>(i));
  }
}

// A type outside the four cannot be stepped over: damage at its type word,
// the shapes before it kept, nothing after it read, every byte saved.
TEST(CollisionShapes, AnUnknownTypeEndsTheShapes) {
  // 4 is the first number past the known types. 0xFFFFFFFF would be -1 as a signed number and slip
  // through a check of the upper end alone.
  for (std::uint32_t type : {4u, 17u, 0xFFFFFFFFu}) {
    const MdxBuilder sphere = ShapeRecord(NodeRecord("Sphere", 0, -1, 0x2000), 2, {0, 0, 0, 5});
    const MdxBuilder body =
        MdxBuilder()
            .Append(sphere)
            .Append(ShapeRecord(NodeRecord("Odd", 1, -1, 0x2000), type, {1, 2, 3, 4, 5, 6}))
            .Append(sphere);
    const Bytes file = MdxBuilder().Header(4).Chunk("CLID", body).Build();
    Model model;
    LoadAndPrint(model, file);
    // A sphere without tracks takes 96 + 4 + 16 = 116 bytes and the next node 96, so the unknown
    // type word stands at 24 + 116 + 96 = 236.
    EXPECT_TRUE(DamageAt(model, "CLID", 16, 24 + sphere.Size() + 96)) << DescribeFindings(model);
    EXPECT_EQ(model.clid.shapes.size(), 1u) << type;
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

// ---- PREM, RIBB, CORN: shown and saved as bytes ----------------------------

TEST(SideEmitters, ReadIntoRecordsBesideTheirBytes) {
  const MdxBuilder prem = PremRecord(
      NodeRecord("Emitter", 0, -1, 0x1000 | 0x10000),
      MdxBuilder().Append(TrackRecord("KPEV", 0, 1, 1)).Append(TrackRecord("KPLT", 0, 1, 1, 7)));
  // The KRTX track is laid out word by word, with one key at time 0 and the value 3, because its
  // value is an integer. TrackRecord writes floats, and 3.0 has other bits than 3.
  const MdxBuilder ribb =
      RibbRecord(NodeRecord("Ribbon", 1, 0, 0x4000),
                 MdxBuilder()
                     .Append(TrackRecord("KRCO", 1, 1, 3, 0.5f))
                     .Append(MdxBuilder().Tag("KRTX").I32(1).I32(0).I32(-1).I32(0).I32(3))
                     .Append(TrackRecord("KRVS", 0, 2, 1, 0))
                     .Append(TrackRecord("KRHA", 0, 1, 1, 20))
                     .Append(TrackRecord("KRHB", 0, 1, 1, 10))
                     .Append(TrackRecord("KRAL", 0, 1, 1, 1)));
  const MdxBuilder corn = CornRecord(NodeRecord("Popcorn", 2, -1, 0x1000),
                                     MdxBuilder()
                                         .Append(TrackRecord("KPPV", 0, 1, 1))
                                         .Append(TrackRecord("KPPC", 1, 1, 3, 0.25f))
                                         .Append(TrackRecord("KPPE", 0, 2, 1, 1))
                                         .Append(TrackRecord("KPPA", 0, 1, 1, 1))
                                         .Append(TrackRecord("KPPL", 0, 1, 1, 2))
                                         .Append(TrackRecord("KPPS", 0, 1, 1, 3)));
  // The 552 bytes of fields are eight numbers, 32 bytes, and two texts of 260. A track takes 16
  // bytes of header, then for each key 4 for the time and 4 per float: 24 for one key of one
  // float, 32 for one key of three floats or two keys of one.
  ASSERT_EQ(corn.Size(), 4 + 96 + 552 + 24 + 32 + 32 + 24 * 3);
  for (std::int32_t version : {800, 1000}) {
    SCOPED_TRACE(version);
    const Bytes file = MdxBuilder()
                           .Header(4, version)
                           .Chunk("PREM", prem)
                           .Chunk("RIBB", ribb)
                           .Chunk("CORN", corn)
                           .Chunk("PREM", MdxBuilder())
                           .Build();
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    // Both PREM chunks appear in the tree and in the save, each with its own byte count, although
    // only one of them fills model.prem.
    EXPECT_EQ(tree, "MDX Model - 4\n  Version Number:  " + std::to_string(version) +
                        "\n  PREM\n    Bytes: " + std::to_string(prem.Size()) +
                        "\n  RIBB\n    Bytes: " + std::to_string(ribb.Size()) +
                        "\n  CORN\n    Bytes: " + std::to_string(corn.Size()) +
                        "\n  PREM\n    Bytes: 0\n");
    EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);
    // The later PREM chunk, empty as in every real file, is the one read.
    EXPECT_TRUE(model.prem.emitters.empty());

    ASSERT_EQ(model.ribb.emitters.size(), 1u);
    const RibbonEmitter& r = model.ribb.emitters[0];
    EXPECT_EQ(Name(r.node), "Ribbon");
    EXPECT_EQ(r.node.parent, 0);
    EXPECT_EQ(r.heightAbove, 20);
    EXPECT_EQ(r.heightBelow, 10);
    EXPECT_EQ(r.alpha, 0.5f);
    EXPECT_EQ(r.colour, Float3({1, 0.25f, 0}));
    EXPECT_EQ(r.lifeSpan, 0.75f);
    EXPECT_EQ(r.textureSlot, 2u);
    EXPECT_EQ(r.emissionRate, 40u);
    EXPECT_EQ(r.rows, 4u);
    EXPECT_EQ(r.columns, 2u);
    EXPECT_EQ(r.materialId, 1);
    EXPECT_EQ(r.gravity, -3);
    ASSERT_TRUE(r.hasColourTrack && r.hasTextureSlotTrack && r.hasVisibilityTrack &&
                r.hasHeightAboveTrack && r.hasHeightBelowTrack && r.hasAlphaTrack);
    EXPECT_EQ(r.colourTrack.keys[0].value, Float3({0.5f, 0.625f, 0.75f}));
    // Word gives the value as the integer that was stored. It differs from the static slot of 2,
    // so the two cannot be confused.
    EXPECT_EQ(r.textureSlotTrack.keys[0].Word(), 3u);
    EXPECT_EQ(r.heightAboveTrack.keys[0].value[0], 20);

    // Popcorn emitters exist past version 800; in a file of 800 the chunk
    // is only kept.
    if (version == 800) {
      EXPECT_TRUE(model.corn.emitters.empty());
      continue;
    }
    ASSERT_EQ(model.corn.emitters.size(), 1u);
    const PopcornEmitter& p = model.corn.emitters[0];
    EXPECT_EQ(p.inclusiveSize, static_cast<std::int32_t>(corn.Size()));
    EXPECT_EQ(p.node.objectId, 2);
    EXPECT_EQ(p.lifeSpan, 1);
    EXPECT_EQ(p.emissionRate, 1);
    EXPECT_EQ(p.speed, 50);
    EXPECT_EQ(p.colour, Float3({1, 0.5f, 0}));
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(p.replaceableId, 0u);
    EXPECT_EQ(std::string(FixedText(p.effectPath.data(), 260)), "Effects\\Candle.pkfx");
    EXPECT_EQ(std::string(FixedText(p.visibilityGuide.data(), 260)), "Always=on, Death=off");
    ASSERT_TRUE(p.hasVisibilityTrack && p.hasColourTrack && p.hasEmissionRateTrack &&
                p.hasAlphaTrack && p.hasLifeSpanTrack && p.hasSpeedTrack);
    EXPECT_EQ(p.colourTrack.keys[0].value, Float3({0.25f, 0.375f, 0.5f}));
    EXPECT_EQ(p.emissionRateTrack.keys[1].value[0], 2);
    EXPECT_EQ(p.speedTrack.keys[0].value[0], 3);
  }
}

TEST(SideEmitters, ParticleEmitterOfTheFirstKind) {
  const MdxBuilder tracks = MdxBuilder()
                                .Append(TrackRecord("KPES", 0, 1, 1, 1))
                                .Append(TrackRecord("KPEL", 0, 1, 1, 2))
                                .Append(TrackRecord("KPEV", 0, 2, 1, 0))
                                .Append(TrackRecord("KPLT", 0, 1, 1, 3))
                                .Append(TrackRecord("KPLN", 0, 1, 1, 4))
                                .Append(TrackRecord("KPEG", 0, 1, 1, 5))
                                .Append(TrackRecord("KPEE", 1, 1, 1, 6));
  const MdxBuilder prem = PremRecord(NodeRecord("Spawner", 9, 4, 0x1000 | 0x8000), tracks);
  // The 284 bytes of fields are the emission rate, gravity, longitude and latitude with 16, the
  // spawn path with 260, and the life span and initial speed with 8.
  ASSERT_EQ(prem.Size(), 4 + 96 + 284 + tracks.Size());
  const Bytes file =
      MdxBuilder().Header(4).Chunk("PREM", MdxBuilder().Append(prem).Append(prem)).Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
  EXPECT_EQ(model.SaveBytes(), file);
  ASSERT_EQ(model.prem.emitters.size(), 2u);
  // The second of two equal records is the one checked: it reads right only if the first, with its
  // seven tracks, was stepped over to its exact end.
  const ParticleEmitter& e = model.prem.emitters[1];
  EXPECT_EQ(e.node.objectId, 9);
  EXPECT_EQ(e.node.parent, 4);
  // The node's type is a set of bits. The flag is masked out before comparing because 0x1000 is
  // set beside it.
  EXPECT_EQ(e.node.type & ParticleEmitter::kEmitsModel, ParticleEmitter::kEmitsModel);
  EXPECT_EQ(e.emissionRate, 5);
  EXPECT_EQ(e.gravity, -9.75f);
  EXPECT_EQ(e.longitude, 0.5f);
  EXPECT_EQ(e.latitude, 1.25f);
  EXPECT_EQ(std::string(FixedText(e.spawnPath.data(), 260)), "Abilities\\Spells\\Fire.mdl");
  EXPECT_EQ(e.lifeSpan, 2.5f);
  EXPECT_EQ(e.initialSpeed, 100);
  ASSERT_TRUE(e.hasInitialSpeedTrack && e.hasLifeSpanTrack && e.hasVisibilityTrack &&
              e.hasLatitudeTrack && e.hasLongitudeTrack && e.hasGravityTrack &&
              e.hasEmissionRateTrack);
  EXPECT_EQ(e.initialSpeedTrack.keys[0].value[0], 1);
  EXPECT_EQ(e.lifeSpanTrack.keys[0].value[0], 2);
  EXPECT_EQ(e.latitudeTrack.keys[0].value[0], 3);
  EXPECT_EQ(e.longitudeTrack.keys[0].value[0], 4);
  EXPECT_EQ(e.gravityTrack.keys[0].value[0], 5);
  EXPECT_EQ(e.emissionRateTrack.keys[0].value[0], 6);
}

// ---- GEOA: the tracks by tag ----------------------------------------------

TEST(GeosetAnimationTracks, ColourBeforeAlphaAndTheStaticValues) {
  // 26 is 2 + 8 + 16. The whole number must come back unchanged, and the mask with kColourUsed
  // must still find its bit among the others.
  const std::uint32_t flags = 26;  // bits past the two named ones are kept
  const MdxBuilder colour = TrackRecord("KGAC", 1, 2, 3, 0.25f);
  const MdxBuilder alpha = TrackRecord("KGAO", 0, 3, 1, 0);
  MdxBuilder fields;
  fields.F32(0.5f).I32(static_cast<std::int32_t>(flags)).F32s({0.75f, 0.5f, 0.25f}).I32(2);
  struct Case {
    const char* what;
    MdxBuilder tracks;
    // The tag of the track that stands first in the record. It changes with the order, while
    // alphaTrack and colourTrack must hold the same keys in both cases.
    const char* firstTag;
  } cases[] = {
      {"colour then alpha", MdxBuilder().Append(colour).Append(alpha), "KGAC"},
      {"alpha then colour", MdxBuilder().Append(alpha).Append(colour), "KGAO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MdxBuilder record = Inclusive(MdxBuilder().Append(fields).Append(c.tracks));
    const Bytes file = MdxBuilder().Header(4).Chunk("GEOA", record).Build();
    Model model;
    const std::string tree = LoadAndPrint(model, file);
    EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);
    ASSERT_EQ(model.geoa.animations.size(), 1u);
    const GeosetAnimation& a = model.geoa.animations[0];
    EXPECT_EQ(a.Alpha(), 0.5f);
    EXPECT_EQ(a.Flags(), flags);
    EXPECT_EQ(a.Flags() & GeosetAnimation::kColourUsed, GeosetAnimation::kColourUsed);
    EXPECT_EQ(a.Colour(), Float3({0.75f, 0.5f, 0.25f}));
    EXPECT_EQ(a.geosetId, 2);
    ASSERT_TRUE(a.hasAlphaTrack && a.hasColourTrack);
    // Three keys here against two for the colour, and a start of 0 against 0.25, so tracks swapped
    // between the two members would fail.
    ASSERT_EQ(a.alphaTrack.keys.size(), 3u);
    EXPECT_EQ(a.alphaTrack.keys[2].value[0], 2);
    ASSERT_EQ(a.colourTrack.keys.size(), 2u);
    EXPECT_EQ(a.colourTrack.keys[1].time, 100);
    EXPECT_EQ(a.colourTrack.keys[1].value, Float3({1.25f, 1.375f, 1.5f}));
    // The tree and the save take the first track by position, as before.
    EXPECT_EQ(std::string(a.track.tag.data(), 4), c.firstTag);
    EXPECT_NE(tree.find("        Unknown2\n          0.000000\n"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("KGAC"), std::string::npos);
  }
}

// A tag no geoset animation holds, or a colour track whose keys do not fit
// at their own width, is damage where it stands.
TEST(GeosetAnimationTracks, TracksThatCannotBeReadByTag) {
  MdxBuilder fields;
  fields.F32s({1, 0, 1, 1, 1}).I32(0);
  struct Case {
    const char* what;
    MdxBuilder tracks;
    // The size word and 24 bytes of fields make 28, where the first track starts. An alpha track
    // of 24 bytes puts KGTR at 52. In the other case a header of 16 and one whole colour key of 16
    // put the cut key at 60, with only 4 of its 16 bytes there.
    std::size_t at;  // from the record's start
  } cases[] = {
      {"an unknown tag after the alpha",
       MdxBuilder().Append(TrackRecord("KGAO", 0, 1, 1)).Append(TrackRecord("KGTR", 0, 1, 3)),
       28 + 24},
      // Two keys of a colour take 32 bytes; at the alpha's width they
      // would fit in the 20 there are.
      {"a colour track cut",
       MdxBuilder().Tag("KGAC").I32(2).I32(0).I32(-1).I32(0).F32s({1, 1, 1}).I32(9), 28 + 16 + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = MdxBuilder()
                           .Header(4)
                           .Chunk("GEOA", Inclusive(MdxBuilder().Append(fields).Append(c.tracks)))
                           .Build();
    Model model;
    LoadAndPrint(model, file);
    // The record starts at byte 24 of the file, so the two cases expect their damage at 76 and 84.
    EXPECT_TRUE(DamageAt(model, "GEOA", 16, 24 + c.at)) << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);
  }
}

}  // namespace
}  // namespace quarvel::test
