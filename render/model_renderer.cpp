/*
 * Draws a model's geosets with fixed-function OpenGL from arrays kept in main memory. Reframe,
 * which Initialize also runs, measures the model and rebuilds buffers_; SetPose overwrites the
 * positions and normals in place, so after a Reframe it has to be called again for a posed model.
 * Draw sets up the camera and takes one of three ways: textured passes, posed triangles without
 * textures, or the model's own Draw into a sink. Effects follow, over whichever was drawn.
 */
#include "model_renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gl_geometry_sink.h"
#include "material_layers.h"
#include "model.h"
#include "model_pose.h"
#include "particle_draw.h"

namespace quarvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The perspective of a vertical field of `degrees`, as glFrustum gives it.
void LoadPerspective(double degrees, double aspect, double nearPlane, double farPlane) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Half the field in radians: degrees / 2 * pi / 180. A field of 90 degrees gives tan(45 degrees)
  // = 1, so top equals nearPlane.
  const double top = nearPlane * std::tan(degrees * kPi / 360.0);
  const double right = top * aspect;
  glFrustum(-right, right, -top, top, nearPlane, farPlane);
  // Callers count on the model-view matrix being the current one on return.
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

ModelRenderer::ModelRenderer(const Model& model) : model_(model) {}

double ModelRenderer::Aspect() const {
  return height_ == 0 ? static_cast<double>(width_)
                      : static_cast<double>(width_) / static_cast<double>(height_);
}

ViewCamera ModelRenderer::Camera(const ViewSettings& view) const {
  return CameraOf(framing_, view, Aspect());
}

void ModelRenderer::SetBackground(const std::array<float, 3>& clearColour, float clearAlpha) {
  glClearColor(clearColour[0], clearColour[1], clearColour[2], clearAlpha);
}

void ModelRenderer::Initialize(const std::array<float, 3>& clearColour, float clearAlpha) {
  SetBackground(clearColour, clearAlpha);
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  Reframe();
}

void ModelRenderer::Reframe() {
  framing_ = FrameModel(model_);
  BuildBuffers();
}

void ModelRenderer::SetPose(const ModelPose* pose) {
  // The look counts in the bind pose too (the stored values); the
  // vertices there are the loaded ones unless billboards turned.
  look_ = pose;
  // A pose that leaves the vertices as loaded makes pose_ null, so the loop below puts the loaded
  // vertices back and the untextured view draws through the sink.
  pose_ = pose && !pose->AsLoaded() ? pose : nullptr;
  // The posed positions and normals replace the loaded ones in the arrays.
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    GeosetBuffers& b = buffers_[i];
    // Buffers and geosets are matched by index, so after geosets are added, removed or resized
    // Reframe must run before this.
    const Geoset& g = model_.geos.geosets[i];
    const std::size_t n = b.positions.size() / 3;
    for (std::size_t v = 0; v < n; ++v) {
      // Checked for each vertex: where the pose holds fewer than the geoset, the remaining
      // vertices keep their loaded places.
      if (pose_ && i < pose_->GeosetCount() && v < pose_->Positions(i).size() &&
          v < pose_->Normals(i).size()) {
        const Vec3 p = pose_->Positions(i)[v], q = pose_->Normals(i)[v];
        b.positions[3 * v] = p.x, b.positions[3 * v + 1] = p.y, b.positions[3 * v + 2] = p.z;
        b.normals[3 * v] = q.x, b.normals[3 * v + 1] = q.y, b.normals[3 * v + 2] = q.z;
      } else {
        b.positions[3 * v] = g.vrtx.x[v], b.positions[3 * v + 1] = g.vrtx.y[v];
        b.positions[3 * v + 2] = g.vrtx.z[v];
        b.normals[3 * v] = g.nrms.x[v], b.normals[3 * v + 1] = g.nrms.y[v];
        b.normals[3 * v + 2] = g.nrms.z[v];
      }
    }
  }
}

float ModelRenderer::GeosetAlpha(std::size_t geoset) const {
  // Read from look_ and not pose_, so that the textured view fades and hides geosets in the bind
  // pose too.
  return look_ && geoset < look_->GeosetCount() ? look_->Alpha(geoset) : 1.0f;
}

void ModelRenderer::DrawPosedUntextured() const {
  // As the untextured view draws the loaded model: a batch per triangle, a
  // normal before each corner; a geoset its animation hides is left out.
  for (std::size_t i = 0; i < buffers_.size(); ++i) {
    if (GeosetAlpha(i) <= 0) continue;
    const GeosetBuffers& b = buffers_[i];
    for (std::size_t t = 0; t + 3 <= b.indices.size(); t += 3) {
      glBegin(GL_TRIANGLES);
      for (int c = 0; c < 3; ++c) {
        const std::size_t v = b.indices[t + static_cast<std::size_t>(c)];
        glNormal3fv(b.normals.data() + 3 * v);
        glVertex3fv(b.positions.data() + 3 * v);
      }
      glEnd();
    }
  }
}

