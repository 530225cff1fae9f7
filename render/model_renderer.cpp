#include "model_renderer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "gl_geometry_sink.h"
#include "model.h"

namespace quarvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The half angle of the narrower of the view's two fields: the vertical one
// is 45 degrees, the horizontal one narrower when the view is taller than
// wide.
double HalfAngle(double aspect) {
  const double vertical = ModelRenderer::kFieldOfView * kPi / 360.0;
  if (aspect >= 1.0 || aspect <= 0.0) return vertical;
  return std::atan(std::tan(vertical) * aspect);
}

}  // namespace

double Framing::Distance(double aspect) const {
  if (!framed) return ModelRenderer::kFixedDistance;
  // A point model still needs a camera in front of it, beyond the near plane.
  const double r = std::max(static_cast<double>(radius), 1.0);
  return r / std::sin(HalfAngle(aspect));
}

double Framing::FarPlane(double aspect) const {
  if (!framed) return ModelRenderer::kFixedFarPlane;
  const double far = (Distance(aspect) + std::max(static_cast<double>(radius), 1.0)) * 1.05;
  return std::max(far, ModelRenderer::kFixedFarPlane);
}

Framing FrameModel(const Model& model) {
  float low[3], high[3];
  for (int c = 0; c < 3; ++c) {
    low[c] = std::numeric_limits<float>::infinity();
    high[c] = -std::numeric_limits<float>::infinity();
  }
  bool any = false;
  // The vertices the drawing reaches: those of whole triangles whose
  // corners lie inside both the vertex and the normal arrays, and finite.
  for (const Geoset& g : model.geos.geosets) {
    const std::size_t limit = std::min(g.vrtx.x.size(), g.nrms.x.size());
    const auto& idx = g.pvtx.indices;
    for (std::size_t t = 0; t + 3 <= idx.size(); t += 3) {
      if (idx[t] >= limit || idx[t + 1] >= limit || idx[t + 2] >= limit) continue;
      for (int k = 0; k < 3; ++k) {
        const std::size_t v = idx[t + k];
        const float p[3] = {g.vrtx.x[v], g.vrtx.y[v], g.vrtx.z[v]};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        for (int c = 0; c < 3; ++c) {
          low[c] = std::min(low[c], p[c]);
          high[c] = std::max(high[c], p[c]);
        }
        any = true;
      }
    }
  }
  Framing f;
  if (!any) return f;
  f.framed = true;
  double squared = 0;
  for (int c = 0; c < 3; ++c) {
    f.centre[c] = static_cast<float>((static_cast<double>(low[c]) + high[c]) / 2);
    const double half = (static_cast<double>(high[c]) - low[c]) / 2;
    squared += half * half;
  }
  f.radius = static_cast<float>(std::sqrt(squared));
  return f;
}

ModelRenderer::ModelRenderer(const Model& model) : model_(model) {}

void ModelRenderer::Initialize(const std::array<float, 3>& clearColour) {
  glClearColor(clearColour[0], clearColour[1], clearColour[2], 1.0f);
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);
  Reframe();
}

void ModelRenderer::Reframe() { framing_ = FrameModel(model_); }

void ModelRenderer::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  glViewport(0, 0, width, height);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double aspect = height == 0 ? static_cast<double>(width)
                                    : static_cast<double>(width) / static_cast<double>(height);
  // The perspective of a 45 degree vertical field, as glFrustum gives it.
  const double top = kNearPlane * std::tan(kFieldOfView * kPi / 360.0);
  const double right = top * aspect;
  glFrustum(-right, right, -top, top, kNearPlane, framing_.FarPlane(aspect));

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const GLfloat ambient[] = {0.7f, 0.7f, 0.7f, 1.0f};
  const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);

  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);

  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
}

void ModelRenderer::Draw(const ViewSettings& view) const {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  const double aspect = height_ == 0 ? static_cast<double>(width_)
                                     : static_cast<double>(width_) / static_cast<double>(height_);
  glTranslated(0.0, 0.0, -framing_.Distance(aspect));
  glRotated(view.rotationX, 1.0, 0.0, 0.0);
  glRotated(view.rotationZ, 0.0, 0.0, 1.0);
  glScalef(view.scale[0], view.scale[1], view.scale[2]);
  // The model turns and zooms about the middle of its box.
  glTranslatef(-framing_.centre[0], -framing_.centre[1], -framing_.centre[2]);
  glColor3f(1.0f, 1.0f, 0.5f);
  glPointSize(2.0f);
  GlGeometrySink sink;
  model_.Draw(sink);
  glPopMatrix();
}

}  // namespace quarvel
