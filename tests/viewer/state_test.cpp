// The viewer's state rules, driven through its real events: the spin, the
// mouse, zooming, the keys, the projection, the context menu and closing.
#include <GL/gl.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <functional>

#include "resources.h"
#include "viewer_fixture.h"

namespace quarvel::test {
namespace {

using Dialog = ModelViewerDialog;

// One geoset holding one triangle in the plane z = 0, counter-clockwise from the front, with its
// apex at (0, 30). ZoomingScalesTheDrawing depends on that height, so changing the corners means
// choosing its probe point again.
Bytes OneTriangle() {
  return ModelFile({GeosetBody({-30, -30, 0, 30, -30, 0, 0, 30, 0}, {0, 1, 2})});
}

// The cast gives null for a control that is not a button, so callers check the result before using
// it.
QAbstractButton* ButtonOf(const Dialog& d, int id) {
  return qobject_cast<QAbstractButton*>(res::Control(d, id));
}

// ASSERT_NE returns from this helper only: a missing button is recorded as a failure, but the
// calling test runs on to its next line. With no position given, the click lands in the middle of
// the button.
void Click(const Dialog& d, int id) {
  QAbstractButton* button = ButtonOf(d, id);
  ASSERT_NE(button, nullptr) << "no button " << id;
  QTest::mouseClick(button, Qt::LeftButton);
}

using ViewerState = ViewerTest;

// Builds the dialog without showing it, which is why it does not go through Open: the point is the
// state before any window, view or context exists.
TEST_F(ViewerState, StartsUnturnedUnscaledAndWithoutAContext) {
  LoadAndPrint(model, OneTriangle());
  dialog = std::make_unique<Dialog>(model, services);
  // Compares addresses, not contents: the dialog has to work on the caller's own model, so that
  // later changes to it reach the view.
  EXPECT_EQ(&dialog->model, &model);
  EXPECT_EQ(dialog->rotationX, 0.0);
  EXPECT_EQ(dialog->rotationZ, 0.0);
  for (float s : dialog->scale) EXPECT_EQ(s, 1.0f);
  EXPECT_FALSE(dialog->dragging);
  EXPECT_EQ(dialog->glContext, nullptr);
  EXPECT_EQ(dialog->View(), nullptr) << "OpenGL is touched before the window is shown";
  EXPECT_FALSE(dialog->Spinning()) << "the spin starts with the view's context";
  EXPECT_FALSE(dialog->icon.isNull());
}

TEST_F(ViewerState, OpensAsAToolWindowOfTheTemplatesSizeWithTheViewUnderTheButtons) {
  // The false leaves the spin running after opening, which the Spinning check below relies on.
  // With the default argument the tests start from a still model, as
  // ContextMenuItemsRotateZoomAndShowTheAboutBox asserts.
  Open(OneTriangle(), false);
  if (HasFatalFailure()) return;
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Model Viewer"));
  // The mask keeps only the bits for the window's type, so hints such as a title bar or close
  // button do not affect the comparison.
  EXPECT_EQ(dialog->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  // The template's size first, with nothing remembered; it can grow from
  // there.
  EXPECT_EQ(dialog->size(), QSize(572, 362));
  EXPECT_GT(dialog->maximumWidth(), 4000);
  EXPECT_GT(dialog->maximumHeight(), 4000);
  // The view fills the whole dialog, so the buttons lie on top of it and depend on the stacking
  // order. childAt returns the topmost child at a point; if the view were raised above a button,
  // the loop below would get the view instead.
  EXPECT_EQ(dialog->View()->geometry(), dialog->rect());
  for (int id : {1, 2, 1014, 1016, 1017, 1018, 1019}) {
    QAbstractButton* button = ButtonOf(*dialog, id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(dialog->childAt(button->geometry().center()), button) << "button " << id << " hidden";
  }
  EXPECT_EQ(dialog->focusWidget(), ButtonOf(*dialog, 1)) << "the default button has the focus";

  EXPECT_TRUE(dialog->Spinning());
  ASSERT_NE(GlView(), nullptr);
  // The dialog must hold the view's own context, not a second one made beside it.
  EXPECT_EQ(dialog->glContext, GlView()->context());
  EXPECT_EQ(dialog->pixelFormat.redBufferSize(), 8);
  EXPECT_EQ(dialog->pixelFormat.greenBufferSize(), 8);
  EXPECT_EQ(dialog->pixelFormat.blueBufferSize(), 8);
  EXPECT_NE(dialog->pixelFormat.profile(), QSurfaceFormat::CoreProfile)
      << "fixed-function calls need a compatibility context";
}

TEST_F(ViewerState, HundredTicksTurnByMinusThreeHundredAndTwoHundred) {
  Open(OneTriangle(), false);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(dialog->Spinning());
  // Real ticks may already have turned the model while Open ran, so both angles go back to zero
  // before counting.
  dialog->rotationX = 0;
  dialog->rotationZ = 0;
  // Sent directly, no event loop runs in between, so no real tick interferes.
  for (int i = 0; i < 100; ++i) {
    // The event carries the id of the spin's own timer, so the dialog takes it for a genuine tick.
    QTimerEvent tick(dialog->RotationTimerId());
    QCoreApplication::sendEvent(dialog.get(), &tick);
  }
  // Each tick takes 3 from Z and 2 from X, so 100 ticks give -300 and -200. Whole numbers of this
  // size are exact in a double, so plain equality holds.
  EXPECT_EQ(dialog->rotationZ, -300.0);
  EXPECT_EQ(dialog->rotationX, -200.0);
}

TEST_F(ViewerState, SpinsByItselfOnATenMillisecondTimer) {
  Open(OneTriangle(), false);
  if (HasFatalFailure()) return;
  // The period as the event loop holds it: how often the ticks really come
  // depends on the machine's load, so they are not timed.
  const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(dialog.get());
  // Looks the timer up by its id, since the dialog may have other timers registered with the event
  // loop.
  const auto spin = std::find_if(timers.begin(), timers.end(), [&](const auto& t) {
    return t.timerId == dialog->RotationTimerId();
  });
  ASSERT_NE(spin, timers.end()) << "the spin's timer is not in the event loop";
  EXPECT_EQ(spin->interval, 10);

  // And the event loop alone turns the model, by whole ticks.
  const double z0 = dialog->rotationZ, x0 = dialog->rotationX;
  // A drop of 15 is five ticks. The long limit only matters on a heavily loaded machine, as the
  // wait ends as soon as the condition holds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->rotationZ <= z0 - 15; }, 30000));
  // More than five ticks may have run by now, so the number is worked out from Z and X is checked
  // against it: a drop of 15 in Z means 5 ticks and a drop of 10 in X. A tick that turned one axis
  // alone would break the ratio.
  const double ticks = (z0 - dialog->rotationZ) / 3;
  EXPECT_EQ(x0 - dialog->rotationX, 2 * ticks);
}

TEST_F(ViewerState, PressStopsTheSpinDragTurnsAndReleaseDoesNotRestartIt) {
  Open(OneTriangle(), false);
  if (HasFatalFailure()) return;
  QWidget* view = dialog->View();
  ASSERT_TRUE(dialog->Spinning());

  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
  EXPECT_FALSE(dialog->Spinning());
  EXPECT_TRUE(dialog->dragging);
  EXPECT_EQ(dialog->lastMouseX, 100);
  EXPECT_EQ(dialog->lastMouseY, 100);
  // Read after the press, when the spin has stopped, so that no tick can move the starting angles.
  const double z0 = dialog->rotationZ, x0 = dialog->rotationX;

  // Each move turns by its distance from the previous position, one unit per pixel, across for Z
  // and down for X. The steps are (4, 1) and (6, 3), together (10, 4). If the last position were
  // not updated, the second move would count from (100, 100) again and the sum would be (14, 5).
  QTest::mouseMove(view, QPoint(104, 101));
  QTest::mouseMove(view, QPoint(110, 104));
  EXPECT_EQ(dialog->rotationZ, z0 + 10);
  EXPECT_EQ(dialog->rotationX, x0 + 4);
  EXPECT_EQ(dialog->lastMouseX, 110);
  EXPECT_EQ(dialog->lastMouseY, 104);

  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(110, 104));
  EXPECT_FALSE(dialog->dragging);
  // Whatever the release left queued runs; with the timer stopped, no tick
  // can come however long one waits.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialog->Spinning());
  EXPECT_EQ(dialog->rotationZ, z0 + 10) << "the spin came back after the release";

  // Moving without the button turns nothing.
  QMouseEvent move(QEvent::MouseMove, QPointF(150, 150), view->mapToGlobal(QPointF(150, 150)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // The pointer is now (40, 46) away from the last dragged position. Were the drag still on, both
  // angles would end at 50 above their start.
  QCoreApplication::sendEvent(view, &move);
  EXPECT_EQ(dialog->rotationZ, z0 + 10);
  EXPECT_EQ(dialog->rotationX, x0 + 4);

  Click(*dialog, Dialog::kRotateButton);
  EXPECT_TRUE(dialog->Spinning());
}

// The Rotate button starts the spin and is no toggle: pressed during a spin, it must not stop it.
// Waiting for Z to fall further shows that ticks still arrive, beyond what the flag says.
TEST_F(ViewerState, RotateWhileSpinningKeepsSpinning) {
  Open(OneTriangle(), false);
  if (HasFatalFailure()) return;
  Click(*dialog, Dialog::kRotateButton);
  EXPECT_TRUE(dialog->Spinning());
  const double z0 = dialog->rotationZ;
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->rotationZ < z0; }, 5000));
}

// One way to zoom, or a key that must not zoom. PrintTo makes a failure show the case's name in
// place of the raw bytes of the struct.
struct ZoomCase {
  const char* name;
  std::function<void(Dialog&)> act;
  float after;  // every scale factor after one act
  friend void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<ZoomCase> ZoomCases() {
  // Captures the key and modifiers by value, because the returned function is run long after this
  // call has ended.
  auto key = [](Qt::Key k, Qt::KeyboardModifiers m) {
    return [k, m](Dialog& d) { QTest::keyClick(d.View(), k, m); };
  };
  // Only the keypad's plus and minus zoom; the same keys on the main keyboard leave the factors at
  // 1. 0.9090909f is 1.0f / 1.1f in single precision.
  return {
      {"ZoomInButton", [](Dialog& d) { Click(d, Dialog::kZoomInButton); }, 1.1f},
      {"ZoomOutButton", [](Dialog& d) { Click(d, Dialog::kZoomOutButton); }, 0.9090909f},
      {"KeypadPlus", key(Qt::Key_Plus, Qt::KeypadModifier), 1.1f},
      {"KeypadMinus", key(Qt::Key_Minus, Qt::KeypadModifier), 0.9090909f},
      {"MainKeyboardPlus", key(Qt::Key_Plus, Qt::NoModifier), 1.0f},
      {"MainKeyboardShiftedPlus", key(Qt::Key_Plus, Qt::ShiftModifier), 1.0f},
      {"MainKeyboardMinus", key(Qt::Key_Minus, Qt::NoModifier), 1.0f},
  };
}

class ViewerZoom : public ViewerTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ViewerZoom, ScalesEachFactorInSinglePrecision) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  GetParam().act(*dialog);
  for (float s : dialog->scale) EXPECT_EQ(s, GetParam().after);
  GetParam().act(*dialog);
  // The second act multiplies the first result, and the expected product is rounded to a float in
  // the same way, so exact equality is right: 1.1f * 1.1f for zooming in.
  for (float s : dialog->scale) EXPECT_EQ(s, GetParam().after * GetParam().after);
  EXPECT_TRUE(services.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Ways, ViewerZoom, ::testing::ValuesIn(ZoomCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewerState, TwoZoomsInAndTwoOutComeBackToExactlyOne) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  Click(*dialog, Dialog::kZoomInButton);
  Click(*dialog, Dialog::kZoomInButton);
  // 1.1f * 1.1f rounds to the same float as 1.21f, so this agrees with the product checked in
  // ScalesEachFactorInSinglePrecision.
  for (float s : dialog->scale) EXPECT_EQ(s, 1.21f);
  Click(*dialog, Dialog::kZoomOutButton);
  Click(*dialog, Dialog::kZoomOutButton);
  // Exact on purpose: a tolerance would hide a small error left by each pair of zooms, which would
  // build up over many of them.
  for (float s : dialog->scale) EXPECT_EQ(s, 1.0f);
}

TEST_F(ViewerState, ZoomingScalesTheDrawing) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  const QRgb clear = kButtonFace.rgb();
  // (0, 35) lies just above the apex of the triangle; 1.1 * 1.1 brings the
  // apex at 30 to 36.3.
  EXPECT_LE(ColourDistance(Frame().pixel(Pixel(0, 35)), clear), 1);
  // Two steps are needed: a single one lifts the apex only to 33, still below the probe at 35.
  QTest::keyClick(dialog->View(), Qt::Key_Plus, Qt::KeypadModifier);
  QTest::keyClick(dialog->View(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_GT(ColourDistance(Frame().pixel(Pixel(0, 35)), clear), 10);
}

TEST_F(ViewerState, SpaceKeyShowsTheMessageOwnedByTheViewer) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  // A letter and a zooming key go first, to show that the message belongs to the space key and not
  // to every key press.
  QTest::keyClick(dialog->View(), Qt::Key_A);
  QTest::keyClick(dialog->View(), Qt::Key_Plus, Qt::KeypadModifier);
  EXPECT_TRUE(services.boxes.empty());
  QTest::keyClick(dialog->View(), Qt::Key_Space);
  // An assertion, not an expectation, because the lines below read the first box and must not run
  // when there is none.
  ASSERT_EQ(services.boxes.size(), 1u);
  EXPECT_EQ(services.boxes[0].text, QStringLiteral("HAHAHAHAHHAHAHA!!!"));
  EXPECT_EQ(services.boxes[0].caption, QStringLiteral("Quarvel"));
  EXPECT_EQ(services.boxes[0].owner, dialog.get());
  EXPECT_TRUE(dialog->isVisible());
}

// A view size and the width-to-height ratio the projection should have for it.
struct ProjectionCase {
  int width, height;
  double aspect;
  friend void PrintTo(const ProjectionCase& c, std::ostream* out) {
    *out << c.width << " by " << c.height;
  }
};

class ViewerProjection : public ViewerTest, public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(ViewerProjection, PerspectiveOfFortyFiveDegreesFromOneToTwoThousand) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  const auto [w, h, aspect] = GetParam();
  // SizeChanged sets OpenGL state and the queries below read it back, so the view's context has to
  // be current until doneCurrent.
  GlView()->makeCurrent();
  dialog->SizeChanged(w, h);
  GLdouble m[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, m);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  GlView()->doneCurrent();

