// The camera of `render`: billboarded nodes face it as they face the view.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mdx_builder.h"
#include "texture_decode.h"

namespace quarvel::test {
namespace {

// A sprite: a square of 60 units in the y-z plane, facing +x as a
// billboard is modelled, every vertex on bone 0 with node `flags`, and a
// sequence to pose it in.
Bytes Sprite(std::uint32_t flags) {
  MdxBuilder seqs;
  seqs.Text("Stand", 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0}).F32s({0, 0, 0});
  MdxBuilder node;
  node.Text("Glow", 80).I32s({0, -1, static_cast<std::int32_t>(256 | flags)});
  MdxBuilder bone;
  bone.Sized(node).I32s({-1, -1});
  MdxBuilder g;
  g.Tag("VRTX").I32(4).F32s({0, -30, -30, 0, 30, -30, 0, -30, 30, 0, 30, 30});
  g.Tag("NRMS").I32(4).F32s({1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0});
  g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 6});
  g.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3);
  g.Tag("GNDX").I32(4).I8(0).I8(0).I8(0).I8(0);
  g.Tag("MTGC").I32(1).I32(1);
  g.Tag("MATS").I32(1).I32(0).I32s({0, 0, 0});
  g.F32(45).F32s({0, -30, -30}).F32s({0, 30, 30}).I32(0);
  g.Tag("UVAS").I32(1).Tag("UVBS").I32(4).F32s({0, 1, 1, 1, 0, 0, 1, 0});
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("sprite"))
      .Chunk("SEQS", seqs)
      .Chunk("GEOS", MdxBuilder().Sized(g))
      .Chunk("BONE", bone)
      .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0}))
      .Build();
}

class RenderCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quarvel-render-camera-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The pixels of the model rendered untextured at 96 x 96 in its first
  // sequence (or its bind pose, as thumbnails draw it) that are not the
  // background, or -1 when it did not render.
  int Drawn(const std::string& name, const Bytes& model, bool bindPose = false) {
    const std::string in = (dir_ / (name + ".mdx")).string();
    const std::string png = (dir_ / (name + ".png")).string();
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(model.data()),
               static_cast<std::streamsize>(model.size()));
    const std::string command = std::string(QUARVEL_CLI) + " load " + in +
                                " untextured size 96x96 " +
                                (bindPose ? "" : "sequence 0 ") + "render " + png + " >/dev/null";
    const int raw = std::system(command.c_str());
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return -1;
    Image image;
    TextureInfo info;
    std::string error;
    if (!DecodeTextureFile(png, image, info, error)) return -1;
    int count = 0;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) count += std::abs(image.Pixel(x, y)[0] - 239) > 10;
    return count;
  }

  std::filesystem::path dir_;
};

TEST_F(RenderCamera, ABillboardFacesTheCameraOfTheRender) {
  // The render looks along -z; the sprite's plane holds z, so unturned it
  // shows its edge. Turned, it shows its face: about 62 pixels square.
  const int edgeOn = Drawn("plain", Sprite(0));
  const int faceOn = Drawn("billboard", Sprite(0x8));
  ASSERT_GE(edgeOn, 0);
  ASSERT_GE(faceOn, 0);
  EXPECT_LT(edgeOn, 400);
  EXPECT_GT(faceOn, 3000);
}

TEST_F(RenderCamera, ABillboardFacesTheCameraInTheBindPoseToo) {
  // What a thumbnail draws: no sequence, the model as modelled, but the
  // sprite turned to the camera.
  const int edgeOn = Drawn("plain", Sprite(0), true);
  const int faceOn = Drawn("billboard", Sprite(0x8), true);
  ASSERT_GE(edgeOn, 0);
  ASSERT_GE(faceOn, 0);
  EXPECT_LT(edgeOn, 400);
  EXPECT_GT(faceOn, 3000);
}

}  // namespace
}  // namespace quarvel::test
