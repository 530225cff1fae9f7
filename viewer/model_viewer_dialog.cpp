#include "model_viewer_dialog.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "chunks/cams_chunk.h"
#include "model.h"
#include "model_pose.h"
#include "player_colours.h"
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
constexpr int kStatusHeight = 18;

// The named views of the View menu, their labels and shortcuts.
struct ViewEntry {
  NamedView view;
  const char* label;
  const char* shortcut;
};
constexpr ViewEntry kViewEntries[] = {
    {NamedView::kFront, "&Front", "1"},
    {NamedView::kBack, "&Back", "Ctrl+1"},
    {NamedView::kLeft, "&Left", "3"},
    {NamedView::kRight, "&Right", "Ctrl+3"},
    {NamedView::kTop, "&Top", "7"},
    {NamedView::kBottom, "Botto&m", "Ctrl+7"},
    {NamedView::kThreeQuarter, "T&hree-quarter", "5"},
};
// The model's cameras take Alt+1 to Alt+9.
constexpr int kCameraShortcuts = 9;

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
    // With Ctrl held the turn is free, over the top and upside down.
    owner_.MouseMove(at.x(), at.y(), event->modifiers() & Qt::ControlModifier);
    event->accept();
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      owner_.CentreOn(event->position().toPoint());
      event->accept();
    } else {
      Base::mouseDoubleClickEvent(event);
    }
  }

  void wheelEvent(QWheelEvent* event) override {
    owner_.WheelZoom(event->angleDelta().y() / 120.0);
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
  // The drawing's own rule, counted once: the model stays as it is while
  // the view is open.
  for (const Geoset& g : model.geos.geosets)
    g.ForEachDrawnTriangle([&](const std::uint16_t*) { ++triangles_; });
  // The template's size is the first; the window can be resized and
  // maximised from there, and the size it was left at comes back.
  templateSize_ = size();
  for (int id : {kOkButton, kCancelButton, kViewPixelsButton, kRotateButton, kZoomInButton,
                 kZoomOutButton, kTextureButton})
    if (QWidget* b = res::Control(*this, id)) anchored_.emplace_back(b, b->geometry());
  setMinimumSize(templateSize_ / 2);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  const QSize remembered = ProgramSettings().value(QString::fromLatin1(kSizeKey)).toSize();
  if (remembered.isValid()) resize(remembered.expandedTo(minimumSize()));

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
  if (QAbstractButton* texture = Button(*this, kTextureButton)) {
    // Pressed while textured.
    texture->setCheckable(true);
    connect(texture, &QAbstractButton::clicked, this, [this] { ToggleTexture(); });
  }
  if (QAbstractButton* pixels = Button(*this, kViewPixelsButton))
    connect(pixels, &QAbstractButton::clicked, this, [this] { ViewPixels(); });
  BuildSequenceStrip();
  BuildMenus();

  // What the last opening left: the textures, the team colour, the
  // background, the status line and the view chosen.
  QSettings settings = ProgramSettings();
  if (settings.value(QString::fromLatin1(kTexturedKey), false).toBool()) ToggleTexture();
  const int team = settings.value(QString::fromLatin1(kTeamKey), 0).toInt();
  if (team > 0 && team < static_cast<int>(kPlayerColours.size())) ChooseTeamColour(team);
  const QString background = settings.value(QString::fromLatin1(kBackgroundKey)).toString();
  if (background == QStringLiteral("dark"))
    ChooseBackground(BackgroundKind::kDark);
  else if (QColor custom(background); background.startsWith('#') && custom.isValid())
    ChooseBackground(BackgroundKind::kCustom, custom);
  ShowStatusLine(settings.value(QString::fromLatin1(kStatusLineKey), true).toBool());
  const QString view = settings.value(QString::fromLatin1(kViewKey)).toString();
  NamedView named = NamedView::kStart;
  const QStringList words = view.split(' ');
  if (NamedViewFrom(words.front().toStdString(), named) && named != NamedView::kStart) {
    // A camera the model lacks, or cannot be looked through, leaves the
    // start state.
    ChooseView(named, named == NamedView::kCamera && words.size() == 2 ? words[1].toInt() : -1);
  }
}