  // OpenGL keeps the matrix in single precision.
  const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);
  // OpenGL stores matrices by columns: m[5] is the vertical factor, the cotangent of half the 45
  // degree angle, about 2.4142, and m[0] is that divided by the aspect. For 400 by 300, m[5] /
  // m[0] is therefore 4/3.
  EXPECT_NEAR(m[5], f, 1e-6 * f);
  EXPECT_NEAR(m[5] / m[0], aspect, 1e-6 * aspect);
  // The depth terms for near 1 and far 2000: -2001 / 1999, about -1.001, and -4000 / 1999, about
  // -2.001. The -1 in m[11] is what makes the division by distance happen.
  EXPECT_NEAR(m[10], (2000.0 + 1.0) / (1.0 - 2000.0), 1e-6);
  EXPECT_NEAR(m[14], 2.0 * 2000.0 * 1.0 / (1.0 - 2000.0), 1e-6);
  EXPECT_EQ(m[11], -1.0);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], w);
  // The viewport keeps the height as given, even 0; only the aspect treats it as 1, which makes
  // 300 by 0 come out as 300.
  EXPECT_EQ(viewport[3], h);
  // The modelview matrix must be the selected one afterwards, or later turning and scaling would
  // change the projection.
  EXPECT_EQ(mode, GL_MODELVIEW);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ViewerProjection,
                         ::testing::Values(ProjectionCase{400, 300, 4.0 / 3.0},
                                           ProjectionCase{300, 0, 300.0},  // height 0: aspect w
                                           ProjectionCase{1, 1000, 0.001}));

