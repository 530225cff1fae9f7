// The camera math the view and `render` share, without a context: the
// names of the views, and the ray a double-click casts through the
// picture.
#include "view_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quarvel {
namespace {

TEST(ViewNames, EveryViewReadsBackFromItsNameAndNoOtherWordIsOne) {
  for (NamedView v :
       {NamedView::kStart, NamedView::kFront, NamedView::kBack, NamedView::kLeft, NamedView::kRight,
        NamedView::kTop, NamedView::kBottom, NamedView::kThreeQuarter, NamedView::kCamera}) {
    NamedView back = NamedView::kStart;
    ASSERT_TRUE(NamedViewFrom(NameOf(v), back)) << NameOf(v);
    EXPECT_EQ(back, v);
  }
  NamedView v = NamedView::kFront;
  for (const char* word : {"", "Front", "threequarter", "three quarter", "camera 0", "side"})
    EXPECT_FALSE(NamedViewFrom(word, v)) << word;
}

// A framing of a model whose box is centred on (10, -20, 30).
Framing Framed() {
  Framing f;
  f.framed = true;
  f.centre = {10, -20, 30};
  f.radius = 50;
  return f;
}

class EveryView : public ::testing::TestWithParam<NamedView> {};

TEST_P(EveryView, TheCentreLandsInTheMiddleAndTheRayThroughAPointHitsIt) {
  ViewSettings view;
  view.named = GetParam();
  view.rotationX = 25;
  view.rotationZ = -40;
  view.yaw = 33;
  view.pitch = 12;
  view.scale[0] = view.scale[1] = view.scale[2] = 1.5f;
  if (view.named == NamedView::kCamera)
    view.own = {{200, 50, 90}, {10, -20, 30}, 0.3f, 0.8f, 4, 3000};
  const double aspect = 4.0 / 3;
  const ViewCamera camera = CameraOf(Framed(), view, aspect);
  double x = 9, y = 9;
  ASSERT_TRUE(ProjectPoint(camera, aspect, {10, -20, 30}, x, y));
  EXPECT_NEAR(x, 0, 1e-4);
  EXPECT_NEAR(y, 0, 1e-4);
  // A point off the centre: the ray cast back through where it landed
  // passes through it.
  const Vec3 point{25, -5, 12};
  ASSERT_TRUE(ProjectPoint(camera, aspect, point, x, y));
  Vec3 origin, direction;
  RayThrough(camera, aspect, x, y, origin, direction);
  const Vec3 toPoint = point - origin;
  const Vec3 off = toPoint - direction * Dot(toPoint, direction);
  EXPECT_LT(Length(off), 1e-2f) << "the ray misses by " << Length(off);
  EXPECT_GT(Dot(toPoint, direction), 0) << "the point lies behind the near plane";
}

INSTANTIATE_TEST_SUITE_P(Views, EveryView,
                         ::testing::Values(NamedView::kStart, NamedView::kFront, NamedView::kTop,
                                           NamedView::kBottom, NamedView::kThreeQuarter,
                                           NamedView::kCamera),
                         [](const auto& info) {
                           std::string name(NameOf(info.param));
                           return name == "three-quarter" ? std::string("three_quarter") : name;
                         });

TEST(ViewCamera, TheTurntableKeepsTheVerticalUpOnTheScreenWhateverTheYaw) {
  // Model +Z stays pointing up the screen (eye y > 0, no sideways lean)
  // for any yaw.
  ViewSettings view;
  view.named = NamedView::kFront;
  for (double yaw : {0.0, 45.0, 170.0, -300.0}) {
    view.yaw = yaw;
    const ViewCamera camera = CameraOf(Framed(), view, 1);
    const Vec3 up = TransformDirection(camera.modelView, {0, 0, 1});
    EXPECT_NEAR(up.x, 0, 1e-5) << yaw;
    EXPECT_GT(up.y, 0.99f) << yaw;
  }
}

}  // namespace
}  // namespace quarvel
