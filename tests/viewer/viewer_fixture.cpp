/*
 * Puts a model built in memory on screen in a real viewer window, grabs the pixels it drew and
 * maps model points to those pixels. Open has to run before GlView, Frame or Pixel, because they
 * all go through the dialog it creates. That dialog is built on the fixture's model and services,
 * so TearDown drops it while both still exist. Modal dialogs are answered in code and don't wait
 * for a user.
 */
#include "viewer_fixture.h"

#include <QDialog>
#include <QOpenGLWidget>
#include <QSettings>
#include <QTest>
#include <cmath>
#include <cstdlib>

namespace quarvel::test {

bool DisplayAvailable() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int RecordingServices::RunModal(QDialog& dialog) {
  // The title is recorded before the hook runs, and the answer is Rejected whatever the hook did
  // to the dialog.
  modalTitles.push_back(dialog.windowTitle());
  if (duringModal) duringModal(dialog);
  return QDialog::Rejected;
}

Bytes ModelFile(const std::vector<MdxBuilder>& geosets, bool withGeos) {
  MdxBuilder file;
  file.Header(4).Chunk("MODL", ModlBody("fixture"));
  if (withGeos) {
    MdxBuilder body;
    for (const MdxBuilder& g : geosets) body.Sized(g);
    file.Chunk("GEOS", body);
  }
  return file.Build();
}

void ViewerTest::SetUp() {
  // GTEST_SKIP returns from SetUp, but TearDown still runs, then with a null `dialog`.
  if (!DisplayAvailable()) GTEST_SKIP() << "needs an X server: run under xvfb-run";
  // Each test starts from what a first opening sees: nothing remembered.
  ProgramSettings().clear();
}

QSettings ProgramSettings() {
  return QSettings(QStringLiteral("Quarvel"), QStringLiteral("Quarvel"));
}

void ViewerTest::TearDown() {
  // The picture has to be taken before the reset below destroys the window.
  if (HasFailure() && dialog && dialog->isVisible()) {
    const std::string path = ArtifactPath(".png");
    if (dialog->grab().save(QString::fromStdString(path)))
      std::printf("window at the failure: %s\n", path.c_str());
  }
  dialog.reset();
}

std::string ViewerTest::ArtifactPath(const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Names of parameterised tests contain slashes, which would read as folders: "Menu/ViewEntries"
  // becomes "Menu_ViewEntries".
  for (char& c : name)
    if (c == '/') c = '_';
  return name + suffix;
}

void ViewerTest::Open(const Bytes& bytes, bool stopSpin, const QString& modelPath) {
  LoadAndPrint(model, bytes);
  dialog = std::make_unique<ModelViewerDialog>(model, services);
  dialog->SetModelPath(modelPath);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->glContext != nullptr; }, 5000))
      << "the view got no OpenGL context";
  if (stopSpin) {
    // The angles are zeroed only after the click, since a running spin would move them again.
    QTest::mouseClick(dialog->View(), Qt::LeftButton, {}, QPoint(1, 1));
    ASSERT_FALSE(dialog->Spinning());
    dialog->rotationX = 0;
    dialog->rotationZ = 0;
  }
}

QOpenGLWidget* ViewerTest::GlView() const { return qobject_cast<QOpenGLWidget*>(dialog->View()); }

QImage ViewerTest::Frame() {
  return GlView()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

QPoint ViewerTest::Pixel(float x, float y) const {
  const QWidget* view = dialog->View();
  // Sizes are scaled to device pixels, the unit of the grabbed frame.
  const double ratio = view->devicePixelRatioF();
  const double w = view->width() * ratio, h = view->height() * ratio;
  const double f = 1.0 / std::tan(22.5 * M_PI / 180.0);  // cot of half the field of view
  // The camera stands framed on the model's middle (its points lie in the
  // middle's plane of depth here).
  const Framing& framing = dialog->GetFraming();
  const double d = framing.Distance(w / h);
  const double ndcX = f * (x - framing.centre[0]) * h / (w * d);
  const double ndcY = f * (y - framing.centre[1]) / d;
  // Maps -1..1 to pixels with y flipped: the model's middle gives 0, 0 and so lands at w / 2, h /
  // 2.
  return {static_cast<int>((ndcX + 1) / 2 * w), static_cast<int>((1 - ndcY) / 2 * h)};
}

int ColourDistance(QRgb a, QRgb b) {
  const int dr = std::abs(qRed(a) - qRed(b));
  const int dg = std::abs(qGreen(a) - qGreen(b));
  const int db = std::abs(qBlue(a) - qBlue(b));
  return std::max(dr, std::max(dg, db));
}

}  // namespace quarvel::test
