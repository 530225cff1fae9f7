// The layers the textured view draws for a material, and the OpenGL state
// each one's filter mode and flags ask for, as the game draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "pose_math.h"

namespace quarvel {

class Model;
struct Material;

struct DrawnLayer {
  int textureId = -1;         // index into the model's textures
  std::uint32_t coordId = 0;  // the geoset's texture coordinate set
  std::uint32_t filterMode = 0;
  std::uint32_t shadingFlags = 0;
  float alpha = 1;
  Vec3 colour{1, 1, 1};  // the geoset animation's colour, which tints the layer
  // A layer after a material's first lies at exactly the first one's
  // depth, and must pass the depth test there.
  bool onEarlier = false;
  std::size_t index = 0;  // the layer's place in its material
};

// The layers of a material in the order they are drawn. A material of the
// newer shaders draws its diffuse texture only: in versions 900 and 1000
// the six layers of "Shader_HD_DefaultUnit" are its six texture slots, and
// from 1100 a layer of shader type 1 lists them as its textures.
std::vector<DrawnLayer> LayersToDraw(const Material& material, std::int32_t version);

// Whether a filter mode blends with what is drawn before it (and so is
// drawn after every opaque layer, without writing depth).
bool Blends(std::uint32_t filterMode);

// Sets blending, alpha test, depth, lighting and culling for a layer (the
// texture is bound by the caller), as the game draws its filter mode:
//   none          opaque, writes depth
//   transparent   opaque where the texel's alpha is 0.75 or more, writes depth
//   blend         source alpha, one minus source alpha
//   additive      source alpha, one (so does add-alpha)
//   modulate      zero, source colour: the colour below times the texel
//   modulate 2x   destination colour, source colour: twice that
// Blending layers leave the depth as it was. ResetLayerState undoes all of it.
void ApplyLayerState(const DrawnLayer& layer);
void ResetLayerState();

}  // namespace quarvel