// What the context menu looked like while it was open.
struct ShownMenu {
  // The popup's top left corner in screen coordinates.
  QPoint at;
  QStringList texts;  // every item, submenus' items after their own
  QStringList disabled;
};

// Opens the context menu with a context-menu event of `reason` at the
// dialog point `local`, chooses the item with `command` (0: none) and
// closes it.
ShownMenu UseContextMenu(Dialog& d, QContextMenuEvent::Reason reason, QPoint local, int command) {
  // The timer is set before the event is sent, because sendEvent does not return until the menu
  // has closed. The menu's own event loop fires it while the menu is open.
  ShownMenu shown;
  QTimer::singleShot(0, [&] {
    // With no popup open nothing is recorded, and the empty lists then fail the caller's
    // comparison.
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    shown.at = popup->pos();
    // A std::function, since the lambda calls itself to go down into submenus and needs a name it
    // can capture.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
      for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        shown.texts << a->text();
        if (!a->isEnabled()) shown.disabled << a->text();
        // A submenu's title is listed but not triggered. An item without a commandId reads as 0,
        // so the test on `command` keeps a call that chooses nothing from triggering such items.
        if (a->menu())
          walk(a->menu());
        else if (command && a->property("commandId").toInt() == command)
          a->trigger();
      }
    };
    walk(popup);
    // Triggering an action from code does not close the menu; this does, and so lets sendEvent
    // return.
    popup->close();
  });
  // A menu asked for from the keyboard has no pointer position, so the event carries (-1, -1) and
  // the dialog has to pick the place itself.
  const QPoint global =
      reason == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : d.mapToGlobal(local);
  QContextMenuEvent event(reason, reason == QContextMenuEvent::Keyboard ? QPoint() : local, global);
  QCoreApplication::sendEvent(&d, &event);
  return shown;
}

