// The view's own menus and what they remember: the named views and the
// model's cameras, wheel zoom, the turntable, the spin switch, centring by
// double-click, team colour and background, the status line, resizing.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string>

#include "expected_view.h"
#include "record_builders.h"
#include "resources.h"
#include "viewer_fixture.h"

namespace quarvel::test {
namespace {

using Dialog = ModelViewerDialog;

// Flattens the corner points to x, y, z floats and widens the triangle indices to the 16 bits that
// GeosetBody is given.
MdxBuilder CornerGeoset() {
  std::vector<float> xyz;
  for (const V3& c : kCornerPoints)
    for (double v : {c.x, c.y, c.z}) xyz.push_back(static_cast<float>(v));
  return MdxBuilder().Sized(GeosetBody(
      xyz, std::vector<std::uint16_t>(kCornerTriangles.begin(), kCornerTriangles.end())));
}

// A camera record: name, position, field of view, far and near clip,
// target.
MdxBuilder CameraBytes(std::string_view name, V3 position, float fov, float farClip, float nearClip,
                       V3 target) {
  MdxBuilder b;
  b.Text(name, 80)
      .F32s({static_cast<float>(position.x), static_cast<float>(position.y),
             static_cast<float>(position.z)})
      .F32(fov)
      .F32(farClip)
      .F32(nearClip)
      .F32s({static_cast<float>(target.x), static_cast<float>(target.y),
             static_cast<float>(target.z)});
  return Inclusive(b);
}

// The corner model with a good camera "Portrait" and one on its own target,
// "Broken".
Bytes CornerModel(bool withCameras = false) {
  MdxBuilder file;
  file.Header(4, 800).Chunk("MODL", ModlBody("corner"));
  file.Chunk("GEOS", CornerGeoset());
  // Without cameras the file has no CAMS chunk at all, which lets a test reopen the viewer on a
  // model that lacks the remembered camera.
  if (withCameras) {
    MdxBuilder cams;
    // The order sets the indices the tests use: Portrait is camera 0, Broken is camera 1, and 2 is
    // past the end.
    cams.Append(CameraBytes("Portrait", {150, 90, 60}, 0.6f, 1000, 8, {10, 10, 30}));
    cams.Append(CameraBytes("Broken", {5, 5, 5}, 0.6f, 1000, 8, {5, 5, 5}));
    file.Chunk("CAMS", cams);
  }
  return file.Build();
}

// The text must match exactly, mnemonic ampersand included: "&Left" is found, "Left" is not.
// Entries of submenus are not searched. Gives null when nothing matches, so a caller that triggers
// the result directly relies on the entry being there.
QAction* Entry(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

// Judges a picture by its outline: the pixels drawn are compared with a mask computed from the
// camera that the test expects. The tests ask for a share of overlap and not for equal pixels, so
// small differences at the edges don't fail them.
class Views : public ViewerTest {
 protected:
  // The view's pixels that are not the background.
  std::vector<bool> Silhouette() {
    // This mask has the size of the frame, while Expected uses the size of the widget, so
    // comparing the two presumes a device pixel ratio of 1.
    const QImage image = Frame();
    std::vector<bool> mask(static_cast<std::size_t>(image.width()) * image.height());
    // A pixel counts as model when some channel differs from the background by more than 20. A
    // model colour closer than that would leave a hole in the mask.
    const QRgb back = dialog->Background().rgb();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        mask[static_cast<std::size_t>(y) * image.width() + x] =
            ColourDistance(image.pixel(x, y), back) > 20;
    return mask;
  }
  std::vector<bool> Expected(const Eye& eye) const {
    return ExpectedMask(eye, dialog->View()->width(), dialog->View()->height());
  }
  // Closes the dialog as the user does and opens a new one on the same
  // model: what was remembered comes back.
  void Reopen(const Bytes& bytes) {
    // The old dialog is gone before Open loads `model` again, so no viewer is alive while the
    // model changes. Open is told not to stop the spin, because its click and its zeroed angles
    // would hide what was restored.
    dialog->reject();
    dialog.reset();
    Open(bytes, false);
  }
};

// One menu entry with the view it must choose, the side it looks from and its shortcut.
// `direction` points from the model to the eye; `up` must not be parallel to it, which is why Top
// and Bottom use +X where the others use +Z.
struct ViewCase {
  const char* entry;
  NamedView view;
  V3 direction, up;
  int key;
  Qt::KeyboardModifiers modifiers;
};
// GoogleTest finds this by argument type and names the entry in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.entry; }

class ViewEntries : public Views, public ::testing::WithParamInterface<ViewCase> {};

// Reaches each view twice, first by its menu entry and then by its shortcut. The reset in between
// returns to the start state, so the second check can't pass on what the first one left behind.
TEST_P(ViewEntries, LookFromTheirSideStandStillAndHaveAShortcut) {
  const ViewCase& c = GetParam();
  Open(CornerModel(), false);
  if (HasFatalFailure()) return;
  QAction* action = Entry(dialog->ViewMenu(), QString::fromLatin1(c.entry));
  ASSERT_NE(action, nullptr) << c.entry;
  EXPECT_FALSE(action->shortcut().isEmpty()) << "no shortcut shown in the menu";
  action->trigger();
  EXPECT_EQ(dialog->ChosenView(), c.view);
  EXPECT_TRUE(action->isChecked());
  EXPECT_FALSE(dialog->Spinning()) << "a chosen view stands still";
  const std::vector<bool> drawn = Silhouette();
  const std::vector<bool> expected = Expected(NamedEye(c.direction, c.up));
  // The boxes check size and place, the masks below check the shape as well: a wrong side could
  // fill a similar box with another outline.
  EXPECT_GE(
      Overlap(BoxOf(drawn, dialog->View()->width()), BoxOf(expected, dialog->View()->width())),
      0.8);
  EXPECT_GE(Overlap(drawn, expected), 0.8);

  // Reset view: the start state, spinning again; then the shortcut.
  Entry(dialog->ViewMenu(), QStringLiteral("Reset &view"))->trigger();
  EXPECT_EQ(dialog->ChosenView(), NamedView::kStart);
  EXPECT_TRUE(dialog->Spinning());
  dialog->activateWindow();
  // Qt matches a shortcut only while its window is active, so the key press has to wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  QTest::keyClick(dialog->View(), c.key, c.modifiers);
  EXPECT_EQ(dialog->ChosenView(), c.view)
      << "the shortcut " << action->shortcut().toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Menu, ViewEntries,
    ::testing::Values(
        ViewCase{"&Front", NamedView::kFront, {1, 0, 0}, {0, 0, 1}, Qt::Key_1, {}},
        ViewCase{"&Back", NamedView::kBack, {-1, 0, 0}, {0, 0, 1}, Qt::Key_1, Qt::ControlModifier},
        ViewCase{"&Left", NamedView::kLeft, {0, 1, 0}, {0, 0, 1}, Qt::Key_3, {}},
        ViewCase{
            "&Right", NamedView::kRight, {0, -1, 0}, {0, 0, 1}, Qt::Key_3, Qt::ControlModifier},
        ViewCase{"&Top", NamedView::kTop, {0, 0, 1}, {1, 0, 0}, Qt::Key_7, {}},
        ViewCase{
            "Botto&m", NamedView::kBottom, {0, 0, -1}, {1, 0, 0}, Qt::Key_7, Qt::ControlModifier},
        ViewCase{"T&hree-quarter", NamedView::kThreeQuarter, {2, 1, 1}, {0, 0, 1}, Qt::Key_5, {}}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in a test name, so the rest is
      // dropped: "T&hree-quarter" becomes "Threequarter". The cast keeps std::isalpha defined
      // where char is signed.
      std::string name;
      for (const char* p = info.param.entry; *p; ++p)
        if (std::isalpha(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

TEST_F(Views, CamerasAreListedByNameAndOneThatCannotBeLookedThroughIsDisabled) {
  Open(CornerModel(true), false);
  if (HasFatalFailure()) return;
  QAction* portrait = Entry(dialog->ViewMenu(), QStringLiteral("Portrait"));
  QAction* broken = Entry(dialog->ViewMenu(), QStringLiteral("Broken"));
  ASSERT_NE(portrait, nullptr);
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(portrait->isEnabled());
  EXPECT_FALSE(broken->isEnabled());
  EXPECT_TRUE(broken->toolTip().contains(QStringLiteral("position is its target")))
      << broken->toolTip().toStdString();
  // Camera 1 is the broken one and camera 2 doesn't exist. Both are refused, and a refusal leaves
  // the current view as it was.
  EXPECT_FALSE(dialog->ChooseView(NamedView::kCamera, 1));
  EXPECT_FALSE(dialog->ChooseView(NamedView::kCamera, 2));
  EXPECT_EQ(dialog->ChosenView(), NamedView::kStart);

  portrait->trigger();
  EXPECT_EQ(dialog->ChosenView(), NamedView::kCamera);
  EXPECT_EQ(dialog->ChosenCamera(), 0);
  // Repeats the numbers CornerModel gives Portrait, with +Z up; a change there has to be made here
  // too.
  const std::vector<bool> expected = Expected({{150, 90, 60}, {10, 10, 30}, {0, 0, 1}, 0.6});
  EXPECT_GE(Overlap(Silhouette(), expected), 0.8);
}

TEST_F(Views, TheChosenViewTeamColourBackgroundAndTextureComeBackAfterARestart) {
  Open(CornerModel(true), false);
  if (HasFatalFailure()) return;
  Entry(dialog->ViewMenu(), QStringLiteral("&Left"))->trigger();
  Entry(dialog->TeamMenu(), QStringLiteral("Violet"))->trigger();
  Entry(dialog->BackgroundMenu(), QStringLiteral("&Dark"))->trigger();
  // The settings start out empty and the texture off, so one click turns it on.
  QTest::mouseClick(qobject_cast<QAbstractButton*>(res::Control(*dialog, Dialog::kTextureButton)),
                    Qt::LeftButton);
  Reopen(CornerModel(true));
  if (HasFatalFailure()) return;
  EXPECT_EQ(dialog->ChosenView(), NamedView::kLeft);
  EXPECT_FALSE(dialog->Spinning());
  EXPECT_EQ(dialog->TeamColourIndex(), 15);
  EXPECT_TRUE(Entry(dialog->TeamMenu(), QStringLiteral("Violet"))->isChecked());
  EXPECT_EQ(dialog->BackgroundChoice(), Dialog::BackgroundKind::kDark);
  // The flag and the button are checked separately, since one could be restored without the other.
  EXPECT_TRUE(dialog->textured);
  auto* texture = qobject_cast<QAbstractButton*>(res::Control(*dialog, Dialog::kTextureButton));
  EXPECT_TRUE(texture->isChecked()) << "the Texture button shows it is pressed";
  // The corner pixel lies outside the model and so shows the plain background.
  EXPECT_EQ(QColor(Frame().pixel(0, 0)), QColor::fromRgb(Dialog::kDarkBackground));
  // Untextured again: the missing texture's black squares would pass for
  // the dark background.
  QTest::mouseClick(texture, Qt::LeftButton);
  EXPECT_FALSE(texture->isChecked());
  const std::vector<bool> expected = Expected(NamedEye({0, 1, 0}, {0, 0, 1}));
  EXPECT_GE(Overlap(Silhouette(), expected), 0.8);

  // A camera is remembered by its index; the start state chosen again is
  // the start state, spinning.
  Entry(dialog->ViewMenu(), QStringLiteral("Portrait"))->trigger();
  // This reopening has to restore the camera's index as well as the kind of view, since kCamera
  // alone doesn't say which one.
  Reopen(CornerModel(true));
  if (HasFatalFailure()) return;
  EXPECT_EQ(dialog->ChosenView(), NamedView::kCamera);
  EXPECT_EQ(dialog->ChosenCamera(), 0);
  // A model without that camera opens in the start state.
  Reopen(CornerModel(false));
  if (HasFatalFailure()) return;
  EXPECT_EQ(dialog->ChosenView(), NamedView::kStart);
  EXPECT_TRUE(dialog->Spinning());
}

// One wheel notch is a delta of 120 and multiplies the scale by 1.1. Two notches back from there
// give 1.1 / 1.1 / 1.1, which is 1 / 1.1 or about 0.909, so the model ends up smaller than it
// began.
TEST_F(Views, TheWheelZoomsLikeTheButtonsAndTheModelGrows) {
  Open(CornerModel(), false);
  if (HasFatalFailure()) return;
  // A chosen view stands still, so the areas measured below differ by the zoom alone.
  dialog->ChooseView(NamedView::kFront);
  const int before = BoxOf(Silhouette(), dialog->View()->width()).Area();
  const QPointF at(100, 100);
  const auto wheel = [&](int delta) {
    QWheelEvent event(at, dialog->View()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(dialog->View(), &event);
  };
  wheel(120);
  for (float s : dialog->scale) EXPECT_FLOAT_EQ(s, 1.1f);
  const int after = BoxOf(Silhouette(), dialog->View()->width()).Area();
  // The area grows with the square of the width, about 1.21 times for 1.1; asking for 1.15 leaves
  // room for whole pixels.
  EXPECT_GT(after, before * 1.15) << "one notch in shows the model about 1.1 times as wide";
  wheel(-240);
  for (float s : dialog->scale) EXPECT_NEAR(s, 1 / 1.1f, 1e-5f);
  EXPECT_LT(BoxOf(Silhouette(), dialog->View()->width()).Area(), before);
}

// A drag turns the view one degree per pixel. From (100, 100) to (130, 110) is 30 right and 10
// down, which gives yaw -30 and pitch 10. A chosen view keeps these angles apart from the start
// state's rotation.
TEST_F(Views, DraggingAChosenViewIsATurntableAndCtrlTurnsItFreely) {
  Open(CornerModel(), false);
  if (HasFatalFailure()) return;
  dialog->ChooseView(NamedView::kFront);
  QWidget* view = dialog->View();
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(view, QPoint(130, 110));
  EXPECT_EQ(dialog->yaw, -30.0) << "dragging right turns the model right";
  EXPECT_EQ(dialog->pitch, 10.0);
  EXPECT_EQ(dialog->rotationX, 0.0) << "the start state's angles stay";
  // Far down: the tilt stops at straight above.
  QTest::mouseMove(view, QPoint(130, 300));
  // 200 pixels below the press would be a pitch of 200; without Ctrl it is held at 90.
  EXPECT_EQ(dialog->pitch, 90.0);
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(130, 300));
  // The top view, reached from the front: +Z still points up the screen
  // before the top, the model's front at the bottom of the picture.
  QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
  // QTest::mouseMove takes no modifiers, so the move with Ctrl is built by hand. A move has no
  // button of its own, hence NoButton, while the held left button goes into the button state.
  QMouseEvent move(QEvent::MouseMove, QPointF(100, 150), view->mapToGlobal(QPointF(100, 150)),
                   Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  QCoreApplication::sendEvent(view, &move);
  // The drag starts from the pitch of 90 left by the one before, and 50 pixels down make it 140.
  EXPECT_EQ(dialog->pitch, 140.0) << "with Ctrl it turns over the top";
  QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 150));

  // The Spin switch: a chosen view spins about the vertical alone.
  dialog->ChooseView(NamedView::kFront);
  dialog->SpinAction()->trigger();
  ASSERT_TRUE(dialog->Spinning());
  // The ticks are sent directly, so their number is exact: the event loop doesn't run here and the
  // real timer adds none. Ten ticks of -3 degrees make the yaw -30.
  for (int i = 0; i < 10; ++i) {
    QTimerEvent tick(dialog->RotationTimerId());
    QCoreApplication::sendEvent(dialog.get(), &tick);
  }
  EXPECT_EQ(dialog->yaw, -30.0);
  EXPECT_EQ(dialog->pitch, 0.0);
  EXPECT_EQ(dialog->rotationX, 0.0);
  dialog->SpinAction()->trigger();
  EXPECT_FALSE(dialog->Spinning());
}

// Runs the same sprite with and without the billboard flag, and compares the number of pixels
// drawn from the front with the number after a quarter turn.
TEST_F(Views, ABillboardTurnsWithTheTurntable) {
  // The sprite lies in the y-z plane: from the front it shows its face
  // whatever it is, from the side only as a billboard.
  for (const std::uint32_t flags : {0x8u, 0u}) {
    SCOPED_TRACE(flags);
    Open(SpriteModel(flags), false);
    if (HasFatalFailure()) return;
    dialog->ChooseView(NamedView::kFront);
    const auto drawn = [&] {
      const std::vector<bool> mask = Silhouette();
      return std::count(mask.begin(), mask.end(), true);
    };
    const auto front = drawn();
    // A small count would make the shares below meaningless; with more than 2000, a tenth is still
    // at least 200 pixels.
    ASSERT_GT(front, 2000);
    QWidget* view = dialog->View();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    // 90 pixels to the right turn the model by 90 degrees, so the camera looks along the sprite's
    // plane.
    QTest::mouseMove(view, QPoint(190, 100));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(190, 100));
    ASSERT_EQ(dialog->yaw, -90.0);
    if (flags)
      EXPECT_GT(drawn(), front * 8 / 10) << "the billboard faces the turned camera";
    else
      EXPECT_LT(drawn(), front / 10) << "a plain sprite is seen edge-on";
    // Closes this viewer before the next round's Open loads another model into the same `model`.
    dialog.reset();
  }
}

TEST_F(Views, ADoubleClickCentresOnThePointUnderThePointer) {
  Open(CornerModel(), false);
  if (HasFatalFailure()) return;
  dialog->ChooseView(NamedView::kFront);
  QWidget* view = dialog->View();
  const int w = view->width(), h = view->height();
  // From the front the y-z triangle faces the camera: a point of it,
  // (0, 10, 20), lands where the expected projection puts it.
  const Eye eye = NamedEye({1, 0, 0}, {0, 0, 1});
  const V3 point{0, 10, 20};
  // Builds the camera's axes: `back` runs from the target to the eye, and `right` and `up` are
  // square to it. For an eye on +X with +Z up, `right` is +Y and `up` is +Z.
  const V3 back = Unit(eye.position - eye.target), right = Unit(Cross(eye.up, back));
  const V3 up = Cross(back, right);
  const V3 d = point - eye.position;
  // `top` is half the picture's height at depth 1 and `depth` the distance along the line of
  // sight. Dividing by both gives -1..1, with the width's share corrected by w / h.
  const double top = std::tan(eye.fieldOfView / 2), depth = -Dot(d, back);
  const QPoint at(static_cast<int>((Dot(d, right) / (depth * top * w / h) + 1) / 2 * w),
                  static_cast<int>((1 - Dot(d, up) / (depth * top)) / 2 * h));
  QTest::mouseDClick(view, Qt::LeftButton, {}, at);
  ASSERT_TRUE(dialog->Centred());
  // The triangle lies in the plane x = 0, so x is held tightly; y and z get more room because the
  // click falls on a whole pixel.
  EXPECT_NEAR(dialog->Centre().x, 0, 0.5);
  EXPECT_NEAR(dialog->Centre().y, 10, 1.5);
  EXPECT_NEAR(dialog->Centre().z, 20, 1.5);
  // The point now lies in the middle of the picture.
  const QImage frame = Frame();
  EXPECT_GT(ColourDistance(frame.pixel(w / 2, h / 2), dialog->Background().rgb()), 20);
  // Empty background: nothing changes.
  const Vec3 before = dialog->Centre();
  // A point near the lower left corner has no model under it, so CentreOn reports false and keeps
  // the old centre.
  EXPECT_FALSE(dialog->CentreOn(QPoint(2, h - 2)));
  EXPECT_EQ(dialog->Centre().z, before.z);
}

TEST_F(Views, TheWindowResizesItsViewAndButtonsAndRemembersItsSize) {
  Open(CornerModel(), false);
  if (HasFatalFailure()) return;
  const QSize start = dialog->size();
  auto* ok = qobject_cast<QWidget*>(res::Control(*dialog, 1));
  auto* rotate = qobject_cast<QWidget*>(res::Control(*dialog, Dialog::kRotateButton));
  // The distances to the edges are taken before resizing, as they are what must stay the same
  // afterwards.
  const int okFromRight = start.width() - ok->x();
  const int rotateFromBottom = start.height() - rotate->y();
  const int rotateX = rotate->x();
  const int okY = ok->y();
  dialog->resize(900, 700);
  // The new layout may arrive through the event loop, so nothing is measured until the view has
  // its new size.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->View()->size() == QSize(900, 700); }, 5000));
  EXPECT_EQ(dialog->View()->geometry(), dialog->rect());
  EXPECT_EQ(900 - ok->x(), okFromRight) << "OK keeps to the right edge";
  EXPECT_EQ(ok->y(), okY);
  EXPECT_EQ(700 - rotate->y(), rotateFromBottom) << "Rotate keeps to the bottom";
  EXPECT_EQ(rotate->x(), rotateX);
  EXPECT_EQ(Frame().size(), QSize(900, 700)) << "the drawing fills the new size";
  // The status line has to end above the row of the Rotate button, or it would cover it.
  EXPECT_LT(dialog->StatusLine()->geometry().bottom(), rotate->y());
  Reopen(CornerModel());
  if (HasFatalFailure()) return;
  EXPECT_EQ(dialog->size(), QSize(900, 700));
}

TEST_F(Views, TeamColourRepaintsTheTeamLayerAndTheBackgroundIsExact) {
  Open(TeamColouredSquare(), false);
  if (HasFatalFailure()) return;
  dialog->ChooseView(NamedView::kFront);
  QTest::mouseClick(qobject_cast<QAbstractButton*>(res::Control(*dialog, Dialog::kTextureButton)),
                    Qt::LeftButton);
  // Grabs a new frame on each call, so every check sees the colour chosen just before it.
  const auto centre = [&] {
    const QImage f = Frame();
    return f.pixel(f.width() / 2, f.height() / 2);
  };
  EXPECT_LE(ColourDistance(centre(), qRgb(255, 3, 3)), 2) << "red until chosen";
  struct Case {
    const char* name;
    QRgb colour;
  };
  for (const Case& c : {Case{"Blue", qRgb(0, 66, 255)}, Case{"Turquoise", qRgb(0, 234, 255)},
                        Case{"Peanut", qRgb(164, 111, 51)}}) {
    QAction* entry = Entry(dialog->TeamMenu(), QString::fromLatin1(c.name));
    ASSERT_NE(entry, nullptr) << c.name;
    entry->trigger();
    EXPECT_LE(ColourDistance(centre(), c.colour), 2) << c.name;
  }

  // Stands in for the colour dialog and answers at once. An invalid QColor, as further down, is
  // the answer of a cancelled dialog.
  dialog->chooseColour = [](QWidget*, QColor) { return QColor(10, 200, 30); };
  Entry(dialog->BackgroundMenu(), QStringLiteral("&Custom..."))->trigger();
  EXPECT_EQ(QColor(Frame().pixel(0, 0)), QColor(10, 200, 30));
  // Cancelled: the background stays as it was.
  dialog->chooseColour = [](QWidget*, QColor) { return QColor(); };
  Entry(dialog->BackgroundMenu(), QStringLiteral("&Custom..."))->trigger();
  EXPECT_EQ(QColor(Frame().pixel(0, 0)), QColor(10, 200, 30));
  Entry(dialog->BackgroundMenu(), QStringLiteral("&Light"))->trigger();
  EXPECT_EQ(QColor(Frame().pixel(0, 0)), kButtonFace);
  Entry(dialog->BackgroundMenu(), QStringLiteral("&Dark"))->trigger();
  EXPECT_EQ(QColor(Frame().pixel(0, 0)), QColor::fromRgb(Dialog::kDarkBackground));
}

TEST_F(Views, TheStatusLineShowsTheFrameTheRateAndTheTrianglesAndCanBeHidden) {
  Open(CornerModel(), false);
  if (HasFatalFailure()) return;
  QLabel* status = dialog->StatusLine();
  ASSERT_TRUE(status->isVisible());
  // The corner model has no sequences, so there is no animation to name.
  EXPECT_TRUE(status->text().contains(QStringLiteral("bind pose"))) << status->text().toStdString();
  EXPECT_TRUE(status->text().contains(QStringLiteral("3 triangles")))
      << status->text().toStdString();
  // The spin repaints: within a few seconds the rate is counted.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !status->text().contains(QStringLiteral(" 0 fps")); }, 5000))
      << status->text().toStdString();
  Entry(dialog->ViewMenu(), QStringLiteral("Status &line"))->trigger();
  EXPECT_FALSE(status->isVisible());
  Reopen(CornerModel());
  if (HasFatalFailure()) return;
  EXPECT_FALSE(dialog->StatusLine()->isVisible()) << "hidden stays hidden";
}

TEST_F(Views, ALongSequenceNameIsElidedAndTheSliderKeepsItsRoom) {
  MdxBuilder seqs;
  // A name of 79 wide letters is the longest that leaves room for a closing zero in the 80 byte
  // field, which makes it the hardest case for the layout.
  seqs.Text(std::string(79, 'W'), 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0, 0, 0, 0});
  MdxBuilder file;
  file.Header(4, 800)
      .Chunk("MODL", ModlBody("long"))
      .Chunk("SEQS", seqs)
      .Chunk("GEOS", CornerGeoset());
  Open(file.Build(), false);
  if (HasFatalFailure()) return;
  QComboBox* list = dialog->SequenceList();
  auto* slider = list->parentWidget()->findChild<QSlider*>();
  ASSERT_NE(slider, nullptr);
  // The list would take the whole row if it grew with its longest name; it must stay under half
  // the window, with more than 60 pixels left for the slider.
  EXPECT_LT(list->width(), dialog->width() / 2);
  EXPECT_GT(slider->width(), 60);
}

}  // namespace
}  // namespace quarvel::test
