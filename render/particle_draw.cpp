/*
 * Turns the live particles and ribbon pairs of a ParticleSystem into lists of quads, then draws
 * them with fixed-function OpenGL. BuildEffectBatches makes no GL call: it reads the emitters and
 * their state, sizes and colours each quad, and returns batches sorted by priority plane.
 * DrawEffectBatches draws them in the order it is given and sets the blending per batch, so the
 * sort must already be done. The two share only the batches, in which `kind` tells how
 * `filterMode` is to be read.
 */
#include "particle_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "gl_textures.h"
#include "material_layers.h"
#include "model.h"
#include "particles.h"

namespace quarvel {

namespace {

constexpr std::uint32_t kXyQuad = 0x100000;

// The corner of a cell in a texture cut into rows x columns.
struct Cell {
  // The defaults span the whole texture, which is what CellOf gives when there are no rows or no
  // columns.
  float u0 = 0, v0 = 0, du = 1, dv = 1;
};
// Cells count along each row, then down; an index past the last wraps around. With 2 rows and 4
// columns, index 13 becomes 13 % 8 = 5, which is column 1 of row 1: u0 0.25, v0 0.5, du 0.25, dv
// 0.5.
Cell CellOf(std::uint32_t index, std::uint32_t rows, std::uint32_t columns) {
  if (rows == 0 || columns == 0) return {};
  // The product needs 64 bits: 65536 x 65536 would wrap to 0 in 32 bits, and the modulo below
  // would divide by zero.
  const std::uint64_t cells = std::uint64_t{rows} * columns;
  index = static_cast<std::uint32_t>(index % cells);
  Cell c;
  c.du = 1.0f / static_cast<float>(columns);
  c.dv = 1.0f / static_cast<float>(rows);
  c.u0 = static_cast<float>(index % columns) * c.du;
  c.v0 = static_cast<float>(index / columns) * c.dv;
  return c;
}

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Four corners: centre ± a ± b, with the cell's corners, counter-clockwise
// as seen from where a x b points.
void AddQuad(std::vector<EffectVertex>& out, Vec3 centre, Vec3 a, Vec3 b, const Cell& cell,
             const ParticleLook& look) {
  // The corners at -b take the larger v, so the top edge of the cell lies on the +b side.
  const Vec3 corners[4] = {centre - a - b, centre + a - b, centre + a + b, centre - a + b};
  const float us[4] = {cell.u0, cell.u0 + cell.du, cell.u0 + cell.du, cell.u0};
  const float vs[4] = {cell.v0 + cell.dv, cell.v0 + cell.dv, cell.v0, cell.v0};
  // All four corners are checked before the first is added. A quad left half written would shift
  // the grouping by four of every vertex after it.
  for (int k = 0; k < 4; ++k) {
    if (!Finite(corners[k])) return;
  }
  for (int k = 0; k < 4; ++k)
    out.push_back(
        {corners[k], us[k], vs[k], look.colour.x, look.colour.y, look.colour.z, look.alpha});
}

// The texture an emitter draws with: the model's texture of its
// replaceable id where it names one, else its texture id.
int TextureOf(const Model& model, const ParticleEmitter2& e) {
  // Id 0 means no replaceable texture. The first texture with the id wins, and an id that no
  // texture carries falls through to the emitter's own texture.
  if (e.replaceableId != 0) {
    const auto& textures = model.texs.textures;
    for (std::size_t i = 0; i < textures.size(); ++i)
      if (static_cast<std::uint32_t>(textures[i].replaceableId) == e.replaceableId)
        return static_cast<int>(i);
  }
  return e.textureId;
}

}  // namespace

std::vector<EffectBatch> BuildEffectBatches(const Model& model, const ParticleSystem& effects,
                                            const CameraInfo& camera) {
  std::vector<EffectBatch> batches;
  // The rotation is brought to unit length first; one of length zero or NaN fails the test and
  // becomes the default Quat.
  const float turn = std::sqrt(Dot(camera.rotation, camera.rotation));
  const Mat4 frame = Mat4::Rotation(turn > 0 ? camera.rotation * (1 / turn) : Quat{});
  const Vec3 toward = frame.Column(0), right = frame.Column(1), up = frame.Column(2);

  const auto pre2 = effects.Pre2();
  for (std::size_t i = 0; i < pre2.size(); ++i) {
    const ParticleSystem::Pre2State& state = pre2[i];
    if (state.particles.empty()) continue;
    const ParticleEmitter2& e = *state.emitter;
    // The reference holds for this pass only: the next emplace_back may move the batches.
    EffectBatch& batch = batches.emplace_back();
    batch.textureId = TextureOf(model, e);
    batch.filterMode = e.filterMode;
    batch.priorityPlane = e.priorityPlane;
    batch.kind = 'p';
    batch.emitter = i;
    // A value that is none of the defined ones counts as head, so each emitter with particles
    // draws at least one kind of quad.
    const bool head = e.headOrTail != ParticleEmitter2::kTail;
    const bool tail =
        e.headOrTail == ParticleEmitter2::kTail || e.headOrTail == ParticleEmitter2::kBoth;
    const bool flat = (static_cast<std::uint32_t>(e.node.type) & kXyQuad) != 0;
    const float tailLength = std::isfinite(e.tailLength) ? e.tailLength : 0;
    // The two bools add up to the quads per particle: 10 particles with head and tail reserve 80
    // vertices.
    batch.quads.reserve(state.particles.size() * 4 * (head + tail));
    for (const EffectParticle& p : state.particles) {
      const ParticleLook look = Pre2LookAt(e, p.age);
      const float half = look.scale / 2;
      if (!std::isfinite(half)) continue;
      const Vec3 at = ParticleSystem::WorldPosition(state, p);
      if (head) {
        const Cell cell = CellOf(Pre2CellAt(e, p.age, false), e.rows, e.columns);
        // A flat quad spans the x and y axes whatever the camera does, and its counter-clockwise
        // side faces +z.
        if (flat)
          AddQuad(batch.quads, at, Vec3{half, 0, 0}, Vec3{0, half, 0}, cell, look);
        else
          AddQuad(batch.quads, at, right * half, up * half, cell, look);
      }
      if (tail) {
        // With velocity (0, 0, 100) and tail length 0.5, `back` is (0, 0, -50). The quad's centre
        // lies 25 below the particle and reaches 25 either way, so it runs from the particle to 50
        // behind it.
        const Vec3 back = ParticleSystem::WorldVelocity(state, p) * (-tailLength);
        // Across the tail and the line of sight; a tail seen end on has
        // no width to show.
        const Vec3 side = Normalized(Cross(back, toward)) * half;
        // The head, if there is one, is already in the list, so only the tail is lost. A NaN side
        // passes this test and is dropped in AddQuad.
        if (Length(side) == 0) continue;
        const Cell cell = CellOf(Pre2CellAt(e, p.age, true), e.rows, e.columns);
        AddQuad(batch.quads, at + back * 0.5f, side, back * 0.5f, cell, look);
      }
    }
  }

  const auto ribbons = effects.Ribbons();
  const auto& materials = model.mtls.materials;
  for (std::size_t i = 0; i < ribbons.size(); ++i) {
    const ParticleSystem::RibbonState& state = ribbons[i];
    const RibbonEmitter& e = *state.emitter;
    if (state.pairs.size() < 2 || e.materialId < 0 ||
        static_cast<std::size_t>(e.materialId) >= materials.size())
      continue;
    const Material& material = materials[static_cast<std::size_t>(e.materialId)];
    // Each layer gets a batch of its own with the same corners again, differing in texture, filter
    // mode and alpha.
    for (const DrawnLayer& layer : LayersToDraw(material, model.version)) {
      EffectBatch& batch = batches.emplace_back();
      batch.textureId = layer.textureId;
      batch.filterMode = layer.filterMode;
      batch.priorityPlane = material.priorityPlane;
      batch.kind = 'r';
      batch.emitter = i;
      // A life span that is zero, negative or not finite becomes 1, so the ages below can be
      // divided by it.
      const float life = e.lifeSpan > 0 && std::isfinite(e.lifeSpan) ? e.lifeSpan : 1;
      for (std::size_t k = 1; k < state.pairs.size(); ++k) {
        const RibbonPair& older = state.pairs[k - 1];
        const RibbonPair& newer = state.pairs[k];
        // A pair that starts a strip is not joined to the one before it, which keeps a gap between
        // separate strips.
        if (newer.startsStrip) continue;
        const Cell cell = CellOf(newer.slot, e.rows, e.columns);
        // With life 2, u0 0.5 and du 0.25, ages 1.5 and 0.5 give u 0.6875 and 0.5625. The cap at 1
        // keeps a pair older than its life inside the cell.
        const float uOld = cell.u0 + cell.du * std::min(older.age / life, 1.0f);
        const float uNew = cell.u0 + cell.du * std::min(newer.age / life, 1.0f);
        const Vec3 corners[4] = {older.below, newer.below, newer.above, older.above};
        if (!Finite(corners[0]) || !Finite(corners[1]) || !Finite(corners[2]) ||
            !Finite(corners[3]))
          continue;
        const float us[4] = {uOld, uNew, uNew, uOld};
        const float vs[4] = {cell.v0 + cell.dv, cell.v0 + cell.dv, cell.v0, cell.v0};
        // Each corner takes colour and alpha from its own pair, so the ribbon shades smoothly
        // between pairs.
        const RibbonPair* by[4] = {&older, &newer, &newer, &older};
        for (int c = 0; c < 4; ++c)
          batch.quads.push_back({corners[c], us[c], vs[c], by[c]->colour.x, by[c]->colour.y,
                                 by[c]->colour.z, by[c]->alpha * layer.alpha});
      }
    }
  }
  // The sort must be stable: within a plane, particles stay ahead of ribbons and a material's
  // layers keep their order.
  std::stable_sort(batches.begin(), batches.end(), [](const EffectBatch& a, const EffectBatch& b) {
    return a.priorityPlane < b.priorityPlane;
  });
  return batches;
}

void DrawEffectBatches(const std::vector<EffectBatch>& batches, const GlTextures& textures,
                       bool textured) {
  if (batches.empty()) return;
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  for (const EffectBatch& batch : batches) {
    if (batch.quads.empty()) continue;
    // The two kinds number their filter modes differently, so the mode must not be read without
    // the kind.
    if (batch.kind == 'r') {
      // A ribbon's layer draws as layers do; its depth stays as it was.
      DrawnLayer layer;
      layer.filterMode = batch.filterMode;
      ApplyLayerState(layer);
      // Set again after ApplyLayerState, so that these hold whatever the layer's state chose.
      glDisable(GL_LIGHTING);
      glDisable(GL_CULL_FACE);
      glDepthMask(GL_FALSE);
    } else {
      // Repeated for each particle batch, because a ribbon batch drawn before it may have changed
      // blending and alpha test.
      glEnable(GL_BLEND);
      glDisable(GL_ALPHA_TEST);
      glDepthMask(GL_FALSE);
      switch (batch.filterMode) {
        case ParticleEmitter2::kAdditive:
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
          break;
        case ParticleEmitter2::kModulate:
          glBlendFunc(GL_ZERO, GL_SRC_COLOR);
          break;
        case ParticleEmitter2::kModulate2x:
          // Source times destination is added twice, so a source of 0.5 leaves the picture as it
          // was.
          glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
          break;
        default:  // blend, alpha key, and modes the game does not define
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
          break;
      }
    }
    if (textured) {
      glEnable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBindTexture(GL_TEXTURE_2D, textures.Name(batch.textureId));
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    glBegin(GL_QUADS);
    for (const EffectVertex& v : batch.quads) {
      // Colour and texture coordinate come before glVertex3f, which takes the current values with
      // it.
      glColor4f(v.r, v.g, v.b, v.a);
      glTexCoord2f(v.u, v.v);
      glVertex3f(v.position.x, v.position.y, v.position.z);
    }
    glEnd();
  }
  ResetLayerState();
  glPopAttrib();
  // These follow the pop, so after a drawing the caller has depth writes on and white as the
  // colour, whatever was set before.
  glDepthMask(GL_TRUE);
  glColor4f(1, 1, 1, 1);
}

}  // namespace quarvel
