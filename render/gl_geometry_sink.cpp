/*
 * Passes the sink's calls straight on to immediate-mode OpenGL, where a normal applies to the
 * vertices sent after it.
 */
#include "gl_geometry_sink.h"

#include <GL/gl.h>

namespace quarvel {

void GlGeometrySink::BeginTriangles() { glBegin(GL_TRIANGLES); }

void GlGeometrySink::Normal(float x, float y, float z) { glNormal3f(x, y, z); }

void GlGeometrySink::Vertex(float x, float y, float z) { glVertex3f(x, y, z); }

void GlGeometrySink::End() { glEnd(); }

}  // namespace quarvel
