#include "model_viewer_dialog.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <vector>

#include "model.h"
#include "model_pose.h"
#include "resources.h"
#include "texture_pixels_dialog.h"
#include "tree/text_format.h"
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
constexpr int kAnimationPeriodMs = 16;

QSettings ProgramSettings() {
  return QSettings(QStringLiteral("Quarvel"), QStringLiteral("Quarvel"));
}

// A sequence as the list shows it: its name, its interval and whether it
// loops.
QString SequenceEntry(const Sequence& s) {
  return QStringLiteral("%1 [%2-%3]%4")
      .arg(QString::fromLatin1(FixedText(s.name.data(), s.name.size())))
      .arg(s.start)
      .arg(s.end)
      .arg(s.looping == 0 ? QString() : QStringLiteral(" non-looping"));
}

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
    : QDialog(parent),
      model(model),
      icon(res::Icon(kIconId)),
      services_(services),
      renderer_(model),
      pose_(std::make_unique<ModelPose>(model)),
      effects_(std::make_unique<ParticleSystem>(model)) {
  res::BuildDialog(*this, res::Dialog(kTemplate));
  setWindowIcon(icon);
  faceCamera_ = pose_->GetSkeleton().FacesCamera();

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
  if (QAbstractButton* texture = Button(*this, kTextureButton))
    connect(texture, &QAbstractButton::clicked, this, [this] { ToggleTexture(); });
  if (QAbstractButton* pixels = Button(*this, kViewPixelsButton))
    connect(pixels, &QAbstractButton::clicked, this, [this] { ViewPixels(); });
  BuildSequenceStrip();
}

void ModelViewerDialog::BuildSequenceStrip() {
  // Over the top of the view: the sequences, the pause, the frame.
  auto* strip = new QWidget(this);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 4, 4, 4);
  sequences_ = new QComboBox(strip);
  sequences_->addItem(QString::fromLatin1(kBindPoseEntry));
  for (const Sequence& s : model.seqs.sequences) sequences_->addItem(SequenceEntry(s));
  pause_ = new QPushButton(QStringLiteral("&Pause"), strip);
  pause_->setCheckable(true);
  pause_->setEnabled(false);
  slider_ = new QSlider(Qt::Horizontal, strip);
  slider_->setEnabled(false);
  frameLabel_ = new QLabel(strip);
  row->addWidget(sequences_);
  row->addWidget(pause_);
  row->addWidget(slider_, 1);
  row->addWidget(frameLabel_);
  particles_ = new QCheckBox(QStringLiteral("Particles"), strip);
  particles_->setChecked(true);
  particleCount_ = new QLabel(strip);
  row->addWidget(particles_);
  row->addWidget(particleCount_);
  connect(particles_, &QCheckBox::toggled, this, [this] { PoseNow(); });
  strip_ = strip;
  PlaceSequenceStrip();
  connect(sequences_, &QComboBox::currentIndexChanged, this,
          [this](int index) { ChooseSequence(index - 1); });
  connect(pause_, &QPushButton::toggled, this, [this](bool on) { SetPaused(on); });
  // Every move of the handle, by the mouse or by the keys (arrows, Page Up
  // and Down, Home, End); the view's own updates of the handle are quiet.
  connect(slider_, &QSlider::valueChanged, this, [this](int value) { SetFrame(value); });
  ShowFrame();
}

void ModelViewerDialog::PlaceSequenceStrip() {
  // Along the top, left of the OK and Cancel buttons.
  int right = width();
  if (QAbstractButton* ok = Button(*this, kOkButton)) right = ok->x() - 2;
  strip_->setGeometry(0, 0, std::max(right, 0), strip_->sizeHint().height());
  strip_->raise();
}

void ModelViewerDialog::ChooseSequence(int sequence) {
  const int count = static_cast<int>(model.seqs.sequences.size());
  if (sequence < -1 || sequence >= count) sequence = -1;
  sequence_ = sequence;
  frame_ = 0;
  heldMs_ = 0;
  if (sequences_->currentIndex() != sequence + 1) {
    const QSignalBlocker quiet(sequences_);
    sequences_->setCurrentIndex(sequence + 1);
  }
  const bool playing = sequence_ >= 0;
  pause_->setEnabled(playing);
  slider_->setEnabled(playing);
  if (playing) {
    const Sequence& s = model.seqs.sequences[static_cast<std::size_t>(sequence_)];
    const QSignalBlocker quiet(slider_);
    slider_->setRange(0,
                      static_cast<int>(std::max<std::int64_t>(0, std::int64_t{s.end} - s.start)));
    playClock_.start();
    if (!paused_) animationTimer_.start(kAnimationPeriodMs, this);
  } else {
    animationTimer_.stop();
  }
  PoseNow();
}

void ModelViewerDialog::SetFrame(std::int32_t frame) {
  if (sequence_ < 0) return;
  const Sequence& s = model.seqs.sequences[static_cast<std::size_t>(sequence_)];
  const std::int64_t length = std::max<std::int64_t>(0, std::int64_t{s.end} - s.start);
  frame_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 0, length));
  heldMs_ = 0;
  PoseNow();
}

void ModelViewerDialog::SetPaused(bool paused) {
  paused_ = paused;
  if (pause_->isChecked() != paused) {
    const QSignalBlocker quiet(pause_);
    pause_->setChecked(paused);
  }
  if (paused || sequence_ < 0) {
    animationTimer_.stop();
  } else {
    playClock_.start();
    animationTimer_.start(kAnimationPeriodMs, this);
  }
}