void ModelViewerDialog::Remember(const char* key, const QVariant& value) {
  ProgramSettings().setValue(QString::fromLatin1(key), value);
}

void ModelViewerDialog::BuildMenus() {
  viewMenu_ = new QMenu(QStringLiteral("&View"), this);
  viewMenu_->setToolTipsVisible(true);
  viewGroup_ = new QActionGroup(this);
  viewActions_.assign(static_cast<std::size_t>(NamedView::kCamera), nullptr);
  // Each entry's shortcut works whether a menu is open or not.
  const auto add = [this](QMenu* menu, const QString& label, const QString& keys) {
    QAction* action = menu->addAction(label);
    if (!keys.isEmpty()) {
      action->setShortcut(QKeySequence(keys));
      action->setShortcutContext(Qt::WindowShortcut);
      addAction(action);
    }
    return action;
  };
  for (const ViewEntry& e : kViewEntries) {
    QAction* action = add(viewMenu_, QString::fromLatin1(e.label), QString::fromLatin1(e.shortcut));
    action->setCheckable(true);
    viewGroup_->addAction(action);
    viewActions_[static_cast<std::size_t>(e.view)] = action;
    connect(action, &QAction::triggered, this, [this, v = e.view] { ChooseView(v); });
  }
  const auto& cameras = model.cams.cameras;
  if (!cameras.empty()) viewMenu_->addSeparator();
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const Camera& c = cameras[i];
    QString name = QString::fromLatin1(FixedText(c.name.data(), c.name.size()));
    if (name.isEmpty()) name = QStringLiteral("Camera %1").arg(i);
    // Ampersands of the file show as they are.
    name.replace('&', QStringLiteral("&&"));
    const QString keys = i < kCameraShortcuts ? QStringLiteral("Alt+%1").arg(i + 1) : QString();
    QAction* action = add(viewMenu_, name, keys);
    action->setCheckable(true);
    viewGroup_->addAction(action);
    const std::string fault = CameraFault(c);
    if (!fault.empty()) {
      action->setEnabled(false);
      action->setToolTip(
          QStringLiteral("Cannot be looked through: %1").arg(QString::fromStdString(fault)));
    }
    viewActions_.push_back(action);
    connect(action, &QAction::triggered, this,
            [this, i] { ChooseView(NamedView::kCamera, static_cast<int>(i)); });
  }
  viewMenu_->addSeparator();
  QAction* reset = add(viewMenu_, QStringLiteral("Reset &view"), QStringLiteral("0"));
  reset->setCheckable(true);
  viewGroup_->addAction(reset);
  viewActions_[static_cast<std::size_t>(NamedView::kStart)] = reset;
  reset->setChecked(true);
  connect(reset, &QAction::triggered, this, [this] { ChooseView(NamedView::kStart); });
  viewMenu_->addSeparator();
  spinAction_ = add(viewMenu_, QStringLiteral("&Spin"), QStringLiteral("S"));
  spinAction_->setCheckable(true);
  connect(spinAction_, &QAction::triggered, this, [this](bool on) { SetSpinning(on); });
  // The effects, on until switched off; their live count is in the status
  // line.
  particlesAction_ = add(viewMenu_, QStringLiteral("&Particles"), QStringLiteral("P"));
  particlesAction_->setCheckable(true);
  particlesAction_->setChecked(true);
  connect(particlesAction_, &QAction::triggered, this, [this] { PoseNow(); });
  statusAction_ = add(viewMenu_, QStringLiteral("Status &line"), QStringLiteral("L"));
  statusAction_->setCheckable(true);
  connect(statusAction_, &QAction::triggered, this, [this](bool on) { ShowStatusLine(on); });

  teamMenu_ = new QMenu(QStringLiteral("Team &colour"), this);
  teamGroup_ = new QActionGroup(this);
  for (std::size_t i = 0; i < kPlayerColours.size(); ++i) {
    const NamedColour& c = kPlayerColours[i];
    QPixmap swatch(12, 12);
    swatch.fill(QColor(c.colour.r, c.colour.g, c.colour.b));
    QAction* action = teamMenu_->addAction(
        QIcon(swatch), QString::fromLatin1(c.name.data(), static_cast<int>(c.name.size())));
    action->setCheckable(true);
    action->setChecked(i == 0);
    teamGroup_->addAction(action);
    connect(action, &QAction::triggered, this,
            [this, i] { ChooseTeamColour(static_cast<int>(i)); });
  }

  backgroundMenu_ = new QMenu(QStringLiteral("&Background"), this);
  backgroundGroup_ = new QActionGroup(this);
  const std::pair<const char*, BackgroundKind> kinds[] = {{"&Light", BackgroundKind::kLight},
                                                          {"&Dark", BackgroundKind::kDark},
                                                          {"&Custom...", BackgroundKind::kCustom}};
  for (const auto& [label, kind] : kinds) {
    QAction* action = backgroundMenu_->addAction(QString::fromLatin1(label));
    action->setCheckable(true);
    action->setChecked(kind == BackgroundKind::kLight);
    backgroundGroup_->addAction(action);
    connect(action, &QAction::triggered, this, [this, kind = kind] {
      if (kind != BackgroundKind::kCustom) {
        ChooseBackground(kind);
        return;
      }
      const QColor start = Background();
      const QColor chosen =
          chooseColour ? chooseColour(this, start) : QColorDialog::getColor(start, this);
      if (chosen.isValid())
        ChooseBackground(BackgroundKind::kCustom, chosen);
      else
        ChooseBackground(backgroundKind_, customBackground_);  // the marks as they were
    });
  }

  // Over the top of the view, left of the OK and Cancel buttons.
  menuBar_ = new QMenuBar(this);
  menuBar_->addMenu(viewMenu_);
  menuBar_->addMenu(teamMenu_);
  menuBar_->addMenu(backgroundMenu_);

  status_ = new QLabel(this);
  status_->setAutoFillBackground(false);
  PlaceOverlays();
}

