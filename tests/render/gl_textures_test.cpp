// The model's textures as texture objects: entries sharing their pixels
// share one object, uploaded once.
#include "gl_textures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "offscreen_context.h"

namespace quarvel::test {
namespace {

TEST(GlTextures, EntriesSharingPixelsShareOneTextureObject) {
  OffscreenContext context;
  std::string error;
  if (!context.Create(8, 8, error)) GTEST_SKIP() << error;
  Image skin;
  skin.width = skin.height = 2;
  skin.rgba.assign(16, 200);
  const TexturePixels shared(std::make_shared<const Image>(skin));
  std::vector<ModelTexture> textures(23);
  for (int i = 0; i < 20; ++i) textures[i].image = shared;
  textures[20].image = skin;             // the same pixels, but a copy of their own
  textures[21].image = TexturePixels();  // none: the checker
  textures[22].image = shared;
  GlTextures gl;
  gl.Upload(textures);
  std::set<unsigned> names;
  for (int i = 0; i < 23; ++i) names.insert(gl.Name(i));
  EXPECT_EQ(names.size(), 3u) << "the shared pixels, the copy, the checker";
  for (int i = 1; i < 20; ++i) EXPECT_EQ(gl.Name(i), gl.Name(0)) << i;
  EXPECT_EQ(gl.Name(22), gl.Name(0));
  EXPECT_NE(gl.Name(20), gl.Name(0));
  EXPECT_EQ(gl.Name(21), gl.Name(99)) << "the checker";
  for (unsigned name : names) EXPECT_TRUE(glIsTexture(name)) << name;
  gl.Release();
  for (unsigned name : names) EXPECT_FALSE(glIsTexture(name)) << name;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace quarvel::test
