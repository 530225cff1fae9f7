// Sends the model's triangles to the current OpenGL context in immediate
// mode, each triangle its own begin/end pair.
#pragma once

#include "tree/tree_view.h"

namespace quarvel {

class GlGeometrySink final : public GeometrySink {
 public:
  void BeginTriangles() override;
  void Normal(float x, float y, float z) override;
  void Vertex(float x, float y, float z) override;
  void End() override;
};

}  // namespace quarvel
