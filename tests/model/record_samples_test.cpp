// The typed records of every shared sample model: each record accounts for
// every byte its size gives (fields, node object, tracks), the records are
// as many as the sizes in the chunk say when walked here, and what real
// files are known to hold (object ids in order, a pivot per node, node
// flags by kind, visibility keys of 0 or 1, ...) holds of the records.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

// Loads the sample models once and measures their records a second time from the raw bytes.
// Samples() keeps each file with its loaded Model and its top-level chunks, and ForEachSample
// hands them to a test's check together with the raw chunk of one tag. A typical check compares
// the number of records with a walk over the raw chunk, then adds up fixed fields, NodeBytes and
// TrackBytes for each record and expects the size stored in it. The Model objects are shared by
// the tests, so a check must leave them as loaded.
template <typename Track>
std::size_t TrackBytes(bool present, const Track& track) {
  return present ? track.DataSize() : 0;
}

// A node object's length from what was read of it.
std::size_t NodeBytes(const NodeObject& n) {
  // Kept bytes lie inside the node and count towards its size. The flags matter as well: a track
  // that is present without keys still takes the bytes of its header, while an absent one takes
  // none.
  return NodeObject::kHeaderSize + n.kept.size() + TrackBytes(n.hasTranslation, n.translation) +
         TrackBytes(n.hasRotation, n.rotation) + TrackBytes(n.hasScaling, n.scaling);
}

