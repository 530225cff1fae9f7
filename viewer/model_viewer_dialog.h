// The "Model Viewer" window: the geosets of the loaded model in a lit
// perspective view that spins on a 10 ms timer, turns with the left mouse
// button and zooms with its buttons, the numeric keypad's plus and minus and
// its context menu. It reads the model on every paint and changes nothing in
// it.
//
//   quarvel::ModelViewerDialog dialog(model, services);
//   dialog.exec();
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QStringList>
#include <QSurfaceFormat>
#include <cstdint>
#include <memory>
#include <vector>

#include "model_renderer.h"
#include "model_textures.h"
#include "particles.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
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

  void setVisible(bool visible) override;

 protected:
  void timerEvent(QTimerEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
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
  void MouseMove(int x, int y);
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
  // Particles switch is on, their live count beside it.
  std::unique_ptr<ParticleSystem> effects_;
  QCheckBox* particles_ = nullptr;
  QLabel* particleCount_ = nullptr;
};

}  // namespace quarvel
