// Which layers the textured view draws of a material, and in which pass.
#include "material_layers.h"

#include <gtest/gtest.h>

#include "mdx_builder.h"
#include "model.h"
#include "record_builders.h"

namespace quarvel::test {
namespace {

// The materials of a model of `version` holding one material of `layers`.
std::vector<DrawnLayer> Drawn(std::int32_t version, const std::vector<LayerFields>& layers,
                              std::string_view shader = "Shader_SD_FixedFunction") {
  std::vector<MdxBuilder> records;
  for (const LayerFields& f : layers) records.push_back(LayerRecord(version, f));
  const Bytes file = MdxBuilder()
                         .Header(4, version)
                         .Chunk("MTLS", MaterialRecord(version, 0, 0, records, shader))
                         .Build();
  Model model;
  LoadAndPrint(model, file);
  EXPECT_FALSE(model.LoadDamage().found) << model.LoadMessage();
  if (model.mtls.materials.empty()) return {};
  return LayersToDraw(model.mtls.materials[0], version);
}

LayerFields Layer(std::int32_t texture, std::uint32_t filter = 0) {
  LayerFields f;
  f.textureId = texture;
  f.filterMode = filter;
  return f;
}

TEST(MaterialLayers, ClassicMaterialsDrawEveryLayerInOrder) {
  const auto drawn = Drawn(800, {Layer(3, 0), Layer(5, 3), Layer(7, 2)});
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].textureId, 3);
  EXPECT_EQ(drawn[1].textureId, 5);
  EXPECT_EQ(drawn[2].filterMode, 2u);
}

TEST(MaterialLayers, HdMaterialsDrawTheirDiffuseTextureOnly) {
  // Versions 900 and 1000: the six layers of the HD shader are its slots.
  for (std::int32_t version : {900, 1000}) {
    SCOPED_TRACE(version);
    std::vector<LayerFields> slots;
    for (int i = 0; i < 6; ++i) slots.push_back(Layer(10 + i));
    const auto hd = Drawn(version, slots, "Shader_HD_DefaultUnit");
    ASSERT_EQ(hd.size(), 1u);
    EXPECT_EQ(hd[0].textureId, 10);
    EXPECT_EQ(Drawn(version, slots).size(), 6u) << "another shader draws every layer";
  }
  // Version 1100: a layer of shader type 1 lists the slots as its textures.
  LayerFields hd = Layer(0);
  hd.shaderTypeId = 1;
  for (int i = 0; i < 6; ++i) hd.textures.push_back({20 + i, static_cast<std::uint32_t>(i), {}});
  const auto drawn = Drawn(1100, {hd});
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].textureId, 20);
}

TEST(MaterialLayers, BlendedFilterModesAreDrawnAfterTheOpaqueOnes) {
  struct Case {
    std::uint32_t filter;
    bool blends;
  } cases[] = {{0, false}, {1, false}, {2, true},  {3, true},        {4, true},
               {5, true},  {6, true},  {7, false}, {0xCB7624, false}};
  for (const Case& c : cases) EXPECT_EQ(Blends(c.filter), c.blends) << c.filter;
}

}  // namespace
}  // namespace quarvel::test