void ModelRenderer::SetTextures(const std::vector<ModelTexture>& textures) {
  textures_.Upload(textures);
}

void ModelRenderer::ReleaseGl() { textures_.Release(); }

void ModelRenderer::BuildBuffers() {
  buffers_.clear();
  buffers_.reserve(model_.geos.geosets.size());
  for (const Geoset& g : model_.geos.geosets) {
    GeosetBuffers& b = buffers_.emplace_back();
    // The loop below reads positions and normals up to n, so n must not exceed the length of
    // either.
    const std::size_t n = DrawnVertices(g.vrtx, g.nrms);
    b.positions.resize(3 * n);
    b.normals.resize(3 * n);
    for (std::size_t v = 0; v < n; ++v) {
      b.positions[3 * v] = g.vrtx.x[v];
      b.positions[3 * v + 1] = g.vrtx.y[v];
      b.positions[3 * v + 2] = g.vrtx.z[v];
      b.normals[3 * v] = g.nrms.x[v];
      b.normals[3 * v + 1] = g.nrms.y[v];
      b.normals[3 * v + 2] = g.nrms.z[v];
    }
    // A set shorter than the vertices gives the rest the origin's corner.
    for (const UvbsBlock& set : g.uvbs) {
      // Sized for all n vertices, because OpenGL reads a pair for any index drawn. With 4 vertices
      // and 3 stored pairs, uv has 8 floats and the last two stay 0.
      std::vector<float>& uv = b.uvs.emplace_back(2 * n, 0.0f);
      for (std::size_t v = 0; v < n && v < set.u.size(); ++v) {
        uv[2 * v] = set.u[v];
        uv[2 * v + 1] = set.v[v];
      }
    }
    // The indices are kept 16 bits wide, which the GL_UNSIGNED_SHORT of DrawTextured depends on.
    g.ForEachDrawnTriangle([&](const std::uint16_t* corner) {
      b.indices.insert(b.indices.end(), corner, corner + 3);
    });
  }
}

const std::vector<std::uint16_t>& ModelRenderer::DrawnCorners(std::size_t geoset) const {
  // Static, so that the reference returned for a geoset out of range outlives the call.
  static const std::vector<std::uint16_t> kNone;
  return geoset < buffers_.size() ? buffers_[geoset].indices : kNone;
}

