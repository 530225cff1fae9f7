// The "Model Viewer" window: the geosets of the loaded model in a lit
// perspective view that spins on a 10 ms timer, turns with the left mouse
// button and zooms with its buttons, the wheel, the numeric keypad's plus and
// minus and its context menu. Its View menu looks from the front, back,
// sides, top, bottom, three-quarters or through the model's own cameras;
// the team colour and the background are chosen there too, and remembered.
// It reads the model on every paint and changes nothing in it.
//
//   quarvel::ModelViewerDialog dialog(model, services);
//   dialog.exec();
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <QSurfaceFormat>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model_renderer.h"
#include "model_textures.h"
#include "particles.h"

class QAction;
class QActionGroup;
class QComboBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QOpenGLContext;
class QPushButton;
class QSlider;

namespace quarvel {

class Model;
class ModelPose;
class ModelView;
template <class Base>
class ViewEvents;
namespace res {
class UiServices;
}

class ModelViewerDialog : public QDialog {
 public:
  // Controls of the dialog template.
  static constexpr int kViewPixelsButton = 1014;
  static constexpr int kRotateButton = 1016;
  static constexpr int kZoomInButton = 1017;
  static constexpr int kZoomOutButton = 1018;
  static constexpr int kTextureButton = 1019;
  // Commands of the context menu.
  static constexpr int kAboutCommand = 32771;
  static constexpr int kRotateCommand = 32772;
  static constexpr int kIncreaseCommand = 32773;
  static constexpr int kDecreaseCommand = 32774;
  static constexpr int kTextureFileCommand = 32775;

  // The message of the space key.
  static constexpr char kSpaceMessage[] = "HAHAHAHAHHAHAHA!!!";
  // The program's settings key of the texture folders the user chose.
  static constexpr char kTextureFoldersKey[] = "textureFolders";
  // The first entry of the sequence list: the model as loaded.
  static constexpr char kBindPoseEntry[] = "(bind pose)";
  // How long a sequence that does not loop holds its last frame.
  static constexpr int kHoldMs = 1000;
  // The program's settings keys of what the view remembers.
  static constexpr char kViewKey[] = "viewer/view";              // a view's name, "camera N"
  static constexpr char kTeamKey[] = "viewer/team";              // 0 to 23
  static constexpr char kBackgroundKey[] = "viewer/background";  // "light", "dark", "#rrggbb"
  static constexpr char kTexturedKey[] = "viewer/textured";
  static constexpr char kStatusLineKey[] = "viewer/statusLine";
  static constexpr char kSizeKey[] = "viewer/size";
  // The Dark background.
  static constexpr QRgb kDarkBackground = 0xff202020;

  ModelViewerDialog(Model& model, res::UiServices& services, QWidget* parent = nullptr);
  ~ModelViewerDialog() override;

  // The file the model was loaded from: its textures are looked for beside
  // it. Empty: only in the chosen folders.
  void SetModelPath(const QString& path) { modelPath_ = path; }

  Model& model;
  QIcon icon;                           // big and small window icon
  QOpenGLContext* glContext = nullptr;  // the view's context, null without OpenGL
  QSurfaceFormat pixelFormat;           // the format the view's context was given
  float scale[3] = {1.0f, 1.0f, 1.0f};
  double rotationX = 0;  // degrees, never wrapped
  double rotationZ = 0;
  bool dragging = false;  // left button held in the view
  int lastMouseX = 0;     // last position while dragging
  int lastMouseY = 0;
  bool textured = false;  // the "Texture" button's state
  // The turntable's turns over a chosen view, degrees: about the vertical
  // and the tilt.
  double yaw = 0;
  double pitch = 0;

  // The view, covering the whole client area under the buttons: a
  // QOpenGLWidget, or a plain widget that draws nothing when the system
  // offers no OpenGL. Made when the dialog is first shown; null before.
  QWidget* View() const { return view_; }
  bool Spinning() const { return rotationTimer_.isActive(); }
  int RotationTimerId() const { return rotationTimer_.timerId(); }

  // Viewport, projection, model-view matrix and light for a view of
  // `width` by `height` pixels. The view calls it on every resize with its
  // context current.
  void SizeChanged(int width, int height);

  // Where the camera stands: framed on the model, or 200 units in front of
  // the origin for a model without vertices.
  const Framing& GetFraming() const { return renderer_.GetFraming(); }

  // The textures as the view draws them (loaded on first need).
  const std::vector<ModelTexture>& Textures();
  // The chosen texture folders, from the program's settings.
  static QStringList TextureFolders();
  void AddTextureFolder(const QString& folder);

  // Playing: the sequence shown (-1 the bind pose), the time in frames from
  // its start, and whether it is paused.
  int PlayingSequence() const { return sequence_; }
  void ChooseSequence(int sequence);
  std::int32_t Frame() const { return frame_; }
  void SetFrame(std::int32_t frame);
  bool Paused() const { return paused_; }
  void SetPaused(bool paused);
  // Moves the playing sequence on by `ms` of real time, as the animation
  // timer does on each tick.
  void AdvanceAnimation(std::int64_t ms);
  bool Animating() const { return animationTimer_.isActive(); }
  QComboBox* SequenceList() const { return sequences_; }
  const ModelPose* Pose() const { return pose_.get(); }

