// Materials and their layers, read from the MTLS bytes into records: the
// layout of each format version, the texture list of 1100, tracks in any
// order, values outside the named ones, and the damage a record's bytes can
// hold. The tree and the save stay those of a chunk of bytes.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

constexpr std::size_t kBody = 24;  // where the MTLS contents start in MtlsFile

Bytes MtlsFile(std::int32_t version, const MdxBuilder& body) {
  return MdxBuilder().Header(4, version).Chunk("MTLS", body).Build();
}

std::string MtlsTree(std::int32_t version, std::size_t size) {
  return "MDX Model - 4\n  Version Number:  " + std::to_string(version) +
         "\n  MTLS - Material List\n    Bytes: " + std::to_string(size) + "\n";
}

template <typename T>
void Put(Bytes& b, std::size_t at, T v) {
  if (b.size() < at + sizeof v) b.resize(at + sizeof v);
  std::memcpy(b.data() + at, &v, sizeof v);
}

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// A layer of the version laid out by its offsets, every field distinct.
Bytes LayerByOffsets(std::int32_t version) {
  Bytes b;
  Put<std::uint32_t>(b, 4, 3);                  // filterMode
  Put<std::uint32_t>(b, 8, 0x11);               // shadingFlags
  Put<std::int32_t>(b, 12, 7);                  // textureId
  Put<std::int32_t>(b, 16, -1);                 // textureAnimationId
  Put<std::uint32_t>(b, 20, 2);                 // coordId
  Put<float>(b, 24, 0.75f);                     // alpha
  if (version >= 900) Put<float>(b, 28, 1.5f);  // emissiveGain
  if (version >= 1000) {
    Put<float>(b, 32, 0.25f);  // fresnelColor
    Put<float>(b, 36, 0.5f);
    Put<float>(b, 40, 0.125f);
    Put<float>(b, 44, 0.875f);  // fresnelOpacity
    Put<float>(b, 48, 0.625f);  // fresnelTeamColor
  }
  if (version >= 1100) {
    Put<std::uint32_t>(b, 52, 1);  // shaderTypeId
    Put<std::uint32_t>(b, 56, 0);  // textureCount
  }
  Put<std::int32_t>(b, 0, static_cast<std::int32_t>(b.size()));
  return b;
}

LayerFields SameFields() {
  LayerFields f;
  f.filterMode = 3;
  f.shadingFlags = 0x11;
  f.textureId = 7;
  f.textureAnimationId = -1;
  f.coordId = 2;
  f.alpha = 0.75f;
  f.emissiveGain = 1.5f;
  f.fresnelColor = {0.25f, 0.5f, 0.125f};
  f.fresnelOpacity = 0.875f;
  f.fresnelTeamColor = 0.625f;
  f.shaderTypeId = 1;
  return f;
}