void ModelViewerDialog::AddMenusTo(QMenu& menu) {
  menu.addSeparator();
  menu.addMenu(viewMenu_);
  menu.addMenu(teamMenu_);
  menu.addMenu(backgroundMenu_);
}

bool ModelViewerDialog::ChooseView(NamedView view, int camera) {
  if (view == NamedView::kCamera) {
    const auto& cameras = model.cams.cameras;
    if (camera < 0 || static_cast<std::size_t>(camera) >= cameras.size() ||
        !CameraFault(cameras[static_cast<std::size_t>(camera)]).empty())
      return false;
  } else {
    camera = -1;
  }
  named_ = view;
  camera_ = camera;
  rotationX = rotationZ = 0;
  yaw = pitch = 0;
  for (float& s : scale) s = 1.0f;
  centred_ = false;
  // The start state spins as it always has; a view chosen stands still
  // until the Spin switch turns it.
  SetSpinning(view == NamedView::kStart);
  const std::size_t entry =
      view == NamedView::kCamera
          ? static_cast<std::size_t>(NamedView::kCamera) + static_cast<std::size_t>(camera)
          : static_cast<std::size_t>(view);
  if (entry < viewActions_.size() && viewActions_[entry]) viewActions_[entry]->setChecked(true);
  QString name = QString::fromLatin1(NameOf(view).data(), static_cast<int>(NameOf(view).size()));
  if (view == NamedView::kCamera) name += QStringLiteral(" %1").arg(camera);
  Remember(kViewKey, name);
  PoseNow();
  return true;
}

