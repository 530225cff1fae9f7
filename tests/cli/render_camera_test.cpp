// The camera of `render`: billboarded nodes face it as they face the view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_run.h"
#include "mdx_builder.h"
#include "record_builders.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

class RenderCamera : public CliFolder {
 protected:
  // The pixels of the model rendered untextured at 96 x 96 in its first
  // sequence (or its bind pose, as thumbnails draw it) that are not the
  // background, or -1 when it did not render.
  int Drawn(const std::string& name, const Bytes& model, bool bindPose = false) {
    const std::string in = Put(name + ".mdx", model);
    const std::string png = Path(name + ".png");
    if (Cli("load " + in + " untextured size 96x96 " + (bindPose ? "" : "sequence 0 ") + "render " +
            png)
            .status != 0)
      return -1;
    Image image;
    TextureInfo info;
    std::string error;
    if (!DecodeTextureFile(png, image, info, error)) return -1;
    int count = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) count += std::abs(image.Pixel(x, y)[0] - 239) > 10;
    return count;
  }
};

TEST_F(RenderCamera, ABillboardFacesTheCameraOfTheRender) {
  // The render looks along -z; the sprite's plane holds z, so unturned it
  // shows its edge. Turned, it shows its face: about 62 pixels square.
  const int edgeOn = Drawn("plain", SpriteModel(0));
  const int faceOn = Drawn("billboard", SpriteModel(0x8));
  ASSERT_GE(edgeOn, 0);
  ASSERT_GE(faceOn, 0);
  EXPECT_LT(edgeOn, 400);
  EXPECT_GT(faceOn, 3000);
}

TEST_F(RenderCamera, ABillboardFacesTheCameraInTheBindPoseToo) {
  // What a thumbnail draws: no sequence, the model as modelled, but the
  // sprite turned to the camera.
  const int edgeOn = Drawn("plain", SpriteModel(0), true);
  const int faceOn = Drawn("billboard", SpriteModel(0x8), true);
  ASSERT_GE(edgeOn, 0);
  ASSERT_GE(faceOn, 0);
  EXPECT_LT(edgeOn, 400);
  EXPECT_GT(faceOn, 3000);
}

}  // namespace
}  // namespace quarvel::test