TEST(Materials, EachVersionHasItsOwnLayout) {
  struct Case {
    std::int32_t version;
    std::size_t layerBytes;     // a layer without tracks or textures
    std::size_t materialBytes;  // a material up to its layer count
    bool shaderName;
  } cases[] = {
      {800, 28, 20, false},  {900, 32, 100, true},  {1000, 52, 100, true},
      {1100, 60, 20, false}, {1200, 60, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    const Bytes layer = LayerByOffsets(c.version);
    ASSERT_EQ(layer.size(), c.layerBytes);
    // The fixture builder lays a layer out the same way.
    ASSERT_EQ(LayerRecord(c.version, SameFields()).Build(), layer);

    LayerFields second = SameFields();
    second.filterMode = 5;
    second.textureId = 9;
    const MdxBuilder material = MaterialRecord(
        c.version, -4, 0x30, {MdxBuilder().Append(layer), LayerRecord(c.version, second)},
        "Shader_HD_DefaultUnit");
    ASSERT_EQ(material.Size(), c.materialBytes + 2 * c.layerBytes);
    const MdxBuilder body =
        MdxBuilder().Append(material).Append(MaterialRecord(c.version, 2, 0, {}));
    const Bytes file = MtlsFile(c.version, body);

    Model model;
    EXPECT_EQ(LoadAndPrint(model, file), MtlsTree(c.version, body.Size()));
    EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);

    ASSERT_EQ(model.mtls.materials.size(), 2u);
    const Material& m = model.mtls.materials[0];
    EXPECT_EQ(m.inclusiveSize, static_cast<std::int32_t>(material.Size()));
    EXPECT_EQ(m.priorityPlane, -4);
    EXPECT_EQ(m.flags, 0x30u);
    EXPECT_EQ(std::string(FixedText(m.shaderName.data(), 80)),
              c.shaderName ? "Shader_HD_DefaultUnit" : "");
    EXPECT_EQ(m.layerCount, 2u);
    ASSERT_EQ(m.layers.size(), 2u);
    const Layer& l = m.layers[0];
    EXPECT_EQ(l.inclusiveSize, static_cast<std::int32_t>(c.layerBytes));
    EXPECT_EQ(l.filterMode, Layer::kAdditive);
    EXPECT_EQ(l.shadingFlags, Layer::kUnshaded | Layer::kTwoSided);
    EXPECT_EQ(l.textureId, 7);
    EXPECT_EQ(l.textureAnimationId, -1);
    EXPECT_EQ(l.coordId, 2u);
    EXPECT_EQ(l.alpha, 0.75f);
    EXPECT_EQ(l.emissiveGain, c.version >= 900 ? 1.5f : 0.0f);
    EXPECT_EQ(l.fresnelColor, c.version >= 1000 ? Float3({0.25f, 0.5f, 0.125f}) : Float3{});
    EXPECT_EQ(l.fresnelOpacity, c.version >= 1000 ? 0.875f : 0.0f);
    EXPECT_EQ(l.fresnelTeamColor, c.version >= 1000 ? 0.625f : 0.0f);
    EXPECT_EQ(l.shaderTypeId, c.version >= 1100 ? 1u : 0u);
    EXPECT_TRUE(l.textures.empty());
    EXPECT_EQ(m.layers[1].filterMode, Layer::kModulate);
    EXPECT_EQ(m.layers[1].textureId, 9);
    EXPECT_EQ(model.mtls.materials[1].priorityPlane, 2);
    EXPECT_TRUE(model.mtls.materials[1].layers.empty());
  }
}

// Version 1100: the texture list, its slots by position and the KMTF track
// that may follow an entry, then the layer's own tracks.
TEST(Materials, TextureListOfVersion1100) {
  MdxBuilder textureIds;  // integer keys: texture 5 from 0, texture 6 from 100
  textureIds.Tag("KMTF").I32(2).I32(0).I32(-1).I32(0).I32(5).I32(100).I32(6);
  LayerFields f = SameFields();
  // The stored slot after the track is not the entry's slot.
  f.textures = {{10, 0, {}}, {11, 1, textureIds}, {12, 0x4B4D5446, {}}};
  f.tracks = TrackRecord("KMTA", 1, 3, 1, 0.25f);
  const MdxBuilder layer = LayerRecord(1100, f);
  ASSERT_EQ(layer.Size(), 60 + 3 * 8 + textureIds.Size() + 16 + 3 * 8);
  const MdxBuilder body = MaterialRecord(1100, 0, 0, {layer});
  const Bytes file = MtlsFile(1100, body);

  Model model;
  EXPECT_EQ(LoadAndPrint(model, file), MtlsTree(1100, body.Size()));
  EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
  EXPECT_EQ(model.SaveBytes(), file);
  ASSERT_EQ(model.mtls.materials.size(), 1u);
  ASSERT_EQ(model.mtls.materials[0].layers.size(), 1u);
  const Layer& l = model.mtls.materials[0].layers[0];
  EXPECT_EQ(l.textureCount, 3u);
  ASSERT_EQ(l.textures.size(), 3u);
  const std::int32_t ids[] = {10, 11, 12};
  const std::uint32_t stored[] = {0, 1, 0x4B4D5446};
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(l.textures[i].textureId, ids[i]);
    EXPECT_EQ(l.textures[i].slot, i);
    EXPECT_EQ(l.textures[i].storedSlot, stored[i]);
    EXPECT_EQ(l.textures[i].hasTextureIdTrack, i == 1);
  }
  EXPECT_EQ(l.textures[2].slot, LayerTexture::kOrm);
  const FloatTrack& t = l.textures[1].textureIdTrack;
  ASSERT_EQ(t.keys.size(), 2u);
  EXPECT_EQ(t.keys[0].Word(), 5u);
  EXPECT_EQ(t.keys[1].time, 100);
  EXPECT_EQ(t.keys[1].Word(), 6u);
  // The track after the list is the layer's, not the last entry's.
  EXPECT_FALSE(l.hasTextureIdTrack);
  ASSERT_TRUE(l.hasAlphaTrack);
  ASSERT_EQ(l.alphaTrack.keys.size(), 3u);
  EXPECT_EQ(l.alphaTrack.keys[2].value[0], 2.25f);
}