void ModelViewerDialog::SetSpinning(bool on) {
  if (on)
    Rotate();
  else
    rotationTimer_.stop();
  if (spinAction_) spinAction_->setChecked(on);
}

void ModelViewerDialog::WheelZoom(double steps) {
  if (steps == 0) return;
  // As many steps of the buttons, in single precision, toward the centre.
  const float factor = static_cast<float>(std::pow(1.1, steps));
  for (float& s : scale) s *= factor;
  Invalidate();
}

bool ModelViewerDialog::CentreOn(QPoint at) {
  if (!view_ || view_->width() <= 0 || view_->height() <= 0) return false;
  const double aspect = static_cast<double>(view_->width()) / view_->height();
  const double x = (at.x() + 0.5) / view_->width() * 2 - 1;
  const double y = 1 - (at.y() + 0.5) / view_->height() * 2;
  const ViewCamera camera = CameraOf(renderer_.GetFraming(), Settings(), aspect);
  Vec3 origin, direction;
  RayThrough(camera, aspect, x, y, origin, direction);
  // The nearest drawn triangle the ray meets (Moller-Trumbore), in the
  // pose as drawn.
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t g = 0; g < pose_->GeosetCount(); ++g) {
    if (pose_->Alpha(g) <= 0) continue;
    const std::vector<Vec3>& p = pose_->Positions(g);
    const std::vector<std::uint16_t>& corners = renderer_.DrawnCorners(g);
    for (std::size_t t = 0; t + 3 <= corners.size(); t += 3) {
      if (corners[t] >= p.size() || corners[t + 1] >= p.size() || corners[t + 2] >= p.size())
        continue;
      const Vec3 a = p[corners[t]], e1 = p[corners[t + 1]] - a, e2 = p[corners[t + 2]] - a;
      const Vec3 h = Cross(direction, e2);
      const float det = Dot(e1, h);
      if (std::fabs(det) < 1e-12f) continue;
      const Vec3 s = origin - a;
      const float u = Dot(s, h) / det;
      if (u < 0 || u > 1) continue;
      const Vec3 q = Cross(s, e1);
      const float v = Dot(direction, q) / det;
      if (v < 0 || u + v > 1) continue;
      const float distance = Dot(e2, q) / det;
      if (distance > 0 && distance < best) best = distance;
    }
  }
  if (!std::isfinite(best)) return false;
  centre_ = origin + direction * best;
  centred_ = true;
  PoseNow();
  return true;
}

void ModelViewerDialog::ChooseTeamColour(int index) {
  if (index < 0 || index >= static_cast<int>(kPlayerColours.size())) return;
  team_ = index;
  if (QAction* a = teamGroup_->actions().value(index)) a->setChecked(true);
  Remember(kTeamKey, index);
  // Only the stand-ins of team colour and glow change; the files stay.
  for (ModelTexture& t : textures_)
    if (t.source == ModelTexture::Source::kReplaceable)
      t.image = ReplaceableTextureImage(t.replaceableId, TeamColour(team_));
  texturesUploaded_ = false;
  Invalidate();
}

QColor ModelViewerDialog::Background() const {
  switch (backgroundKind_) {
    case BackgroundKind::kDark:
      return QColor::fromRgb(kDarkBackground);
    case BackgroundKind::kCustom:
      return customBackground_;
    default:
      return QGuiApplication::palette().color(QPalette::Button);
  }
}

void ModelViewerDialog::ChooseBackground(BackgroundKind kind, QColor custom) {
  if (kind == BackgroundKind::kCustom && !custom.isValid()) kind = BackgroundKind::kLight;
  backgroundKind_ = kind;
  if (kind == BackgroundKind::kCustom) customBackground_ = custom;
  if (QAction* a = backgroundGroup_->actions().value(static_cast<int>(kind))) a->setChecked(true);
  Remember(kBackgroundKey, kind == BackgroundKind::kDark    ? QStringLiteral("dark")
                           : kind == BackgroundKind::kLight ? QStringLiteral("light")
                                                            : custom.name(QColor::HexRgb));
  Invalidate();
}

