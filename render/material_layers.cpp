/*
 * Picks the layers of a material to draw and turns each one's filter mode and flags into
 * fixed-function state. LayersToDraw copies the values out, so a caller can adjust them before
 * handing each to ApplyLayerState. That sets its switches both on and off, so layers can follow
 * one another without a reset between them; ResetLayerState belongs after the last.
 */
#include "material_layers.h"

#include <GL/gl.h>

#include "model.h"
#include "tree/text_format.h"

namespace quarvel {

namespace {

constexpr char kHdShader[] = "Shader_HD_DefaultUnit";
constexpr std::uint32_t kHdShaderType = 1;

}  // namespace

std::vector<DrawnLayer> LayersToDraw(const Material& material, std::int32_t version) {
  std::vector<DrawnLayer> out;
  const bool hdByName =
      Material::HasShaderName(version) &&
      FixedText(material.shaderName.data(), Material::kShaderNameSize) == kHdShader;
  for (const Layer& layer : material.layers) {
    DrawnLayer d;
    d.textureId = layer.textureId;
    d.coordId = layer.coordId;
    d.filterMode = layer.filterMode;
    d.shadingFlags = layer.shadingFlags;
    d.alpha = layer.alpha;
    d.onEarlier = !out.empty();
    // A distance between addresses, so the loop must take its layers by reference: a copy would
    // not lie in the array.
    d.index = static_cast<std::size_t>(&layer - material.layers.data());
    // Decided for each layer by itself, so layers of other types in the same material are still
    // drawn.
    if (version >= 1100 && layer.shaderTypeId == kHdShaderType) {
      // The texture list's first entry is the diffuse slot.
      d.textureId = layer.textures.empty() ? layer.textureId : layer.textures.front().textureId;
      out.push_back(d);
      continue;
    }
    out.push_back(d);
    // The first of the slot layers is the diffuse one.
    if (hdByName) break;
  }
  return out;
}

// A range test: the values from kBlend to kModulate2x must all stay blending modes.
bool Blends(std::uint32_t filterMode) {
  return filterMode >= Layer::kBlend && filterMode <= Layer::kModulate2x;
}

void ApplyLayerState(const DrawnLayer& layer) {
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  switch (layer.filterMode) {
    case Layer::kTransparent:
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GEQUAL, 0.75f);
      break;
    case Layer::kBlend:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case Layer::kAdditive:
    case Layer::kAddAlpha:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case Layer::kModulate:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ZERO, GL_SRC_COLOR);
      break;
    case Layer::kModulate2x:
      glEnable(GL_BLEND);
      // Both factors multiply the same pair: 0.5 drawn over 0.6 gives 0.5 * 0.6 + 0.6 * 0.5 = 0.6,
      // where modulate gives 0.3.
      glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
      break;
    default:
      // None, and the values no writer should store: opaque.
      break;
  }
  // Must follow the glDepthMask(GL_TRUE) above; either the mode or the flag is enough to turn
  // depth writing off.
  if (Blends(layer.filterMode)) glDepthMask(GL_FALSE);
  if (layer.shadingFlags & Layer::kNoDepthSet) glDepthMask(GL_FALSE);
  if (layer.shadingFlags & Layer::kNoDepthTest)
    glDisable(GL_DEPTH_TEST);
  else
    glEnable(GL_DEPTH_TEST);
  glDepthFunc(layer.onEarlier ? GL_LEQUAL : GL_LESS);
  if (layer.shadingFlags & Layer::kUnshaded)
    glDisable(GL_LIGHTING);
  else
    glEnable(GL_LIGHTING);
  if (layer.shadingFlags & Layer::kTwoSided) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
  // The layer's alpha through the colour, which lighting then takes as the
  // material's ambient and diffuse colour.
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  // For an unshaded layer lighting is off and this colour multiplies the texel directly.
  glColor4f(layer.colour.x, layer.colour.y, layer.colour.z, layer.alpha);
}

// Depth test and lighting end up on, as Resize sets them: the untextured drawing relies on that
// and does not set them itself.
void ResetLayerState() {
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDisable(GL_COLOR_MATERIAL);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
}

}  // namespace quarvel