// The layer's tracks come in any order, each with its own value width and
// tangents past linear interpolation.
TEST(Materials, LayerTracksInAnyOrder) {
  LayerFields f = SameFields();
  f.tracks.Append(TrackRecord("KFTC", 0, 1, 1, 4))
      .Append(TrackRecord("KFC3", 2, 2, 3, 0.5f))
      .Append(TrackRecord("KMTE", 3, 1, 1, 8))
      .Append(TrackRecord("KMTF", 0, 2, 1, 0))
      .Append(TrackRecord("KFCA", 1, 3, 1, 2))
      .Append(TrackRecord("KMTA", 2, 1, 1, 0.5f));
  const Bytes file = MtlsFile(1000, MaterialRecord(1000, 0, 0, {LayerRecord(1000, f)}));
  Model model;
  LoadAndPrint(model, file);
  EXPECT_TRUE(model.LoadFindings().empty()) << DescribeFindings(model);
  EXPECT_EQ(model.SaveBytes(), file);
  ASSERT_EQ(model.mtls.materials.size(), 1u);
  ASSERT_EQ(model.mtls.materials[0].layers.size(), 1u);
  const Layer& l = model.mtls.materials[0].layers[0];
  ASSERT_TRUE(l.hasFresnelTeamColorTrack && l.hasFresnelColorTrack && l.hasEmissiveGainTrack &&
              l.hasTextureIdTrack && l.hasFresnelOpacityTrack && l.hasAlphaTrack);
  EXPECT_EQ(l.fresnelTeamColorTrack.keys[0].value[0], 4.0f);
  ASSERT_EQ(l.fresnelColorTrack.keys.size(), 2u);
  EXPECT_EQ(l.fresnelColorTrack.keys[1].value, Float3({1.5f, 1.625f, 1.75f}));
  EXPECT_EQ(l.fresnelColorTrack.keys[1].outTan, Float3({2.25f, 2.375f, 2.5f}));
  EXPECT_EQ(l.emissiveGainTrack.keys[0].inTan[0], 8.125f);
  EXPECT_EQ(l.textureIdTrack.keys.size(), 2u);
  EXPECT_EQ(l.fresnelOpacityTrack.keys.size(), 3u);
  EXPECT_EQ(l.fresnelOpacityTrack.keys[2].value[0], 4.0f);
  EXPECT_EQ(l.alphaTrack.keys[0].outTan[0], 0.75f);
}

// Values the game never wrote still load as stored: filter modes past the
// named ones and NaN emissive gains, whose bits are kept.
TEST(Materials, OddValuesAreKeptAsStored) {
  const std::uint32_t nans[] = {0x7FC00000, 0x7FC01234, 0xFFC00001, 0x7F800001};
  for (std::int32_t version : {900, 1000, 1100}) {
    std::vector<MdxBuilder> list;
    for (std::uint32_t bits : nans) {
      LayerFields f = SameFields();
      f.filterMode = 0xCB7624 + bits % 7;
      f.emissiveGain = std::bit_cast<float>(bits);
      list.push_back(LayerRecord(version, f));
    }
    const Bytes file = MtlsFile(version, MaterialRecord(version, 0, 0, list));
    Model model;
    LoadAndPrint(model, file);
    EXPECT_TRUE(model.LoadFindings().empty()) << version << ": " << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);
    ASSERT_EQ(model.mtls.materials.size(), 1u);
    ASSERT_EQ(model.mtls.materials[0].layers.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(Bits(model.mtls.materials[0].layers[i].emissiveGain), nans[i]) << version;
      EXPECT_EQ(model.mtls.materials[0].layers[i].filterMode, 0xCB7624 + nans[i] % 7);
    }
  }
}

