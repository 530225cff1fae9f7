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
#include <QIcon>
#include <QSurfaceFormat>

class QKeyEvent;
class QOpenGLContext;

namespace quarvel {

class Model;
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

  ModelViewerDialog(Model& model, res::UiServices& services, QWidget* parent = nullptr);
  ~ModelViewerDialog() override;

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

  res::UiServices& services_;
  QWidget* view_ = nullptr;
  QBasicTimer rotationTimer_;
};

}  // namespace quarvel