  // The view chosen: the start state until one is. Choosing one (also the
  // start state, "Reset view") turns and zooms back, looks at the framed
  // centre and is remembered for the next opening; a camera that cannot be
  // looked through is not chosen.
  NamedView ChosenView() const { return named_; }
  int ChosenCamera() const { return camera_; }
  bool ChooseView(NamedView view, int camera = -1);
  // The View menu's entries: the named views, one per camera of the model,
  // "Reset view", then the switches.
  QMenu* ViewMenu() const { return viewMenu_; }
  QMenu* TeamMenu() const { return teamMenu_; }
  QMenu* BackgroundMenu() const { return backgroundMenu_; }
  QMenuBar* MenuBar() const { return menuBar_; }
  QAction* SpinAction() const { return spinAction_; }

  // The spin on or off (the Spin switch): the start state tumbles as it
  // always has, a chosen view turns about the vertical.
  void SetSpinning(bool on);
  // Zooms by `steps` of the wheel (one notch is one step of "Zoom In").
  void WheelZoom(double steps);
  // Looks at the model's point under the view's pixel `at`, if one is
  // there; false when the pixel shows no triangle.
  bool CentreOn(QPoint at);
  bool Centred() const { return centred_; }
  Vec3 Centre() const { return centre_; }

  // The player colour of team colour and team glow (0 red to 23).
  int TeamColourIndex() const { return team_; }
  void ChooseTeamColour(int index);
  // The colour behind the model: the dialog's light face until another is
  // chosen.
  QColor Background() const;
  enum class BackgroundKind { kLight, kDark, kCustom };
  BackgroundKind BackgroundChoice() const { return backgroundKind_; }
  void ChooseBackground(BackgroundKind kind, QColor custom = {});
  // Asks for the Custom... colour; a test can answer instead.
  std::function<QColor(QWidget* owner, QColor start)> chooseColour;

  // The line under the drawing: frame, frames a second, triangles.
  QLabel* StatusLine() const { return status_; }
  void ShowStatusLine(bool on);
  bool StatusLineShown() const { return statusShown_; }
  // The triangles the view draws.
  std::size_t TriangleCount() const;

  void setVisible(bool visible) override;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void done(int result) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  friend class ModelView;
  template <class Base>
  friend class ViewEvents;

  void CreateGl(QOpenGLContext* context);
  // Deletes what CreateGl made, with the view's context current.
  void ReleaseGl();
  void RenderFrame();
  void LeftButtonDown(int x, int y);
  void LeftButtonUp();
  void MouseMove(int x, int y, bool free = false);
  void KeyDown(const QKeyEvent& event);
  void Rotate();
  void ZoomIn();
  void ZoomOut();
  void ShowContextMenu(const QPoint& screen);
  void RunCommand(int command);
  void ShowAbout();
  void Invalidate();
  void ToggleTexture();
  void ViewPixels();
  void ChooseTextureFolder();
  void LoadTextures();
  void BuildSequenceStrip();
  void PlaceSequenceStrip();
  void PoseNow();
  // The view's settings as they stand, and the pose evaluated with the
  // camera they give.
  ViewSettings Settings() const;
  void EvaluatePose(const ViewSettings& view);
  void ShowFrame();
  void BuildMenus();
  void AddMenusTo(QMenu& menu);
  void PlaceOverlays();
  void RemoveTeamTextures();
  void ShowStatus();
  void Remember(const char* key, const QVariant& value);

  res::UiServices& services_;
  QWidget* view_ = nullptr;
  QBasicTimer rotationTimer_;
  ModelRenderer renderer_;
  QString modelPath_;
  std::vector<ModelTexture> textures_;
  bool texturesLoaded_ = false;
  bool texturesUploaded_ = false;
  std::unique_ptr<ModelPose> pose_;
  ViewSettings posedView_;   // the settings whose camera the pose was taken with
  bool faceCamera_ = false;  // some node turns with the camera
  int sequence_ = -1;
  std::int32_t frame_ = 0;
  std::int64_t globalTime_ = 0;
  std::int64_t heldMs_ = 0;  // how long the last frame of a sequence that does not loop has shown
  bool paused_ = false;
  QBasicTimer animationTimer_;
  QElapsedTimer playClock_;
  QWidget* strip_ = nullptr;
  QComboBox* sequences_ = nullptr;
  QPushButton* pause_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* frameLabel_ = nullptr;
  // The effects, played from the sequence's start; drawn while the
  // Particles switch of the View menu is on, their live count and the
  // emitters not drawn in the status line.
  std::unique_ptr<ParticleSystem> effects_;
  QAction* particlesAction_ = nullptr;
  QString effectsText_;

  NamedView named_ = NamedView::kStart;
  int camera_ = -1;
  bool centred_ = false;
  Vec3 centre_;
  int team_ = 0;
  BackgroundKind backgroundKind_ = BackgroundKind::kLight;
  QColor customBackground_;
  QMenuBar* menuBar_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* teamMenu_ = nullptr;
  QMenu* backgroundMenu_ = nullptr;
  QActionGroup* viewGroup_ = nullptr;
  QActionGroup* teamGroup_ = nullptr;
  QActionGroup* backgroundGroup_ = nullptr;
  std::vector<QAction*> viewActions_;  // by NamedView, then the cameras
  QAction* spinAction_ = nullptr;
  QAction* statusAction_ = nullptr;
  QLabel* status_ = nullptr;
  bool statusShown_ = true;
  QElapsedTimer fpsClock_;
  int framesCounted_ = 0;
  double fps_ = 0;
  // Where the template put each button, and the template's size: buttons
  // in the right half keep their distance from the right edge, those in
  // the bottom half from the bottom.
  std::vector<std::pair<QWidget*, QRect>> anchored_;
  QSize templateSize_;
  std::size_t triangles_ = 0;
};

}  // namespace quarvel