// Gives 0 when four bytes do not fit at this offset, which the walks below treat as the end of the
// records. The copy through memcpy allows any alignment.
std::uint32_t U32At(const Bytes& b, std::size_t at) {
  std::uint32_t v = 0;
  if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The records of a chunk counted by walking their inclusive sizes; the
// walk must end exactly at the chunk's end.
std::size_t CountInclusive(const Bytes& chunk) {
  std::size_t at = 8, n = 0;
  while (at < chunk.size()) {
    const std::uint32_t size = U32At(chunk, at);
    // A size of 0 would keep the walk on the same spot for ever. Stopping here leaves the offset
    // short of the end, so the check after the loop reports it; a size that runs past the end
    // fails the same check.
    if (size == 0) break;
    at += size;
    ++n;
  }
  EXPECT_EQ(at, chunk.size()) << std::string(chunk.begin(), chunk.begin() + 4);
  return n;
}

// A track without keys passes, so callers need not ask first whether the track is present. The
// negated comparison also turns down NaN, which equals neither value.
bool Visibility(const FloatTrack& t) {
  for (const auto& key : t.keys)
    if (!(key.value[0] == 0.0f || key.value[0] == 1.0f)) return false;
  return true;
}

// A sample loaded once for every test here, with its top-level chunks.
struct Sample {
  std::string name;
  Bytes file;
  // Held by pointer, so the Model stays where it is when the vector of samples grows and moves its
  // elements. A const Sample still gives access to a Model that can be changed.
  std::unique_ptr<Model> model = std::make_unique<Model>();
  std::map<std::string, Bytes> chunks;

  // The pointer leads into the map, and null means the file has no such chunk. Samples() holds the
  // map in a static, so the pointer stays good for the whole run.
  const Bytes* Chunk(const std::string& tag) const {
    auto it = chunks.find(tag);
    return it == chunks.end() ? nullptr : &it->second;
  }
};

const std::vector<Sample>& Samples() {
  // Filled on the first call only; later calls from any test get the same vector without reading
  // the files again.
  static const std::vector<Sample> samples = [] {
    std::vector<Sample> all;
    for (const std::string& path : SampleFiles()) {
      Sample& s = all.emplace_back();
      s.name = std::filesystem::path(path).filename().string();
      s.file = ReadFile(path);
      s.model->Load(s.file.data(), s.file.size(), nullptr);
      // Should a tag occur twice in a file, the later chunk replaces the earlier one.
      for (const ChunkSpan& c : TopLevelChunks(s.file)) s.chunks[c.tag] = c.bytes;
    }
    return all;
  }();
  return samples;
}

// Calls check(sample, chunk) for each sample that holds the chunk `tag`
// (every sample, chunk null, for a null tag) and returns how many there
// were; each test expects some, so none passes without checking anything.
template <typename Check>
std::size_t ForEachSample(const char* tag, Check check) {
  std::size_t seen = 0;
  for (const Sample& s : Samples()) {
    const Bytes* chunk = tag ? s.Chunk(tag) : nullptr;
    if (tag && !chunk) continue;
    // Names the sample in the message of any check that fails below, as one test covers many
    // files.
    SCOPED_TRACE(s.name);
    ++seen;
    // A failed ASSERT inside the check returns from that lambda alone, so the remaining samples
    // are still visited. This needs lambdas that return void.
    check(s, chunk);
  }
  return seen;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test body itself. Without it the tests that expect at least one file would fail where
// no samples are installed.
#define SKIP_WITHOUT_SAMPLES() \
  if (Samples().empty()) GTEST_SKIP() << "no sample models in " << QUARVEL_SAMPLES_DIR

TEST(SampleRecords, NothingFoundInTheChunksReadAsRecords) {
  SKIP_WITHOUT_SAMPLES();
  ForEachSample(nullptr, [](const Sample& s, const Bytes*) {
    for (const char* tag :
         {"MTLS", "LITE", "PRE2", "CAMS", "CLID", "PREM", "RIBB", "CORN", "TXAN", "GEOA"})
      EXPECT_FALSE(AnyFindingIn(*s.model, tag)) << tag << "\n" << DescribeFindings(*s.model);
  });
}

TEST(SampleRecords, MaterialsWalkToTheirSizes) {
  SKIP_WITHOUT_SAMPLES();
  const std::size_t files = ForEachSample("MTLS", [](const Sample& s, const Bytes* chunk) {
    const Model& model = *s.model;
    const std::int32_t v = model.version;
    // Has to hold before the loop, which steps through the raw chunk once for each material in
    // memory and relies on both lists having the same length.
    ASSERT_EQ(model.mtls.materials.size(), CountInclusive(*chunk));
    std::size_t at = 8;
    for (const Material& m : model.mtls.materials) {
      // The layers counted by walking their sizes inside the material.
      const std::size_t end = at + U32At(*chunk, at);
      // The fixed fields of a material depend on the version and end with the LAYS tag and the
      // layer count, so the tag is found 8 bytes before the first layer.
      std::size_t layerAt = at + Material::FieldsSize(v);
      ASSERT_EQ(std::memcmp(chunk->data() + layerAt - 8, "LAYS", 4), 0);
      std::size_t layers = 0;
      // Ends at the material's end or at a layer size of 0; in the second case the offset falls
      // short of the end and the next check fails.
      for (; layerAt < end && U32At(*chunk, layerAt) > 0; ++layers)
        layerAt += U32At(*chunk, layerAt);
      EXPECT_EQ(layerAt, end);
      EXPECT_EQ(m.layers.size(), layers);
      EXPECT_EQ(m.layerCount, layers);
      at = end;

      // The sizes are added up on two levels: a material is its fields plus the stored sizes of
      // its layers, and each layer's stored size is in turn compared with its own fields, texture
      // entries and tracks. FieldsSize includes the size word here, so nothing is added for it.
      std::size_t bytes = Material::FieldsSize(v);
      for (const Layer& l : m.layers) {
        bytes += static_cast<std::size_t>(l.inclusiveSize);
        std::size_t layerBytes = Layer::FieldsSize(v);
        EXPECT_EQ(l.textures.size(), l.textureCount);
        // A texture entry counts 8 bytes and, when it has one, the texture id track that belongs
        // to that entry and not to the layer.
        for (const LayerTexture& t : l.textures)
          layerBytes += 8 + TrackBytes(t.hasTextureIdTrack, t.textureIdTrack);
        layerBytes += TrackBytes(l.hasTextureIdTrack, l.textureIdTrack) +
                      TrackBytes(l.hasAlphaTrack, l.alphaTrack) +
                      TrackBytes(l.hasEmissiveGainTrack, l.emissiveGainTrack) +
                      TrackBytes(l.hasFresnelColorTrack, l.fresnelColorTrack) +
                      TrackBytes(l.hasFresnelOpacityTrack, l.fresnelOpacityTrack) +
                      TrackBytes(l.hasFresnelTeamColorTrack, l.fresnelTeamColorTrack);
        EXPECT_EQ(layerBytes, static_cast<std::size_t>(l.inclusiveSize));
      }
      EXPECT_EQ(bytes, static_cast<std::size_t>(m.inclusiveSize));
    }
  });
  EXPECT_GT(files, 0u);
}

TEST(SampleRecords, LightsWalkToTheirSizes) {
  SKIP_WITHOUT_SAMPLES();
  const std::size_t files = ForEachSample("LITE", [](const Sample& s, const Bytes* chunk) {
    const Model& model = *s.model;
    ASSERT_EQ(model.lite.lights.size(), CountInclusive(*chunk));
    for (const Light& l : model.lite.lights) {
      // The node is compared with its own size first, so that a mismatch inside it can be told
      // from one in the light's fields or tracks.
      EXPECT_EQ(NodeBytes(l.node), static_cast<std::size_t>(l.node.size));
      // The 4 is the light's size word, which stands before the node and is not part of
      // FieldsSize. All tracks listed here follow the node's own, which NodeBytes has already
      // counted.
      const std::size_t bytes = 4 + NodeBytes(l.node) + Light::FieldsSize(model.version) +
                                TrackBytes(l.hasAttenuationStartTrack, l.attenuationStartTrack) +
                                TrackBytes(l.hasAttenuationEndTrack, l.attenuationEndTrack) +
                                TrackBytes(l.hasColourTrack, l.colourTrack) +
                                TrackBytes(l.hasIntensityTrack, l.intensityTrack) +
                                TrackBytes(l.hasAmbientIntensityTrack, l.ambientIntensityTrack) +
                                TrackBytes(l.hasAmbientColourTrack, l.ambientColourTrack) +
                                TrackBytes(l.hasVisibilityTrack, l.visibilityTrack);
      EXPECT_EQ(bytes, static_cast<std::size_t>(l.inclusiveSize));
      EXPECT_TRUE(Visibility(l.visibilityTrack));
    }
    // A model of one directional light.
    if (s.name.find("DNCLordaeronTerrain") != std::string::npos) {
      ASSERT_EQ(model.lite.lights.size(), 1u);
      EXPECT_EQ(model.lite.lights[0].lightType, Light::kDirectional);
    }
  });
  EXPECT_GT(files, 0u);
}

TEST(SampleRecords, ParticleEmitters2WalkToTheirSizes) {
  SKIP_WITHOUT_SAMPLES();
  const std::size_t files = ForEachSample("PRE2", [](const Sample& s, const Bytes* chunk) {
    ASSERT_EQ(s.model->pre2.emitters.size(), CountInclusive(*chunk));
    for (const ParticleEmitter2& e : s.model->pre2.emitters) {
      EXPECT_EQ(NodeBytes(e.node), static_cast<std::size_t>(e.node.size));
      // Put together as for lights, but with fixed fields of one length for all versions.
      const std::size_t bytes = 4 + NodeBytes(e.node) + ParticleEmitter2::kFieldsSize +
                                TrackBytes(e.hasSpeedTrack, e.speedTrack) +
                                TrackBytes(e.hasVariationTrack, e.variationTrack) +
                                TrackBytes(e.hasLatitudeTrack, e.latitudeTrack) +
                                TrackBytes(e.hasGravityTrack, e.gravityTrack) +
                                TrackBytes(e.hasEmissionRateTrack, e.emissionRateTrack) +
                                TrackBytes(e.hasLengthTrack, e.lengthTrack) +
                                TrackBytes(e.hasWidthTrack, e.widthTrack) +
                                TrackBytes(e.hasVisibilityTrack, e.visibilityTrack);
      EXPECT_EQ(bytes, static_cast<std::size_t>(e.inclusiveSize));
      // Masked, because a node may carry other flags beside the one that marks its kind.
      EXPECT_EQ(e.node.type & 0x1000, 0x1000);
      EXPECT_LE(e.filterMode, ParticleEmitter2::kAlphaKey);
      EXPECT_LE(e.headOrTail, ParticleEmitter2::kBoth);
      EXPECT_LE(e.squirt, 1u);
      EXPECT_EQ(e.replaceableId, 0u);
      EXPECT_GE(e.textureId, 0);
      EXPECT_TRUE(Visibility(e.visibilityTrack));
    }
  });
  EXPECT_GT(files, 0u);
}

TEST(SampleRecords, RibbonAndPopcornEmittersWalkToTheirSizes) {
  SKIP_WITHOUT_SAMPLES();
  const std::size_t ribbons = ForEachSample("RIBB", [](const Sample& s, const Bytes* chunk) {
    ASSERT_EQ(s.model->ribb.emitters.size(), CountInclusive(*chunk));
    for (const RibbonEmitter& e : s.model->ribb.emitters) {
      EXPECT_EQ(NodeBytes(e.node), static_cast<std::size_t>(e.node.size));
      const std::size_t bytes = 4 + NodeBytes(e.node) + RibbonEmitter::kFieldsSize +
                                TrackBytes(e.hasHeightAboveTrack, e.heightAboveTrack) +
                                TrackBytes(e.hasHeightBelowTrack, e.heightBelowTrack) +
                                TrackBytes(e.hasAlphaTrack, e.alphaTrack) +
                                TrackBytes(e.hasColourTrack, e.colourTrack) +
                                TrackBytes(e.hasTextureSlotTrack, e.textureSlotTrack) +
                                TrackBytes(e.hasVisibilityTrack, e.visibilityTrack);
      EXPECT_EQ(bytes, static_cast<std::size_t>(e.inclusiveSize));
      EXPECT_EQ(e.node.type & 0x4000, 0x4000);
      // Asked for separately, since Visibility also accepts a track without keys and so would not
      // notice a missing one.
      EXPECT_TRUE(e.hasVisibilityTrack);
      EXPECT_TRUE(Visibility(e.visibilityTrack));
    }
  });
  const std::size_t popcorns = ForEachSample("CORN", [](const Sample& s, const Bytes* chunk) {
    ASSERT_EQ(s.model->corn.emitters.size(), CountInclusive(*chunk));
    for (const PopcornEmitter& e : s.model->corn.emitters) {
      EXPECT_EQ(NodeBytes(e.node), static_cast<std::size_t>(e.node.size));
      const std::size_t bytes = 4 + NodeBytes(e.node) + PopcornEmitter::kFieldsSize +
                                TrackBytes(e.hasAlphaTrack, e.alphaTrack) +
                                TrackBytes(e.hasColourTrack, e.colourTrack) +
                                TrackBytes(e.hasEmissionRateTrack, e.emissionRateTrack) +
                                TrackBytes(e.hasLifeSpanTrack, e.lifeSpanTrack) +
                                TrackBytes(e.hasSpeedTrack, e.speedTrack) +
                                TrackBytes(e.hasVisibilityTrack, e.visibilityTrack);
      EXPECT_EQ(bytes, static_cast<std::size_t>(e.inclusiveSize));
      EXPECT_EQ(e.node.type & 0x1000, 0x1000);
      EXPECT_EQ(e.lifeSpan, 1.0f);
      EXPECT_EQ(e.alpha, 1.0f);
      const std::string path(FixedText(e.effectPath.data(), PopcornEmitter::kTextSize));
      // The suffix is 5 characters long, so the length check asks for at least one character
      // before it. It also has to come first: for a shorter path the subtraction would wrap round
      // and substr would throw.
      EXPECT_TRUE(path.size() > 5 && path.substr(path.size() - 5) == ".pkfx") << path;
      EXPECT_TRUE(Visibility(e.visibilityTrack));
    }
    // The smallest a popcorn emitter can be.
    if (s.name.find("candle") != std::string::npos) {
      ASSERT_EQ(s.model->corn.emitters.size(), 1u);
      EXPECT_EQ(s.model->corn.emitters[0].inclusiveSize, 652);
    }
  });
  // Every PREM chunk of real files is empty.
  ForEachSample("PREM", [](const Sample& s, const Bytes* chunk) {
    // Eight bytes are the tag and the size field alone. The number of samples seen is not used
    // here, so a set without PREM chunks passes too.
    EXPECT_EQ(chunk->size(), 8u);
    EXPECT_TRUE(s.model->prem.emitters.empty());
  });
  EXPECT_GT(ribbons, 0u);
  EXPECT_GT(popcorns, 0u);
}

TEST(SampleRecords, CamerasWalkToTheirSizes) {
  SKIP_WITHOUT_SAMPLES();
  const std::size_t files = ForEachSample("CAMS", [](const Sample& s, const Bytes* chunk) {
    ASSERT_EQ(s.model->cams.cameras.size(), CountInclusive(*chunk));
    for (const Camera& c : s.model->cams.cameras) {
      // A camera has no node object, and its kFieldsSize already includes the size word, so only
      // the three tracks are added.
      const std::size_t bytes = Camera::kFieldsSize +
                                TrackBytes(c.hasPositionTrack, c.positionTrack) +
                                TrackBytes(c.hasTargetPositionTrack, c.targetPositionTrack) +
                                TrackBytes(c.hasRollTrack, c.rollTrack);
      EXPECT_EQ(bytes, static_cast<std::size_t>(c.inclusiveSize));
      EXPECT_GE(c.fieldOfView, 0.6f);
      EXPECT_LE(c.fieldOfView, 1.25f);
      EXPECT_LT(c.nearClip, c.farClip);
    }
    // A portrait camera with long position or target tracks.
    if (s.name.find("HarvestGolem_Portrait") != std::string::npos) {
      ASSERT_EQ(s.model->cams.cameras.size(), 1u);
      const Camera& c = s.model->cams.cameras[0];
      // The fixed part of a camera is kFieldsSize, so by the sum checked above the rest of such a
      // size comes from the tracks.
      EXPECT_GT(c.inclusiveSize, 17000);
      EXPECT_TRUE(c.hasPositionTrack || c.hasTargetPositionTrack);
    }
  });
  EXPECT_GT(files, 0u);
}

TEST(SampleRecords, CollisionShapesWalkToTheChunksEnd) {
  SKIP_WITHOUT_SAMPLES();
  const std::size_t files = ForEachSample("CLID", [](const Sample& s, const Bytes* chunk) {
    // Walked here: the node's size, the type word, the data of that type.
    const std::size_t data[] = {24, 24, 16, 28};
    std::size_t at = 8, n = 0;
    while (at < chunk->size()) {
      // The node begins with its own size, so adding that size leads to the type word right behind
      // it. With a node of 96 bytes at offset 8 the type is at 104, and for type 2 the next shape
      // starts at 8 + 96 + 4 + 16 = 124.
      const std::uint32_t type = U32At(*chunk, at + U32At(*chunk, at));
      // Keeps the index inside the four entries of data, and has to stop the check before the next
      // line uses it.
      ASSERT_LT(type, 4u);
      at += U32At(*chunk, at) + 4 + data[type];
      ++n;
    }
    EXPECT_EQ(at, chunk->size());
    ASSERT_EQ(s.model->clid.shapes.size(), n);
    for (const CollisionShape& c : s.model->clid.shapes) {
      EXPECT_EQ(NodeBytes(c.node), static_cast<std::size_t>(c.node.size));
      EXPECT_EQ(c.node.type & 0x2000, 0x2000);
      // Only boxes and spheres occur in real files.
      EXPECT_TRUE(c.shapeType == CollisionShape::kBox || c.shapeType == CollisionShape::kSphere);
      if (c.shapeType == CollisionShape::kBox) {
        // The first vertex is the lower corner and the second the upper one, on each axis; a flat
        // box with equal values is accepted.
        for (int i = 0; i < 3; ++i) EXPECT_LE(c.vertices[0][i], c.vertices[1][i]);
      } else {
        EXPECT_GT(c.radius, 0.0f);
      }
    }
  });
  EXPECT_GT(files, 0u);
}

TEST(SampleRecords, GeosetAnimationTracksWalkToTheirSizes) {
  SKIP_WITHOUT_SAMPLES();
  const std::size_t files = ForEachSample("GEOA", [](const Sample& s, const Bytes* chunk) {
    ASSERT_EQ(s.model->geoa.animations.size(), CountInclusive(*chunk));
    for (const GeosetAnimation& a : s.model->geoa.animations) {
      // The fields include the record's size word, as for cameras. The tracks counted are
      // alphaTrack and colourTrack, not the separate member track, which would count the same
      // bytes twice.
      const std::size_t bytes = GeosetAnimation::kFieldsSize +
                                TrackBytes(a.hasAlphaTrack, a.alphaTrack) +
                                TrackBytes(a.hasColourTrack, a.colourTrack);
      EXPECT_EQ(bytes, static_cast<std::size_t>(a.size));
      // With no colour track, the track the tree shows is the alpha.
      if (!a.hasColourTrack) {
        // Here track and alphaTrack have to describe the same bytes, so they must agree on being
        // present and on the number of keys.
        EXPECT_EQ(a.hasTrack, a.hasAlphaTrack);
        EXPECT_EQ(a.track.keys.size(), a.alphaTrack.keys.size());
      }
      const std::uint32_t flags = a.Flags();
      // The value 26 is 2 + 8 + 16, so bit 2 is set in both of the values that are not 0.
      EXPECT_TRUE(flags == 0 || flags == 2 || flags == 26) << flags;
    }
  });
  EXPECT_GT(files, 0u);
}

// Object ids number the nodes of the node kinds, chunk after chunk and in
// record order, with a pivot for each.
TEST(SampleRecords, ObjectIdsRunOverEveryNode) {
  SKIP_WITHOUT_SAMPLES();
  std::size_t nodes = 0;
  ForEachSample(nullptr, [&](const Sample& s, const Bytes*) {
    const Model& m = *s.model;
    // Collected anew for each sample, as the numbering starts at 0 in every file.
    std::vector<std::int32_t> ids;
    auto add = [&](const NodeObject& n) { ids.push_back(n.objectId); };
    // The order of these loops is the numbering being tested, so swapping two of them breaks the
    // test. With two bones and one light the bones must have ids 0 and 1 and the light 2. A bone
    // or attachment without a node adds no id.
    for (const Bone& b : m.bone.bones)
      if (!b.nodes.empty()) add(b.nodes[0]);
    for (const Light& l : m.lite.lights) add(l.node);
    for (const NodeObject& n : m.help.nodes) add(n);
    for (const Attachment& a : m.atch.attachments)
      if (!a.nodes.empty()) add(a.nodes[0]);
    for (const ParticleEmitter& e : m.prem.emitters) add(e.node);
    for (const ParticleEmitter2& e : m.pre2.emitters) add(e.node);
    for (const PopcornEmitter& e : m.corn.emitters) add(e.node);
    for (const RibbonEmitter& e : m.ribb.emitters) add(e.node);
    for (const EventObject& e : m.evts.events) add(e.node);
    for (const CollisionShape& c : m.clid.shapes) add(c.node);
    // Comparing each id with its place catches a gap, a duplicate and a wrong order alike.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], static_cast<std::int32_t>(i));
    // With ids running from 0 without gaps, equal counts mean that every object id is a valid
    // index into the pivot points.
    EXPECT_EQ(m.pivt.points.size(), ids.size());
    nodes += ids.size();
  });
  // Guards against a run in which no sample had a node, where the loops above would have compared
  // nothing.
  EXPECT_GT(nodes, 0u);
}

}  // namespace
}  // namespace quarvel::test
