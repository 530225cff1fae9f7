// The effects drawn: each PRE2 particle as a quad facing the camera (or
// lying in the world's xy plane for an "XY quad" emitter) and, where the
// emitter says tail or both, a quad stretched back from it along its
// velocity by the tail length (the velocity times the tail length), its
// width across the line of sight; each ribbon as a strip of quads between
// its point pairs. Built as plain vertex lists first (what the tests look
// at), then drawn unlit, unfogged, depth-tested without writing depth, in
// priority plane order (lower planes first, file order within one), each
// batch with its filter mode's blend functions:
//   blend, alpha key   source alpha, one minus source alpha
//   additive           source alpha, one
//   modulate           zero, source colour
//   modulate 2x        destination colour, source colour
// A particle's texture is the emitter's texture id, or the model's texture
// of its replaceable id when it names one; the texture is cut into rows x
// columns cells and the cell is the one its age gives (Pre2CellAt). A
// ribbon draws with each layer of its material, the cell of its texture
// slot stretched along the strip from the newest pair (u 0) to the oldest.
#pragma once

#include <cstdint>
#include <vector>

#include "pose_math.h"
#include "skeleton.h"

namespace quarvel {

class Model;
class ParticleSystem;
class GlTextures;

struct EffectVertex {
  Vec3 position;
  float u = 0, v = 0;
  float r = 1, g = 1, b = 1, a = 1;
};

struct EffectBatch {
  int textureId = -1;  // into the model's textures
  // A particle emitter's as PRE2 numbers them (0 blend ... 4 alpha key); a
  // ribbon's that of its material's layer (0 none ... 6 modulate 2x).
  std::uint32_t filterMode = 0;
  std::int32_t priorityPlane = 0;
  char kind = 'p';                  // 'p' a particle emitter's, 'r' a ribbon's
  std::size_t emitter = 0;          // its index in its chunk
  std::vector<EffectVertex> quads;  // four corners a quad, counter-clockwise
};

// The batches in the order they are drawn, for a camera in the model's
// coordinates (its turn: +x toward the camera, +y the screen's right, +z
// its up).
std::vector<EffectBatch> BuildEffectBatches(const Model& model, const ParticleSystem& effects,
                                            const CameraInfo& camera);

// Draws the batches into the current context, with the model-view matrix
// of the model in place; untextured, they are drawn in their colours only.
void DrawEffectBatches(const std::vector<EffectBatch>& batches, const GlTextures& textures,
                       bool textured);

}  // namespace quarvel