TEST_F(ViewerState, ContextMenuOpensAtThePointerOrInsideTheCornerFromTheKeyboard) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  const ShownMenu byMouse = UseContextMenu(*dialog, QContextMenuEvent::Mouse, QPoint(120, 90), 0);
  // The menu's corner has to be exactly at the pointer, in screen coordinates.
  EXPECT_EQ(byMouse.at, dialog->mapToGlobal(QPoint(120, 90)));
  // The template's items, then the view's own menus.
  EXPECT_EQ(byMouse.texts, QStringList({"&Texture file...",
                                        "&Rotate",
                                        "&Size",
                                        "&Increase\tCtrl +",
                                        "&Decrease\tCtrl -",
                                        "&About...",
                                        "&View",
                                        "&Front",
                                        "&Back",
                                        "&Left",
                                        "&Right",
                                        "&Top",
                                        "Botto&m",
                                        "T&hree-quarter",
                                        "Reset &view",
                                        "&Spin",
                                        "&Particles",
                                        "Status &line",
                                        "Team &colour",
                                        "Red",
                                        "Blue",
                                        "Teal",
                                        "Purple",
                                        "Yellow",
                                        "Orange",
                                        "Green",
                                        "Pink",
                                        "Gray",
                                        "Light blue",
                                        "Dark green",
                                        "Brown",
                                        "Maroon",
                                        "Navy",
                                        "Turquoise",
                                        "Violet",
                                        "Wheat",
                                        "Peach",
                                        "Mint",
                                        "Lavender",
                                        "Coal",
                                        "Snow",
                                        "Emerald",
                                        "Peanut",
                                        "&Background",
                                        "&Light",
                                        "&Dark",
                                        "&Custom..."}));
  // With a model open, every item can be chosen.
  EXPECT_TRUE(byMouse.disabled.isEmpty()) << byMouse.disabled.join(", ").toStdString();

  const ShownMenu byKey = UseContextMenu(*dialog, QContextMenuEvent::Keyboard, {}, 0);
  // From the keyboard the menu opens 5 pixels in and down from the dialog's top left corner, not
  // at the (-1, -1) that the event carried.
  EXPECT_EQ(byKey.at, dialog->mapToGlobal(QPoint(0, 0)) + QPoint(5, 5));
}