void ModelViewerDialog::ShowStatusLine(bool on) {
  statusShown_ = on;
  status_->setVisible(on);
  if (statusAction_) statusAction_->setChecked(on);
  Remember(kStatusLineKey, on);
  ShowStatus();
}

std::size_t ModelViewerDialog::TriangleCount() const { return triangles_; }

void ModelViewerDialog::ShowStatus() {
  if (!status_ || !statusShown_) return;
  const QString frame =
      sequence_ < 0 ? QStringLiteral("bind pose") : QStringLiteral("frame %1").arg(frame_);
  status_->setText(QStringLiteral("%1  |  %2 fps  |  %3 triangles  |  %4")
                       .arg(frame)
                       .arg(fps_, 0, 'f', 0)
                       .arg(TriangleCount())
                       .arg(effectsText_));
}

void ModelViewerDialog::PlaceOverlays() {
  // The buttons keep their place to the nearer edges of the template.
  const int dx = width() - templateSize_.width(), dy = height() - templateSize_.height();
  int bottomTop = height();
  for (auto& [widget, rect] : anchored_) {
    QRect r = rect;
    if (r.center().x() > templateSize_.width() / 2) r.translate(dx, 0);
    if (r.center().y() > templateSize_.height() / 2) {
      r.translate(0, dy);
      bottomTop = std::min(bottomTop, r.top());
    }
    widget->setGeometry(r);
  }
  int right = width();
  if (QAbstractButton* ok = Button(*this, kOkButton)) right = ok->x() - 2;
  right = std::max(right, 0);
  int top = 0;
  if (menuBar_) {
    menuBar_->setGeometry(0, 0, right, menuBar_->sizeHint().height());
    menuBar_->raise();
    top = menuBar_->height();
  }
  if (strip_) {
    strip_->setGeometry(0, top, right, strip_->sizeHint().height());
    strip_->raise();
  }
  if (status_) {
    // Just above the buttons along the bottom.
    status_->setGeometry(6, bottomTop - kStatusHeight - 2, std::max(width() - 12, 0),
                         kStatusHeight);
    status_->raise();
  }
}

void ModelViewerDialog::BuildSequenceStrip() {
  // Over the top of the view: the sequences, the pause, the frame.
  auto* strip = new QWidget(this);
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 4, 4, 4);
  sequences_ = new QComboBox(strip);
  // Long names are cut with an ellipsis rather than squeeze the slider; the
  // list that drops down shows them whole.
  sequences_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  sequences_->setMinimumContentsLength(14);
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

void ModelViewerDialog::PlaceSequenceStrip() { PlaceOverlays(); }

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
  ShowStatus();
  Invalidate();
}

ViewSettings ModelViewerDialog::Settings() const {
  ViewSettings view;
  view.rotationX = rotationX;
  view.rotationZ = rotationZ;
  for (int i = 0; i < 3; ++i) view.scale[i] = scale[i];
  view.textured = textured;
  view.named = named_;
  view.yaw = yaw;
  view.pitch = pitch;
  view.centred = centred_;
  view.centre = centre_;
  if (named_ == NamedView::kCamera && camera_ >= 0 &&
      static_cast<std::size_t>(camera_) < model.cams.cameras.size())
    view.own =
        ModelCameraAt(model, static_cast<std::size_t>(camera_), sequence_, frame_, globalTime_);
  return view;
}

