#include "model_viewer_dialog.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPalette>
#include <QTimerEvent>
#include <vector>

#include "gl_geometry_sink.h"
#include "model.h"
#include "resources.h"
#include "ui_services.h"

namespace quarvel {

namespace {

constexpr int kTemplate = 130;
constexpr int kContextMenu = 103;
constexpr int kAboutTemplate = 100;
constexpr int kIconId = 128;
constexpr int kOkButton = 1;
constexpr int kCancelButton = 2;
constexpr int kRotationPeriodMs = 10;

// The closest Qt has to the pixel format the view wants: a double-buffered
// RGBA window, 8 bits a colour, no alpha, depth and stencil as offered, and
// a compatibility profile so that the fixed-function calls of OpenGL 1.1
// keep working.
QSurfaceFormat ViewFormat() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  format.setRedBufferSize(8);
  format.setGreenBufferSize(8);
  format.setBlueBufferSize(8);
  format.setAlphaBufferSize(0);
  format.setDepthBufferSize(32);
  format.setStencilBufferSize(8);
  format.setStereo(false);
  return format;
}

// Whether the system can give the view an OpenGL context at all. Without
// one, a QOpenGLWidget would take the whole window down with it.
bool OpenGlAvailable() {
  QOpenGLContext probe;
  probe.setFormat(ViewFormat());
  return probe.create();
}

// Every action of a popup and of its submenus.
void CollectActions(const QMenu& menu, std::vector<QAction*>& out) {
  for (QAction* action : menu.actions()) {
    if (action->menu())
      CollectActions(*action->menu(), out);
    else if (!action->isSeparator())
      out.push_back(action);
  }
}

QAbstractButton* Button(const QWidget& dialog, int id) {
  return qobject_cast<QAbstractButton*>(res::Control(dialog, id));
}

}  // namespace

// The view's mouse and keys, forwarded to the dialog whose client area it
// covers.
template <class Base>
class ViewEvents : public Base {
 public:
  explicit ViewEvents(ModelViewerDialog& owner) : Base(&owner), owner_(owner) {
    // Clicking the view gives it the keys, so that the space and the keypad
    // keys reach the viewer rather than a button.
    this->setFocusPolicy(Qt::ClickFocus);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      const QPoint at = event->position().toPoint();
      owner_.LeftButtonDown(at.x(), at.y());
      event->accept();
    } else {
      Base::mousePressEvent(event);
    }
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      owner_.LeftButtonUp();
      event->accept();
    } else {
      Base::mouseReleaseEvent(event);
    }
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    owner_.MouseMove(at.x(), at.y());
    event->accept();
  }

  void keyPressEvent(QKeyEvent* event) override {
    owner_.KeyDown(*event);
    // Escape, Enter and the menu key go on to the dialog.
    Base::keyPressEvent(event);
  }

  ModelViewerDialog& owner_;
};

// The OpenGL view: its context's set-up, resizes and paints are the
// dialog's.
class ModelView final : public ViewEvents<QOpenGLWidget> {
 public:
  explicit ModelView(ModelViewerDialog& owner) : ViewEvents(owner) { setFormat(ViewFormat()); }

 protected:
  void initializeGL() override { owner_.CreateGl(context()); }

  void resizeGL(int w, int h) override {
    const qreal ratio = devicePixelRatioF();
    owner_.SizeChanged(qRound(w * ratio), qRound(h * ratio));
  }

  // Qt shows the frame once this returns.
  void paintGL() override { owner_.RenderFrame(); }
};

// Stands in for the view when there is no OpenGL: the dialog shows its
// background and every handler still runs.
class BlankView final : public ViewEvents<QWidget> {
 public:
  using ViewEvents::ViewEvents;
};

ModelViewerDialog::ModelViewerDialog(Model& model, res::UiServices& services, QWidget* parent)
    : QDialog(parent), model(model), icon(res::Icon(kIconId)), services_(services) {
  res::BuildDialog(*this, res::Dialog(kTemplate));
  setWindowIcon(icon);

  if (QAbstractButton* ok = Button(*this, kOkButton))
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
  if (QAbstractButton* cancel = Button(*this, kCancelButton))
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
  if (QAbstractButton* rotate = Button(*this, kRotateButton))
    connect(rotate, &QAbstractButton::clicked, this, [this] { Rotate(); });
  if (QAbstractButton* in = Button(*this, kZoomInButton))
    connect(in, &QAbstractButton::clicked, this, [this] { ZoomIn(); });
  if (QAbstractButton* out = Button(*this, kZoomOutButton))
    connect(out, &QAbstractButton::clicked, this, [this] { ZoomOut(); });
  // "&View Pixels" and "Texture" do nothing.
}

void ModelViewerDialog::setVisible(bool visible) {
  // The view comes with the window: an OpenGL view must be there before the
  // window is created, and nothing of OpenGL is touched before the dialog is
  // first shown.
  if (visible && !view_) {
    if (OpenGlAvailable())
      view_ = new ModelView(*this);
    else
      view_ = new BlankView(*this);
    view_->setGeometry(rect());
    view_->lower();  // the buttons lie over the view
  }
  QDialog::setVisible(visible);
}

ModelViewerDialog::~ModelViewerDialog() {
  rotationTimer_.stop();
  // What the view holds in OpenGL is released with its own context current,
  // never in whichever context happens to be current now.
  if (auto* gl = qobject_cast<QOpenGLWidget*>(view_); gl && glContext) {
    gl->makeCurrent();
    ReleaseGl();
    gl->doneCurrent();
  }
  // The view owns its context; deleting it here releases the context while
  // the dialog is still whole.
  delete view_;
  view_ = nullptr;
  glContext = nullptr;
}

