// Opens the viewer on a model built in code, in a real X server, and reads
// back what its view drew.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

class QOpenGLWidget;
class QSettings;

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "mdx_builder.h"
#include "model_viewer_dialog.h"
#include "ui_services.h"

// Readable texts in the failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quarvel::test {

// The button face every viewer test runs with, and so the view's clear
// colour: the platform theme must not decide what a test sees, and no grey
// of the lit model may come near it.
inline const QColor kButtonFace(40, 80, 160);

// False when the tests run without an X server; they skip then.
bool DisplayAvailable();

// Remembers every message box and modal dialog instead of showing them.
class RecordingServices final : public res::UiServices {
 public:
  struct Box {
    QWidget* owner;
    QString text, caption;
  };
  void MessageBox(QWidget* owner, const QString& text, const QString& caption) override {
    boxes.push_back({owner, text, caption});
  }
  QString OpenFileName(QWidget*) override { return {}; }
  QString SaveFileName(QWidget*) override { return saveName; }
  QString ChooseFolder(QWidget*) override {
    ++foldersAsked;
    return folderAnswer;
  }
  int RunModal(QDialog& dialog) override;

  std::vector<Box> boxes;
  QStringList modalTitles;  // of the dialogs run modally
  // What a modal dialog does while it runs, before it is closed.
  std::function<void(QDialog&)> duringModal;
  QString saveName;      // the file a save dialog answers
  QString folderAnswer;  // the folder a folder chooser answers
  int foldersAsked = 0;
};

// The bytes of a model with a MODL chunk and, unless `withGeos` is false, a
// GEOS chunk of the given geosets.
Bytes ModelFile(const std::vector<MdxBuilder>& geosets, bool withGeos = true);

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `bytes`, opens the viewer on them and waits until the view has
  // its context. With `stopSpin`, a click in the view's corner stops the
  // spin and the angles go back to 0, so the model faces the camera.
  // `modelPath`: where the model's textures are looked for beside.
  void Open(const Bytes& bytes, bool stopSpin = true, const QString& modelPath = {});
  // The view as an OpenGL widget (it is one whenever OpenGL is there).
  QOpenGLWidget* GlView() const;
  // A new frame of the view as it stands.
  QImage Frame();
  // Where the model point (x, y, 0) lands in the frame with no rotation and
  // scale 1: the camera stands framed on the model's middle with a 45
  // degree field of view (points in the middle's plane of depth).
  QPoint Pixel(float x, float y) const;

  // Where a failing test leaves the picture of the window.
  static std::string ArtifactPath(const std::string& suffix);

  Model model;
  RecordingServices services;
  std::unique_ptr<ModelViewerDialog> dialog;
};

// The program's settings, in the test's own folder (see main.cpp).
QSettings ProgramSettings();

// Largest difference of a channel between two colours.
int ColourDistance(QRgb a, QRgb b);

}  // namespace quarvel::test
