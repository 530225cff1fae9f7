// What the view draws, read back from its own framebuffer: the lit
// triangles of every geoset over the button-face clear colour.
#include <QFileInfo>
#include <QImage>
#include <QOpenGLWidget>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "viewer_fixture.h"

namespace quarvel::test {
namespace {

// Grey levels of OpenGL's default material under the viewer's light, which
// shines along the view axis: global ambient 0.2 and light ambient 0.7 on
// the material's ambient 0.2, plus the light's diffuse 0.8 on the
// material's diffuse 0.8 where the normal faces the light.
constexpr int kFacingLight = 209;  // (0.04 + 0.14 + 0.64) * 255
constexpr int kAmbientOnly = 46;   // (0.04 + 0.14) * 255
constexpr int kClear = -1;

struct Probe {
  float x, y;  // a model point in the plane z = 0
  int grey;    // kClear: the clear colour
};

struct FrameCase {
  const char* name;
  bool withGeos;
  std::vector<MdxBuilder> geosets;
  std::vector<Probe> probes;  // none: the whole frame is the clear colour
  friend void PrintTo(const FrameCase& c, std::ostream* out) { *out << c.name; }
};

// A triangle around (cx, cy), wound counter-clockwise as the camera sees it.
std::vector<float> Triangle(float cx, float cy, float r) {
  return {cx - r, cy - r, 0, cx + r, cy - r, 0, cx, cy + r, 0};
}

MdxBuilder HighIndexGeoset() {
  // Only the three elements at 2^15 and above are a triangle; every element
  // before them sits far off to the side.
  std::vector<float> xyz(32771 * 3, 0.0f);
  for (std::size_t i = 0; i < 32768; ++i) xyz[i * 3] = 5000;
  const std::vector<float> tri = Triangle(0, 0, 30);
  std::copy(tri.begin(), tri.end(), xyz.begin() + 32768 * 3);
  return GeosetBody(xyz, {32768, 32769, 32770});
}

std::vector<FrameCase> FrameCases() {
  std::vector<float> two = Triangle(-40, 0, 15);
  const std::vector<float> right = Triangle(40, 0, 15);
  two.insert(two.end(), right.begin(), right.end());
  return {
      {"OneLargeTriangleFacingTheCamera",
       true,
       {GeosetBody({-60, -45, 0, 60, -45, 0, 0, 60, 0}, {0, 1, 2})},
       {{0, 0, kFacingLight}, {0, 20, kFacingLight}, {-30, -30, kFacingLight}}},
      // The back is filled too and, with two-sided lighting, lit with the
      // normal turned round: away from the light.
      {"ClockwiseTriangleShowsItsBack",
       true,
       {GeosetBody({-60, -45, 0, 0, 60, 0, 60, -45, 0}, {0, 1, 2})},
       {{0, 0, kAmbientOnly}}},
      {"NoGeosChunk", false, {}, {}},
      {"PvtxCountTwo", true, {GeosetBody(Triangle(0, 0, 40), {0, 1})}, {}},
      {"PvtxCountZero", true, {GeosetBody(Triangle(0, 0, 40), {})}, {}},
      {"ThreeGeosetsAllDrawn",
       true,
       {GeosetBody(Triangle(-50, 0, 12), {0, 1, 2}), GeosetBody(Triangle(0, 0, 12), {0, 1, 2}),
        GeosetBody(Triangle(50, 0, 12), {0, 1, 2})},
       {{-50, 0, kFacingLight},
        {0, 0, kFacingLight},
        {50, 0, kFacingLight},
        {-25, 0, kClear},
        {25, 0, kClear}}},
      // A small triangle at 80 widens the framed box over the skipped one.
      {"IndexOutsideTheVerticesSkipsThatTriangle",
       true,
       {GeosetBody(two, {0, 1, 2, 3, 4, 9}), GeosetBody(Triangle(80, 0, 5), {0, 1, 2})},
       {{-40, 0, kFacingLight}, {40, 0, kClear}, {80, 0, kFacingLight}}},
      {"IndicesFromTwoToTheFifteenth", true, {HighIndexGeoset()}, {{0, 0, kFacingLight}}},
  };
}

class ViewerFrame : public ViewerTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ViewerFrame, DrawsTheGeosetsOverTheClearColour) {
  Open(ModelFile(GetParam().geosets, GetParam().withGeos));
  if (HasFatalFailure()) return;
  const QImage frame = Frame();
  ASSERT_FALSE(frame.isNull());
  const QRgb clear = kButtonFace.rgb();
  const int w = frame.width(), h = frame.height();
  for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
    EXPECT_LE(ColourDistance(frame.pixel(corner), clear), 1)
        << "corner " << corner.x() << "," << corner.y();