TEST_F(ViewerState, ContextMenuItemsRotateZoomAndShowTheAboutBox) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  // Makes sure the spin seen next was started by the menu item.
  ASSERT_FALSE(dialog->Spinning());
  UseContextMenu(*dialog, QContextMenuEvent::Mouse, QPoint(50, 50), Dialog::kRotateCommand);
  EXPECT_TRUE(dialog->Spinning());

  UseContextMenu(*dialog, QContextMenuEvent::Mouse, QPoint(50, 50), Dialog::kIncreaseCommand);
  for (float s : dialog->scale) EXPECT_EQ(s, 1.1f);
  UseContextMenu(*dialog, QContextMenuEvent::Mouse, QPoint(50, 50), Dialog::kDecreaseCommand);
  for (float s : dialog->scale) EXPECT_EQ(s, 1.0f);

  // "Texture file..." asks for a folder; cancelled, nothing changes.
  UseContextMenu(*dialog, QContextMenuEvent::Mouse, QPoint(50, 50), Dialog::kTextureFileCommand);
  EXPECT_EQ(services.foldersAsked, 1);
  EXPECT_TRUE(services.modalTitles.empty());
  UseContextMenu(*dialog, QContextMenuEvent::Mouse, QPoint(50, 50), Dialog::kAboutCommand);
  EXPECT_EQ(services.modalTitles, QStringList({"About Quarvel"}));
  EXPECT_TRUE(services.boxes.empty());
}