void ModelViewerDialog::EvaluatePose(const ViewSettings& view) {
  // The billboards face the camera the renderer draws with.
  const ViewCamera camera = renderer_.Camera(view);
  pose_->Evaluate(sequence_, frame_, globalTime_, &camera.billboards);
  renderer_.SetPose(pose_.get());
  const bool effects = particlesAction_ == nullptr || particlesAction_->isChecked();
  if (effects) effects_->PlayTo(sequence_, frame_, &camera.billboards);
  renderer_.SetEffects(effects ? effects_.get() : nullptr);
  effectsText_ = QStringLiteral("%1 particles").arg(effects ? effects_->LiveCount() : 0);
  if (const std::string undrawn = UndrawnEmittersText(model); !undrawn.empty())
    effectsText_ += QStringLiteral("; ") + QString::fromStdString(undrawn);
  ShowStatus();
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
  textures_ = LoadModelTextures(model, QFile::encodeName(modelPath_).toStdString(), folders,
                                TeamColour(team_));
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
  if (QAbstractButton* texture = Button(*this, kTextureButton)) texture->setChecked(textured);
  Remember(kTexturedKey, textured);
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
    PlaceOverlays();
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

  // The start state spins from the start; a view remembered from the last
  // opening stands still.
  if (named_ == NamedView::kStart) SetSpinning(true);
  fpsClock_.start();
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
                     !std::equal(view.scale, view.scale + 3, posedView_.scale) ||
                     view.named != posedView_.named || view.yaw != posedView_.yaw ||
                     view.pitch != posedView_.pitch || view.centred != posedView_.centred;
  if (faceCamera_ && moved) EvaluatePose(view);
  const QColor back = Background();
  renderer_.SetBackground({static_cast<float>(back.redF()), static_cast<float>(back.greenF()),
                           static_cast<float>(back.blueF())});
  renderer_.Draw(view);
  // The frames of the last second or so.
  ++framesCounted_;
  if (fpsClock_.isValid() && fpsClock_.elapsed() >= 1000) {
    fps_ = framesCounted_ * 1000.0 / static_cast<double>(fpsClock_.restart());
    framesCounted_ = 0;
    ShowStatus();
  }
}

void ModelViewerDialog::LeftButtonDown(int x, int y) {
  lastMouseX = x;
  lastMouseY = y;
  dragging = true;
  SetSpinning(false);
}

void ModelViewerDialog::LeftButtonUp() { dragging = false; }

void ModelViewerDialog::MouseMove(int x, int y, bool free) {
  if (!dragging) return;
  if (named_ == NamedView::kStart) {
    rotationZ += x - lastMouseX;  // one degree a pixel
    rotationX += y - lastMouseY;
  } else {
    // A turntable: the model turns about its vertical with the mouse, and
    // tilts no further than straight above or below, so it never lands
    // upside down; Ctrl lets it turn over.
    yaw -= x - lastMouseX;
    pitch += y - lastMouseY;
    if (!free) {
      double base = OrbitOf(named_).elevation;
      if (named_ == NamedView::kCamera) {
        const ViewSettings v = Settings();
        const Vec3 d = Normalized(v.own.position - v.own.target);
        base = std::asin(std::clamp(d.z, -1.0f, 1.0f)) * 180 / 3.14159265358979323846;
      }
      pitch = std::clamp(pitch, -90 - base, 90 - base);
    }
  }
  lastMouseX = x;
  lastMouseY = y;
  Invalidate();
}

void ModelViewerDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() == rotationTimer_.timerId()) {
    if (named_ == NamedView::kStart) {
      rotationZ -= 3;
      rotationX -= 2;
    } else {
      yaw -= 3;  // about the vertical alone
    }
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
  if (spinAction_) spinAction_->setChecked(true);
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
  PlaceOverlays();
}

void ModelViewerDialog::done(int result) {
  // The size it was left at, unless maximised: the next opening comes back
  // to it.
  if (!isMaximized() && !isFullScreen()) Remember(kSizeKey, size());
  QDialog::done(result);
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
  AddMenusTo(menu);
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