void ModelViewerDialog::AdvanceAnimation(std::int64_t ms) {
  if (sequence_ < 0 || ms <= 0) return;
  const Sequence& s = model.seqs.sequences[static_cast<std::size_t>(sequence_)];
  const std::int64_t length = std::max<std::int64_t>(0, std::int64_t{s.end} - s.start);
  globalTime_ += ms;
  std::int64_t frame = frame_ + ms;
  if (frame > length) {
    if (s.looping == 0) {
      frame = length > 0 ? frame % (length + 1) : 0;
    } else {
      // A sequence that does not loop holds its last frame a while, then
      // starts again.
      heldMs_ += frame - length;
      frame = length;
      if (heldMs_ >= kHoldMs) {
        frame = 0;
        heldMs_ = 0;
      }
    }
  }
  frame_ = static_cast<std::int32_t>(frame);
  PoseNow();
}

void ModelViewerDialog::PoseNow() {
  EvaluatePose(Settings());
  ShowFrame();
  Invalidate();
}

ViewSettings ModelViewerDialog::Settings() const {
  ViewSettings view;
  view.rotationX = rotationX;
  view.rotationZ = rotationZ;
  for (int i = 0; i < 3; ++i) view.scale[i] = scale[i];
  view.textured = textured;
  return view;
}

void ModelViewerDialog::EvaluatePose(const ViewSettings& view) {
  // The billboards face the camera the renderer draws with.
  const ViewCamera camera = renderer_.Camera(view);
  pose_->Evaluate(sequence_, frame_, globalTime_, &camera.billboards);
  renderer_.SetPose(pose_.get());
  const bool effects = particles_ == nullptr || particles_->isChecked();
  if (effects) effects_->PlayTo(sequence_, frame_, &camera.billboards);
  renderer_.SetEffects(effects ? effects_.get() : nullptr);
  if (particleCount_) {
    QString text = QStringLiteral("%1 particles").arg(effects ? effects_->LiveCount() : 0);
    if (const std::string undrawn = UndrawnEmittersText(model); !undrawn.empty())
      text += QStringLiteral("; ") + QString::fromStdString(undrawn);
    particleCount_->setText(text);
  }
  posedView_ = view;
}

void ModelViewerDialog::ShowFrame() {
  if (sequence_ < 0) {
    frameLabel_->setText(QStringLiteral("bind pose"));
    return;
  }
  const Sequence& s = model.seqs.sequences[static_cast<std::size_t>(sequence_)];
  frameLabel_->setText(
      QStringLiteral("frame %1 (%2)").arg(frame_).arg(std::int64_t{s.start} + frame_));
  const QSignalBlocker quiet(slider_);
  slider_->setValue(frame_);
}

const std::vector<ModelTexture>& ModelViewerDialog::Textures() {
  if (!texturesLoaded_) LoadTextures();
  return textures_;
}

void ModelViewerDialog::LoadTextures() {
  std::vector<std::string> folders;
  for (const QString& f : TextureFolders()) folders.push_back(QFile::encodeName(f).toStdString());
  textures_ = LoadModelTextures(model, QFile::encodeName(modelPath_).toStdString(), folders);
  texturesLoaded_ = true;
  texturesUploaded_ = false;
}

QStringList ModelViewerDialog::TextureFolders() {
  return ProgramSettings().value(QString::fromLatin1(kTextureFoldersKey)).toStringList();
}

void ModelViewerDialog::AddTextureFolder(const QString& folder) {
  QStringList folders = TextureFolders();
  folders.removeAll(folder);
  folders.prepend(folder);
  ProgramSettings().setValue(QString::fromLatin1(kTextureFoldersKey), folders);
  LoadTextures();
  Invalidate();
}

void ModelViewerDialog::ToggleTexture() {
  textured = !textured;
  if (textured) Textures();
  Invalidate();
}

void ModelViewerDialog::ViewPixels() {
  TexturePixelsDialog dialog(Textures(), TextureFolders(), services_, this);
  services_.RunModal(dialog);
}

void ModelViewerDialog::ChooseTextureFolder() {
  const QString folder = services_.ChooseFolder(this);
  if (!folder.isEmpty()) AddTextureFolder(folder);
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
    PlaceSequenceStrip();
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
  renderer_.ReleaseGl();
  texturesUploaded_ = false;
}

void ModelViewerDialog::CreateGl(QOpenGLContext* context) {
  glContext = context;
  pixelFormat = context->format();

  const QColor face = QGuiApplication::palette().color(QPalette::Button);
  renderer_.Initialize({face.red() / 255.0f, face.green() / 255.0f, face.blue() / 255.0f});
  renderer_.SetPose(pose_.get());

  rotationTimer_.start(kRotationPeriodMs, this);
}

void ModelViewerDialog::SizeChanged(int width, int height) {
  if (!glContext) return;
  renderer_.Resize(width, height);
}

void ModelViewerDialog::RenderFrame() {
  if (!glContext) return;
  if (textured && !texturesUploaded_) {
    renderer_.SetTextures(Textures());
    texturesUploaded_ = true;
  }
  const ViewSettings view = Settings();
  // A turn or zoom since the pose was taken turns the billboards with it,
  // playing or not.
  const bool moved = view.rotationX != posedView_.rotationX ||
                     view.rotationZ != posedView_.rotationZ ||
                     !std::equal(view.scale, view.scale + 3, posedView_.scale);
  if (faceCamera_ && moved) EvaluatePose(view);
  renderer_.Draw(view);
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
  } else if (event->timerId() == animationTimer_.timerId()) {
    // Real time, whatever the timer's own pace.
    AdvanceAnimation(playClock_.restart());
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
  if (strip_) PlaceSequenceStrip();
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
    case kTextureFileCommand:
      ChooseTextureFolder();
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