// One way to close the dialog and the result code it has to leave.
struct CloseCase {
  const char* name;
  std::function<void(Dialog&)> act;
  int result;
  friend void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }
};

class ViewerClose : public ViewerTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ViewerClose, EndsTheDialog) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  GetParam().act(*dialog);
  // Closing hides the dialog without destroying it here, so its result can still be read.
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), GetParam().result);
}

// Escape is sent to the view, not the dialog, so the case also shows that the view lets the key
// through. The window's close box counts as a cancel.
INSTANTIATE_TEST_SUITE_P(
    Ways, ViewerClose,
    ::testing::Values(CloseCase{"Ok", [](Dialog& d) { Click(d, 1); }, QDialog::Accepted},
                      CloseCase{"Cancel", [](Dialog& d) { Click(d, 2); }, QDialog::Rejected},
                      CloseCase{"EscapeInTheView",
                                [](Dialog& d) { QTest::keyClick(d.View(), Qt::Key_Escape); },
                                QDialog::Rejected},
                      CloseCase{"CloseBox", [](Dialog& d) { d.close(); }, QDialog::Rejected}),
    [](const auto& info) { return std::string(info.param.name); });

// The Texture button is a toggle, unlike Rotate: one click switches textured drawing on and the
// next switches it off.
TEST_F(ViewerState, TextureSwitchesTheDrawingAndViewPixelsListsTheTextures) {
  Open(OneTriangle());
  if (HasFatalFailure()) return;
  EXPECT_FALSE(dialog->textured);
  Click(*dialog, Dialog::kTextureButton);
  EXPECT_TRUE(dialog->textured);
  Click(*dialog, Dialog::kTextureButton);
  EXPECT_FALSE(dialog->textured);
  Click(*dialog, Dialog::kViewPixelsButton);
  EXPECT_EQ(services.modalTitles, QStringList({"Texture Pixels"}));
  // Neither turns, zooms or says anything.
  EXPECT_FALSE(dialog->Spinning());
  EXPECT_EQ(dialog->rotationZ, 0.0);
  for (float s : dialog->scale) EXPECT_EQ(s, 1.0f);
  EXPECT_TRUE(services.boxes.empty());
}

