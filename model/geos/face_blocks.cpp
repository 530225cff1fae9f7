/*
 * Sends each triangle that passes the corner check to the sink as its own begin/end run, so a
 * skipped one sends nothing.
 */
#include "geos/face_blocks.h"

namespace quarvel {

void PvtxBlock::DrawFaces(const VrtxBlock& vrtx, const NrmsBlock& nrms, GeometrySink& sink) const {
  ForEachDrawnTriangle(DrawnVertices(vrtx, nrms), [&](const std::uint16_t* corner) {
    sink.BeginTriangles();
    for (int c = 0; c < 3; ++c) {
      nrms.SendNormal(sink, corner[c]);
      sink.Vertex(vrtx.x[corner[c]], vrtx.y[corner[c]], vrtx.z[corner[c]]);
    }
    sink.End();
  });
}

}  // namespace quarvel