  if (GetParam().probes.empty()) {
    int drawn = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) drawn += ColourDistance(frame.pixel(x, y), clear) > 1;
    EXPECT_EQ(drawn, 0) << "pixels other than the clear colour";
  }
  for (const Probe& p : GetParam().probes) {
    const QPoint at = Pixel(p.x, p.y);
    const QRgb expected = p.grey == kClear ? clear : qRgb(p.grey, p.grey, p.grey);
    EXPECT_LE(ColourDistance(frame.pixel(at), expected), 2)
        << "at model point " << p.x << "," << p.y << ": got " << qRed(frame.pixel(at)) << ","
        << qGreen(frame.pixel(at)) << "," << qBlue(frame.pixel(at));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ViewerFrame, ::testing::ValuesIn(FrameCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, NextFrameAfterAnObjImportDrawsTheNewPositions) {
  // Two small triangles well above frame the view over both places the
  // first geoset's triangle takes.
  MdxBuilder frame = GeosetBody(
      {-60, 60, 0, -56, 60, 0, -58, 64, 0, 56, 60, 0, 60, 60, 0, 58, 64, 0}, {0, 1, 2, 3, 4, 5});
  Open(ModelFile({GeosetBody(Triangle(-40, 0, 15), {0, 1, 2}), frame}));
  if (HasFatalFailure()) return;
  const QRgb clear = kButtonFace.rgb();
  QImage before = Frame();
  EXPECT_GT(ColourDistance(before.pixel(Pixel(-40, 0)), clear), 10);
  EXPECT_LE(ColourDistance(before.pixel(Pixel(40, 0)), clear), 1);

  const std::string obj = "v 25.0 -15.0 0.0\nv 55.0 -15.0 0.0\nv 40.0 15.0 0.0\n";
  model.ImportObjText(std::vector<char>(obj.begin(), obj.end()));
  QImage after = Frame();
  EXPECT_LE(ColourDistance(after.pixel(Pixel(-40, 0)), clear), 1);
  // Still lit as loaded: the import keeps the normals.
  EXPECT_LE(
      ColourDistance(after.pixel(Pixel(40, 0)), qRgb(kFacingLight, kFacingLight, kFacingLight)), 2);
}

// A four-sided pyramid, every face its own three corners.
std::vector<float> PyramidCorners() {
  const float apex[3] = {0, 0, 50};
  const float base[4][3] = {{-40, -40, -20}, {40, -40, -20}, {40, 40, -20}, {-40, 40, -20}};
  std::vector<float> xyz;
  for (int side = 0; side < 4; ++side)
    for (const float* p : {base[side], base[(side + 1) % 4], apex}) xyz.insert(xyz.end(), p, p + 3);
  for (int corner : {0, 2, 1, 0, 3, 2}) xyz.insert(xyz.end(), base[corner], base[corner] + 3);
  return xyz;
}

// Gives every corner its face's outward normal, so that each face shows in
// a shade of its own.
void SetFaceNormals(Model& model) {
  const VrtxBlock& v = model.geos.geosets.at(0).vrtx;
  NrmsBlock& n = model.geos.geosets.at(0).nrms;
  for (std::size_t i = 0; i + 3 <= v.x.size(); i += 3) {
    const float ax = v.x[i + 1] - v.x[i], ay = v.y[i + 1] - v.y[i], az = v.z[i + 1] - v.z[i];
    const float bx = v.x[i + 2] - v.x[i], by = v.y[i + 2] - v.y[i], bz = v.z[i + 2] - v.z[i];
    float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    nx /= length, ny /= length, nz /= length;
    for (std::size_t c = i; c < i + 3; ++c) n.x[c] = nx, n.y[c] = ny, n.z[c] = nz;
  }
}

TEST_F(ViewerTest, PyramidAtAFixedAngleMatchesTheBaseline) {
  std::vector<std::uint16_t> indices(18);
  for (std::uint16_t i = 0; i < 18; ++i) indices[i] = i;
  Open(ModelFile({GeosetBody(PyramidCorners(), indices)}));
  if (HasFatalFailure()) return;
  SetFaceNormals(model);
  // A fixed size, so that the picture does not depend on the dialog font.
  // A visible view takes a new size at once: its frame buffer and
  // projection are remade inside the call.
  dialog->View()->resize(320, 240);
  dialog->rotationX = -25;
  dialog->rotationZ = 30;
  const QImage actual = Frame();
  ASSERT_EQ(actual.size(), QSize(320, 240));

  const QString baselinePath = QStringLiteral(QUARVEL_VIEWER_DATA_DIR "/pyramid_baseline.png");
  if (qEnvironmentVariableIsSet("QUARVEL_UPDATE_BASELINE")) {
    ASSERT_TRUE(actual.save(baselinePath));
    GTEST_SKIP() << "baseline written to " << baselinePath.toStdString();
  }
  const QImage baseline = QImage(baselinePath).convertToFormat(QImage::Format_RGB32);
  const std::string actualPath = QFileInfo(QString::fromStdString(ArtifactPath("_actual.png")))
                                     .absoluteFilePath()
                                     .toStdString();
  ASSERT_FALSE(baseline.isNull()) << "no baseline " << baselinePath.toStdString();
  ASSERT_EQ(baseline.size(), actual.size());

  // Rasterisers may differ by a level or two on the odd edge pixel.
  int differing = 0;
  for (int y = 0; y < actual.height(); ++y)
    for (int x = 0; x < actual.width(); ++x)
      differing += ColourDistance(actual.pixel(x, y), baseline.pixel(x, y)) > 8;
  const int allowed = actual.width() * actual.height() / 200;
  if (differing > allowed) actual.save(QString::fromStdString(actualPath));
  EXPECT_LE(differing, allowed) << "pixels differ from the baseline; the actual frame is "
                                << actualPath;
}

}  // namespace
}  // namespace quarvel::test