// Bytes that cannot be read as materials: damage where they are, the rest
// of the material (or of the chunk) not read, the chunk saved as it was.
TEST(Materials, DamageIsFoundWhereItIs) {
  struct Case {
    const char* what;
    std::int32_t version;
    MdxBuilder body;
    std::size_t at;  // from the start of the contents
    std::size_t materials;
    std::size_t layers;  // of the first material
  };
  const MdxBuilder plain = LayerRecord(800, SameFields());  // 28 bytes
  LayerFields unknownTrack = SameFields();
  unknownTrack.tracks.Append(TrackRecord("KMTA", 0, 1, 1)).Append(TrackRecord("KGAO", 0, 1, 1));
  LayerFields cutTrack = SameFields();
  cutTrack.tracks.Tag("KMTA").I32(3).I32(0).I32(-1).I32(0).F32(1);
  LayerFields shortTail = SameFields();
  shortTail.tracks.I16(0);
  LayerFields fewTextures = SameFields();
  fewTextures.textures = {{1, 0, {}}};
  MdxBuilder countsFive = LayerRecord(1100, fewTextures);
  Bytes five = countsFive;
  Put<std::uint32_t>(five, 56, 5);

  Case cases[] = {
      {"a track tag no layer holds", 800,
       MaterialRecord(800, 0, 0, {LayerRecord(800, unknownTrack)}), 20 + 28 + 24, 1, 1},
      {"a track cut by the layer's size", 800,
       MaterialRecord(800, 0, 0, {LayerRecord(800, cutTrack)}), 20 + 28 + 16 + 8, 1, 1},
      {"two bytes after the layer's tracks", 800,
       MaterialRecord(800, 0, 0, {LayerRecord(800, shortTail)}), 20 + 28, 1, 1},
      {"a layer size too small", 800,
       MdxBuilder().Append(MaterialRecord(800, 0, 0, {MdxBuilder().I32(24).Zeros(20)})), 20, 1, 0},
      {"a layer size past its material", 800,
       MaterialRecord(800, 0, 0, {MdxBuilder().I32(64).Zeros(24)}), 20, 1, 1},
      {"more layers counted than the material holds", 800,
       MdxBuilder().I32(20 + 28).I32s({0, 0}).Tag("LAYS").I32(2).Append(plain), 20 + 28, 1, 1},
      {"bytes after the layers", 800,
       MdxBuilder().I32(20 + 28 + 8).I32s({0, 0}).Tag("LAYS").I32(1).Append(plain).Zeros(8),
       20 + 28, 1, 1},
      {"no LAYS tag", 800, MdxBuilder().I32(20 + 28).I32s({0, 0}).Tag("LAYZ").I32(1).Append(plain),
       12, 1, 0},
      {"a shader name the version does not have", 800,
       MdxBuilder().Append(MaterialRecord(900, 0, 0, {plain})), 12, 1, 0},
      {"a material size too small", 800,
       MdxBuilder().Append(MaterialRecord(800, 0, 0, {plain})).I32(12).I32s({0, 0}), 48, 1, 1},
      {"a texture count past the layer", 1100,
       MaterialRecord(1100, 0, 0, {MdxBuilder().Append(five)}), 20 + 60 + 8, 1, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = MtlsFile(c.version, c.body);
    Model model;
    EXPECT_EQ(LoadAndPrint(model, file), MtlsTree(c.version, c.body.Size()));
    EXPECT_TRUE(DamageAt(model, "MTLS", 16, kBody + c.at)) << DescribeFindings(model);
    EXPECT_EQ(model.SaveBytes(), file);
    ASSERT_EQ(model.mtls.materials.size(), c.materials);
    EXPECT_EQ(model.mtls.materials[0].layers.size(), c.layers);
  }
}

}  // namespace
}  // namespace quarvel::test