TEST_F(ViewerState, DestructionReleasesTheContext) {
  Open(OneTriangle(), false);
  if (HasFatalFailure()) return;
  // A QPointer turns null when its object is destroyed, so it can be tested after the dialog has
  // gone, where a plain pointer could not.
  QPointer<QOpenGLContext> context = dialog->glContext;
  ASSERT_FALSE(context.isNull());
  // Makes the context current first, the harder case: destroying the dialog must also leave no
  // context current on this thread.
  GlView()->makeCurrent();
  dialog.reset();
  EXPECT_TRUE(context.isNull());
  EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

// Run as its own test with the platform's OpenGL turned off.
using ViewerWithoutOpenGl = ViewerTest;

TEST_F(ViewerWithoutOpenGl, OpensDrawingNothingAndItsHandlersStillRun) {
  // The variable has to be set before the application starts, as Qt picks its OpenGL integration
  // then. The test therefore skips itself in an ordinary run.
  if (qEnvironmentVariable("QT_XCB_GL_INTEGRATION") != QStringLiteral("none"))
    GTEST_SKIP() << "needs QT_XCB_GL_INTEGRATION=none (the test viewer_without_opengl)";
  LoadAndPrint(model, OneTriangle());
  dialog = std::make_unique<Dialog>(model, services);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QCoreApplication::processEvents();
  // There is no OpenGL view here, yet View() still returns a widget, which takes the keys and
  // mouse events sent below.
  EXPECT_EQ(GlView(), nullptr);
  EXPECT_EQ(dialog->glContext, nullptr);
  EXPECT_FALSE(dialog->Spinning()) << "the spin starts only with a context";
  // The middle of the window shows the plain window colour, so nothing was painted over it.
  const QImage window = dialog->grab().toImage();
  EXPECT_EQ(window.pixelColor(dialog->rect().center()), dialog->palette().color(QPalette::Window));

  Click(*dialog, Dialog::kZoomInButton);
  QTest::keyClick(dialog->View(), Qt::Key_Plus, Qt::KeypadModifier);
  // One zoom came from the button and one from the keypad, and both count without a context.
  for (float s : dialog->scale) EXPECT_EQ(s, 1.1f * 1.1f);
  QTest::keyClick(dialog->View(), Qt::Key_Space);
  EXPECT_EQ(services.boxes.size(), 1u);
  QTest::mousePress(dialog->View(), Qt::LeftButton, {}, QPoint(100, 100));
  QTest::mouseMove(dialog->View(), QPoint(110, 104));
  QTest::mouseRelease(dialog->View(), Qt::LeftButton, {}, QPoint(110, 104));
  // The spin has not run yet, so the angles start at 0 and equal the drag's distance, 10 across
  // and 4 down.
  EXPECT_EQ(dialog->rotationZ, 10.0);
  EXPECT_EQ(dialog->rotationX, 4.0);
  Click(*dialog, Dialog::kRotateButton);
  EXPECT_TRUE(dialog->Spinning());
  // Rotate starts the timer without a context too, and its ticks bring Z down from the 10 left by
  // the drag.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->rotationZ < 10.0; }, 5000));
  // Destroyed inside the test, so that tearing down without a context is exercised as well.
  dialog.reset();
}

}  // namespace
}  // namespace quarvel::test