void ModelViewerDialog::ReleaseGl() {
  // The view draws in immediate mode and keeps no objects in its context
  // yet: this is where textures and buffers made in CreateGl are deleted.
}

void ModelViewerDialog::CreateGl(QOpenGLContext* context) {
  glContext = context;
  pixelFormat = context->format();

  const QColor face = QGuiApplication::palette().color(QPalette::Button);
  glClearColor(face.red() / 255.0f, face.green() / 255.0f, face.blue() / 255.0f, 1.0f);
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);
  glShadeModel(GL_SMOOTH);

  rotationTimer_.start(kRotationPeriodMs, this);
}

void ModelViewerDialog::SizeChanged(int width, int height) {
  if (!glContext) return;
  glViewport(0, 0, width, height);

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double aspect = height == 0 ? static_cast<double>(width)
                                    : static_cast<double>(width) / static_cast<double>(height);
  gluPerspective(45.0, aspect, 1.0, 2000.0);

  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  const GLfloat ambient[] = {0.7f, 0.7f, 0.7f, 1.0f};
  const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
  const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);

  glLightModelf(GL_LIGHT_MODEL_TWO_SIDE, 1.0f);
  glPolygonMode(GL_FRONT, GL_FILL);
  glPolygonMode(GL_BACK, GL_FILL);

  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
}

void ModelViewerDialog::RenderFrame() {
  if (!glContext) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, -200.0f);
  glRotated(rotationX, 1.0, 0.0, 0.0);
  glRotated(rotationZ, 0.0, 0.0, 1.0);
  glScalef(scale[0], scale[1], scale[2]);
  glColor3f(1.0f, 1.0f, 0.5f);
  glPointSize(2.0f);
  GlGeometrySink sink;
  model.Draw(sink);
  glPopMatrix();
}

void ModelViewerDialog::LeftButtonDown(int x, int y) {
  lastMouseX = x;
  lastMouseY = y;
  dragging = true;
  rotationTimer_.stop();
}

void ModelViewerDialog::LeftButtonUp() { dragging = false; }

void ModelViewerDialog::MouseMove(int x, int y) {
  if (!dragging) return;
  rotationZ += x - lastMouseX;  // one degree a pixel
  rotationX += y - lastMouseY;
  lastMouseX = x;
  lastMouseY = y;
  Invalidate();
}

void ModelViewerDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() == rotationTimer_.timerId()) {
    rotationZ -= 3;
    rotationX -= 2;
    Invalidate();
  }
  QDialog::timerEvent(event);
}

void ModelViewerDialog::KeyDown(const QKeyEvent& event) {
  // Only the numeric keypad's plus and minus zoom; those of the main
  // keyboard do nothing.
  const bool keypad = event.modifiers() & Qt::KeypadModifier;
  switch (event.key()) {
    case Qt::Key_Space:
      services_.MessageBox(this, QString::fromLatin1(kSpaceMessage),
                           QString::fromLatin1(res::kAppName));
      break;
    case Qt::Key_Plus:
      if (keypad) ZoomIn();
      break;
    case Qt::Key_Minus:
      if (keypad) ZoomOut();
      break;
    default:
      break;
  }
}

void ModelViewerDialog::Rotate() {
  // Starting the timer while it runs only restarts its period.
  rotationTimer_.start(kRotationPeriodMs, this);
}

void ModelViewerDialog::ZoomIn() {
  // Every product is kept in single precision, so two steps in and two out
  // come back to exactly 1.
  for (float& s : scale) s *= 1.1f;
  Invalidate();
}

void ModelViewerDialog::ZoomOut() {
  for (float& s : scale) s *= 0.9090909f;
  Invalidate();
}

void ModelViewerDialog::Invalidate() {
  if (view_) view_->update();
}

void ModelViewerDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (view_) view_->setGeometry(rect());
}

void ModelViewerDialog::contextMenuEvent(QContextMenuEvent* event) {
  // From the keyboard there is no pointer: the menu opens just inside the
  // client area's top-left corner.
  const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                        ? mapToGlobal(QPoint(0, 0)) + QPoint(5, 5)
                        : event->globalPos();
  ShowContextMenu(at);
  event->accept();
}

void ModelViewerDialog::ShowContextMenu(const QPoint& screen) {
  QMenu menu(this);
  res::BuildPopup(menu, res::Menu(kContextMenu).items.front());
  int chosen = 0;
  std::vector<QAction*> actions;
  CollectActions(menu, actions);
  for (QAction* action : actions) {
    const int command = action->property("commandId").toInt();
    if (command == kTextureFileCommand) action->setEnabled(false);
    connect(action, &QAction::triggered, &menu, [&chosen, command] { chosen = command; });
  }
  menu.exec(screen);
  // The command runs once the menu has closed.
  RunCommand(chosen);
}

void ModelViewerDialog::RunCommand(int command) {
  switch (command) {
    case kRotateCommand:
      Rotate();
      break;
    case kIncreaseCommand:
      ZoomIn();
      break;
    case kDecreaseCommand:
      ZoomOut();
      break;
    case kAboutCommand:
      ShowAbout();
      break;
    default:
      break;
  }
}

void ModelViewerDialog::ShowAbout() {
  QDialog box(this);
  res::BuildDialog(box, res::Dialog(kAboutTemplate));
  if (QAbstractButton* ok = Button(box, kOkButton))
    connect(ok, &QAbstractButton::clicked, &box, &QDialog::accept);
  services_.RunModal(box);
}

}  // namespace quarvel