// Works in two stages. The first collects a pass for each visible layer, with the pose's look
// already applied, into an opaque and a blended list; the second draws the opaque list, then the
// blended one, whose layers mix with the colours already there and write no depth. Within a list
// the passes keep the order of geosets and of layers, which a material's stacked layers need.
void ModelRenderer::DrawTextured() const {
  struct Pass {
    std::size_t geoset;
    DrawnLayer layer;
    const Mat4* textureMatrix;  // the layer's texture animation, or null
  };
  std::vector<Pass> opaque, blended;
  const auto& materials = model_.mtls.materials;
  for (std::size_t i = 0; i < model_.geos.geosets.size() && i < buffers_.size(); ++i) {
    if (buffers_[i].indices.empty()) continue;
    const float geosetAlpha = GeosetAlpha(i);
    if (geosetAlpha <= 0) continue;
    const std::int32_t materialId = model_.geos.geosets[i].mats.trailer[0];
    // The default DrawnLayer used below has texture index -1, for which GlTextures::Name returns
    // the checker.
    if (materialId < 0 || static_cast<std::size_t>(materialId) >= materials.size()) {
      // No material to draw it with: the missing texture shows it.
      opaque.push_back({i, DrawnLayer{}, nullptr});
      continue;
    }
    const auto material = static_cast<std::size_t>(materialId);
    for (DrawnLayer layer : LayersToDraw(materials[material], model_.version)) {
      // The pose's look: the alpha, texture and texture animation in force.
      const Mat4* textureMatrix = nullptr;
      // layer.index is the place in the material, not among the drawn layers, so it still matches
      // the pose when LayersToDraw leaves some out. A layer the pose does not cover keeps its
      // stored values.
      if (look_ && material < look_->MaterialCount() && layer.index < look_->LayerCount(material)) {
        const LayerLook& look = look_->Layer(material, layer.index);
        layer.alpha = look.alpha;
        layer.textureId = look.textureId;
        if (look.animated) textureMatrix = &look.textureMatrix;
      }
      if (layer.alpha <= 0) continue;
      // A geoset its animation fades is blended in, whatever its layers.
      layer.alpha *= geosetAlpha;
      // A layer of alpha 0.8 in a geoset of 0.5 is drawn at 0.4. An opaque or alpha-tested layer
      // turns into a blend, which moves it to the blended list and stops its depth writing; a
      // layer that blends already keeps its mode.
      if (geosetAlpha < 1 && !Blends(layer.filterMode)) layer.filterMode = Layer::kBlend;
      if (look_ && i < look_->GeosetCount()) layer.colour = look_->Colour(i);
      (Blends(layer.filterMode) ? blended : opaque).push_back({i, layer, textureMatrix});
    }
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // The texture matrix is loaded only where a layer's differs from the
  // last one's.
  bool textureMoved = false;
  for (const std::vector<Pass>* passes : {&opaque, &blended}) {
    for (const Pass& pass : *passes) {
      const GeosetBuffers& b = buffers_[pass.geoset];
      // For three passes with, without and without a matrix, the first loads its own, the second
      // the identity and the third nothing.
      if (pass.textureMatrix || textureMoved) {
        glMatrixMode(GL_TEXTURE);
        if (pass.textureMatrix)
          glLoadMatrixf(pass.textureMatrix->m);
        else
          glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        textureMoved = pass.textureMatrix != nullptr;
      }
      ApplyLayerState(pass.layer);
      glBindTexture(GL_TEXTURE_2D, textures_.Name(pass.layer.textureId));
      // OpenGL keeps only the addresses and reads the arrays during glDrawElements, so buffers_
      // must not change in between.
      glVertexPointer(3, GL_FLOAT, 0, b.positions.data());
      glNormalPointer(GL_FLOAT, 0, b.normals.data());
      // A set the geoset lacks falls back to its first.
      const std::size_t set = pass.layer.coordId < b.uvs.size() ? pass.layer.coordId : 0;
      // The array is switched for each pass, since geosets with and without coordinates share this
      // loop. Without any, set is 0 but is not used as an index.
      if (b.uvs.empty()) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoord2f(0, 0);
      } else {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, b.uvs[set].data());
      }
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indices.size()), GL_UNSIGNED_SHORT,
                     b.indices.data());
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  // The effects are drawn after this and would otherwise inherit the last layer's texture matrix.
  if (textureMoved) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  ResetLayerState();
}

void ModelRenderer::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  glViewport(0, 0, width, height);

  // Needs the size stored above and the framing, so Initialize comes before the first Resize. The
  // values are kept for Draw to compare with.
  projection_ = {kFieldOfView, Aspect(), kNearPlane, framing_.FarPlane(Aspect())};
  LoadPerspective(projection_[0], projection_[1], projection_[2], projection_[3]);
  // Resets the model-view matrix, which LoadPerspective left current; Draw multiplies each camera
  // onto this identity.
  glLoadIdentity();

  const GLfloat ambient[] = {0.7f, 0.7f, 0.7f, 1.0f};
  const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);

  // Back faces are lit with their normals reversed, which matters for two-sided layers, drawn
  // without culling.
  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);

  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
}

void ModelRenderer::Draw(const ViewSettings& view) const {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const ViewCamera camera = Camera(view);
  // Loaded again only when the camera's perspective differs from the last.
  const std::array<double, 4> projection = {camera.fieldOfView, Aspect(), camera.nearPlane,
                                            camera.farPlane};
  // Comparing doubles exactly is enough here: the slightest difference merely loads the matrix
  // once more.
  if (projection != projection_) {
    LoadPerspective(projection[0], projection[1], projection[2], projection[3]);
    projection_ = projection;
  }
  // The matching pop brings the identity back, so that cameras do not pile up from frame to frame.
  glPushMatrix();
  glMultMatrixf(camera.modelView.m);
  // With textures asked for but none uploaded, the untextured drawing stands in.
  if (view.textured && !textures_.Empty()) {
    DrawTextured();
  } else {
    glColor3f(1.0f, 1.0f, 0.5f);
    glPointSize(2.0f);
    if (pose_) {
      DrawPosedUntextured();
    } else {
      GlGeometrySink sink;
      model_.Draw(sink);
    }
  }
  // Comes before the pop, so the effects share the model's camera matrix, and takes its billboards
  // from the same view settings.
  if (effects_)
    DrawEffectBatches(BuildEffectBatches(model_, *effects_, Camera(view).billboards), textures_,
                      view.textured && !textures_.Empty());
  glPopMatrix();
}

}  // namespace quarvel
