// Measures the viewer on this machine's OpenGL: frames a second while the
// view spins and the time of one Draw, for a shared sample and for a model
// of a million triangles built in code; and takes the picture of a sample in
// the viewer for the documentation. Run it in an X server:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" viewer_figures [--seconds N] [--size WxH]
//   xvfb-run -a -s "-screen 0 1280x1024x24" viewer_figures --shot out.png NAME
//       [rotationX rotationZ zoomOuts]
//   xvfb-run -a -s "-screen 0 1280x1024x24" viewer_figures --effects SECONDS NAME SEQUENCE...
//       (the samples named like NAME playing SEQUENCE untextured, effects drawn)
//
// NAME is part of a sample's file name, or a model file's path: that one is
// shown textured, from the textures found beside it. Beside immediate mode it times the
// same triangles from a display list, from vertex arrays and from indexed
// vertex arrays, all OpenGL 1.1, to show what a faster path would give.
#include <GL/gl.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QOpenGLWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gl_geometry_sink.h"
#include "mdx_builder.h"
#include "model_viewer_dialog.h"
#include "record_builders.h"
#include "resources.h"
#include "ui_services.h"

namespace quarvel::test {
namespace {

// Counts what Draw sends, without OpenGL.
class CountingSink final : public GeometrySink {
 public:
  void BeginTriangles() override { ++triangles; }
  void Normal(float, float, float) override {}
  void Vertex(float, float, float) override { ++vertices; }
  void End() override {}
  long triangles = 0, vertices = 0;
};

// Collects what Draw sends into arrays for glDrawArrays.
class ArraySink final : public GeometrySink {
 public:
  void BeginTriangles() override {}
  void Normal(float x, float y, float z) override { normals.insert(normals.end(), {x, y, z}); }
  void Vertex(float x, float y, float z) override { positions.insert(positions.end(), {x, y, z}); }
  void End() override {}
  std::vector<float> positions, normals;
};

// Counts the paints a widget receives.
class PaintCounter final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  long paints = 0;
};

// A million triangles: eight geosets, each a wavy grid of 251 by 251
// vertices, the most 16-bit indices reach.
Bytes MillionTriangles() {
  constexpr int kSide = 251;
  MdxBuilder body;
  for (int g = 0; g < 8; ++g) {
    std::vector<float> xyz;
    xyz.reserve(kSide * kSide * 3);
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        const float x = -60 + 120.0f * i / (kSide - 1), y = -60 + 120.0f * j / (kSide - 1);
        xyz.insert(xyz.end(), {x, y, 4 * g + 3 * std::sin(x / 9) * std::cos(y / 11)});
      }
    std::vector<std::uint16_t> indices;
    indices.reserve((kSide - 1) * (kSide - 1) * 6);
    for (int j = 0; j + 1 < kSide; ++j)
      for (int i = 0; i + 1 < kSide; ++i) {
        const auto a = static_cast<std::uint16_t>(j * kSide + i);
        const auto b = static_cast<std::uint16_t>(a + 1);
        const auto c = static_cast<std::uint16_t>(a + kSide);
        const auto d = static_cast<std::uint16_t>(c + 1);
        indices.insert(indices.end(), {a, b, d, a, d, c});
      }
    body.Sized(GeosetBody(xyz, indices));
  }
  return MdxBuilder().Header(4).Chunk("MODL", ModlBody("million")).Chunk("GEOS", body).Build();
}

// A hundred materials of four layers (opaque, blended, additive,
// modulated), every layer with its own texture animation (moving and
// turning) and a fading alpha, each material on a geoset of its own (a
// grid of 200 triangles), and a sequence that plays them.
Bytes HundredAnimatedMaterials() {
  constexpr int kMaterials = 100, kLayers = 4, kGrid = 11;
  const std::uint32_t filters[kLayers] = {0, 2, 3, 5};
  MdxBuilder seqs;
  seqs.Text("Stand", 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0}).F32s({0, 0, 0});
  MdxBuilder texs;
  for (int t = 0; t < kLayers; ++t)
    texs.I32(0).Text("Textures\\Layer" + std::to_string(t) + ".blp", 256).I32s({0, 0});
  MdxBuilder mtls, txan, geos;
  for (int m = 0; m < kMaterials; ++m) {
    std::vector<MdxBuilder> layers;
    for (int l = 0; l < kLayers; ++l) {
      LayerFields f;
      f.filterMode = filters[l];
      f.textureId = l;
      f.textureAnimationId = m * kLayers + l;
      f.tracks.Tag("KMTA").I32(2).I32(1).I32(-1).I32(0).F32(1).I32(1000).F32(0.5f);
      layers.push_back(LayerRecord(800, f));
      MdxBuilder tracks;
      tracks.Tag("KTAT").I32(2).I32(1).I32(-1).I32(0).F32s({0, 0, 0}).I32(1000).F32s({1, 0, 0});
      tracks.Tag("KTAR").I32(2).I32(1).I32(-1).I32(0).F32s({0, 0, 0, 1});
      tracks.I32(1000).F32s({0, 0, 0.7071068f, 0.7071068f});
      txan.Sized(tracks);
    }
    mtls.Append(MaterialRecord(800, 0, 0, layers));
    const float x0 = -100 + 20.0f * (m % 10), y0 = -100 + 20.0f * (m / 10);
    MdxBuilder g;
    g.Tag("VRTX").I32(kGrid * kGrid);
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) g.F32s({x0 + 1.8f * i, y0 + 1.8f * j, 0});
    g.Tag("NRMS").I32(kGrid * kGrid);
    for (int v = 0; v < kGrid * kGrid; ++v) g.F32s({0, 0, 1});
    g.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, (kGrid - 1) * (kGrid - 1) * 6});
    g.Tag("PVTX").I32((kGrid - 1) * (kGrid - 1) * 6);
    for (int j = 0; j + 1 < kGrid; ++j)
      for (int i = 0; i + 1 < kGrid; ++i) {
        const auto a = static_cast<std::uint16_t>(j * kGrid + i);
        const auto c = static_cast<std::uint16_t>(a + kGrid);
        for (std::uint16_t k :
             {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(c + 1), a,
              static_cast<std::uint16_t>(c + 1), c})
          g.U16(k);
      }
    g.Tag("GNDX").I32(kGrid * kGrid);
    for (int v = 0; v < kGrid * kGrid; ++v) g.I8(0);
    g.Tag("MTGC").I32(1).I32(1);
    g.Tag("MATS").I32(1).I32(0).I32s({m, 0, 0});
    g.F32(15).F32s({x0, y0, 0}).F32s({x0 + 18, y0 + 18, 0}).I32(0);
    g.Tag("UVAS").I32(1).Tag("UVBS").I32(kGrid * kGrid);
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) g.F32s({i / 10.0f, j / 10.0f});
    geos.Sized(g);
  }
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("layers"))
      .Chunk("SEQS", seqs)
      .Chunk("MTLS", mtls)
      .Chunk("TEXS", texs)
      .Chunk("TXAN", txan)
      .Chunk("GEOS", geos)
      .Build();
}

class NoBoxes final : public res::UiServices {
 public:
  void MessageBox(QWidget*, const QString&, const QString&) override {}
  QString OpenFileName(QWidget*) override { return {}; }
  QString SaveFileName(QWidget*) override { return {}; }
};

// The size the views are measured at; empty: the dialog's own.
QSize viewSize;

std::unique_ptr<ModelViewerDialog> OpenViewer(Model& model, res::UiServices& services,
                                              const QString& modelPath = {}) {
  auto dialog = std::make_unique<ModelViewerDialog>(model, services);
  dialog->SetModelPath(modelPath);
  if (viewSize.isValid()) dialog->resize(viewSize);
  dialog->show();
  if (!QTest::qWaitForWindowExposed(dialog.get()) ||
      !QTest::qWaitFor([&] { return dialog->glContext != nullptr; }, 10000)) {
    std::fprintf(stderr, "the viewer got no OpenGL context\n");
    return nullptr;
  }
  return dialog;
}

// The frame's transformation, as the viewer applies it, around `draw`.
template <class F>
double TimeInFrame(const ModelViewerDialog& d, F&& draw) {
  glFinish();
  QElapsedTimer clock;
  clock.start();
  glPushMatrix();
  glTranslatef(0, 0, -200);
  glRotated(d.rotationX, 1, 0, 0);
  glRotated(d.rotationZ, 0, 0, 1);
  glScalef(d.scale[0], d.scale[1], d.scale[2]);
  draw();
  glPopMatrix();
  glFinish();
  return clock.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Measure(const char* name, const Bytes& bytes, double seconds) {
  Model model;
  LoadAndPrint(model, bytes);
  CountingSink counted;
  QElapsedTimer clock;
  clock.start();
  model.Draw(counted);
  const double traverseMs = clock.nsecsElapsed() / 1e6;

  NoBoxes services;
  auto dialog = OpenViewer(model, services);
  if (!dialog) return;
  auto* view = qobject_cast<QOpenGLWidget*>(dialog->View());

  // Frames a second while it spins on its own timer.
  PaintCounter counter;
  view->installEventFilter(&counter);
  QTest::qWait(300);
  const long before = counter.paints;
  clock.restart();
  while (clock.elapsed() < seconds * 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const double fps = (counter.paints - before) / (clock.elapsed() / 1000.0);
  view->removeEventFilter(&counter);

  // One Draw, then the same triangles from a display list and from vertex
  // arrays, each finished on the GPU side before the clock stops.
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(1, 1));  // holds the angle still
  dialog->rotationX = -60;
  dialog->rotationZ = -30;
  view->makeCurrent();
  const int runs = counted.triangles > 200000 ? 3 : 10;
  std::vector<double> immediate, listed, arrays, elements;
  GlGeometrySink gl;
  for (int i = 0; i < runs; ++i) immediate.push_back(TimeInFrame(*dialog, [&] { model.Draw(gl); }));

  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  model.Draw(gl);
  glEndList();
  for (int i = 0; i < runs; ++i) listed.push_back(TimeInFrame(*dialog, [&] { glCallList(list); }));
  glDeleteLists(list, 1);

  ArraySink collected;
  model.Draw(collected);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, collected.positions.data());
  glNormalPointer(GL_FLOAT, 0, collected.normals.data());
  const auto count = static_cast<GLsizei>(collected.positions.size() / 3);
  for (int i = 0; i < runs; ++i)
    arrays.push_back(TimeInFrame(*dialog, [&] { glDrawArrays(GL_TRIANGLES, 0, count); }));

  // Indexed, each geoset's vertices once, as its PVTX indices share them.
  struct Indexed {
    std::vector<float> positions, normals;
    const std::vector<std::uint16_t>* indices;
  };
  std::vector<Indexed> geosets;
  for (const Geoset& g : model.geos.geosets) {
    Indexed ix{{}, {}, &g.pvtx.indices};
    for (std::size_t i = 0; i < g.vrtx.x.size() && i < g.nrms.x.size(); ++i) {
      ix.positions.insert(ix.positions.end(), {g.vrtx.x[i], g.vrtx.y[i], g.vrtx.z[i]});
      ix.normals.insert(ix.normals.end(), {g.nrms.x[i], g.nrms.y[i], g.nrms.z[i]});
    }
    geosets.push_back(std::move(ix));
  }
  for (int i = 0; i < runs; ++i)
    elements.push_back(TimeInFrame(*dialog, [&] {
      for (const Indexed& ix : geosets) {
        glVertexPointer(3, GL_FLOAT, 0, ix.positions.data());
        glNormalPointer(GL_FLOAT, 0, ix.normals.data());
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(ix.indices->size() / 3 * 3),
                       GL_UNSIGNED_SHORT, ix.indices->data());
      }
    }));
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  view->doneCurrent();

  std::printf("%s: %ld triangles (%ld corners), view %dx%d\n", name, counted.triangles,
              counted.vertices, view->width(), view->height());
  std::printf("  frames a second while spinning: %.1f\n", fps);
  std::printf("  Draw, immediate mode:   %8.2f ms (median of %d)\n", Median(immediate), runs);
  std::printf("  Draw into a counter:    %8.2f ms (the model's own walk)\n", traverseMs);
  std::printf("  same from display list: %8.2f ms\n", Median(listed));
  std::printf("  same from vertex array: %8.2f ms\n", Median(arrays));
  std::printf("  same, indexed elements: %8.2f ms\n", Median(elements));
  std::fflush(stdout);
}

// Frames a second of the view spinning, textured or not, while a sequence
// plays or not; with the time and memory that loading the textures took.
void MeasureView(const char* name, const std::string& path, bool textured, int sequence,
                 double seconds) {
  Model model;
  LoadAndPrint(model, ReadFile(path));
  NoBoxes services;
  auto dialog = OpenViewer(model, services, QString::fromStdString(path));
  if (!dialog) return;
  auto* view = qobject_cast<QOpenGLWidget*>(dialog->View());
  QElapsedTimer clock;
  if (textured) {
    clock.start();
    const auto& textures = dialog->Textures();
    const double loadMs = clock.nsecsElapsed() / 1e6;
    std::size_t bytes = 0, found = 0;
    for (const auto& t : textures) {
      bytes += t.image->rgba.size();
      found += t.source == ModelTexture::Source::kFile;
    }
    std::printf("%s: %zu textures (%zu from files) loaded in %.1f ms, %.1f MB of pixels\n", name,
                textures.size(), found, loadMs, bytes / 1e6);
  }
  // The view remembers the Texture button from the last opening: pressed
  // only where it is not as asked.
  if (dialog->textured != textured)
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
      if (b->text() == QStringLiteral("Texture")) b->click();
  if (sequence >= 0) dialog->ChooseSequence(sequence);
  PaintCounter counter;
  view->installEventFilter(&counter);
  QTest::qWait(300);
  const long before = counter.paints;
  clock.restart();
  while (clock.elapsed() < seconds * 1000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const double fps = (counter.paints - before) / (clock.elapsed() / 1000.0);
  view->removeEventFilter(&counter);
  std::printf("%s: %s%s, %dx%d, frames a second while spinning: %.1f\n", name,
              textured ? "textured" : "untextured",
              sequence >= 0 ? (", playing sequence " + std::to_string(sequence)).c_str() : "",
              view->width(), view->height(), fps);
  std::fflush(stdout);
}

int Shot(const char* path, const char* name, double rotationX, double rotationZ, int zoomOuts) {
  // A file of that name (textured, from the textures beside it), or a
  // sample named like it.
  const bool file = QFile::exists(QString::fromLocal8Bit(name));
  const std::string sample = file ? std::string(name) : SamplePath(name);
  if (sample.empty()) {
    std::fprintf(stderr, "no sample named like %s\n", name);
    return 1;
  }
  Model model;
  LoadAndPrint(model, ReadFile(sample));
  NoBoxes services;
  auto dialog = OpenViewer(model, services, file ? QString::fromStdString(sample) : QString());
  if (!dialog) return 1;
  if (dialog->textured != file)
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
      if (b->text() == QStringLiteral("Texture")) b->click();
  QTest::mouseClick(dialog->View(), Qt::LeftButton, {}, QPoint(1, 1));
  dialog->rotationX = rotationX;
  dialog->rotationZ = rotationZ;
  auto* zoomOut =
      qobject_cast<QAbstractButton*>(res::Control(*dialog, ModelViewerDialog::kZoomOutButton));
  for (int i = 0; i < zoomOuts; ++i) zoomOut->click();
  QTest::qWait(200);
  if (!dialog->grab().save(QString::fromLocal8Bit(path))) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  std::printf("%s: %s at %.0f, %.0f degrees, %d zoom-outs\n", path, sample.c_str(), rotationX,
              rotationZ, zoomOuts);
  return 0;
}

}  // namespace
}  // namespace quarvel::test

int main(int argc, char** argv) {
  // What the view remembers goes to a folder of its own, never the user's
  // settings.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  QApplication app(argc, argv);
  using namespace quarvel::test;
  if (argc >= 4 && std::strcmp(argv[1], "--shot") == 0)
    return Shot(argv[2], argv[3], argc > 4 ? std::atof(argv[4]) : -60,
                argc > 5 ? std::atof(argv[5]) : -30, argc > 6 ? std::atoi(argv[6]) : 0);
  double seconds = 5;
  if (argc >= 4 && std::strcmp(argv[1], "--effects") == 0) {
    for (int i = 3; i + 1 < argc; i += 2) {
      const std::string path = SamplePath(argv[i]);
      MeasureView(argv[i], path, false, std::atoi(argv[i + 1]), std::atof(argv[2]));
    }
    return 0;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    int w = 0, h = 0;
    if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2)
      viewSize = QSize(w, h);
  }

  const std::string sample = SamplePath("IcecrownWrathGate");
  if (sample.empty())
    std::printf("no IcecrownWrathGate sample in %s\n", QUARVEL_SAMPLES_DIR);
  else
    Measure("IcecrownWrathGate", ReadFile(sample), seconds);
  Measure("a million triangles", MillionTriangles(), seconds);

  // Textured, from the map folder that holds the gate with its textures.
  const std::string mapGate =
      std::string(QUARVEL_SAMPLES_DIR) + "/../maps/gold-rush/IcecrownWrathGate.mdx.mdx";
  if (QFile::exists(QString::fromStdString(mapGate))) {
    MeasureView("IcecrownWrathGate", mapGate, false, -1, seconds);
    MeasureView("IcecrownWrathGate", mapGate, true, -1, seconds);
    MeasureView("IcecrownWrathGate", mapGate, true, 0, seconds);
  }
  // Many layers, every one animated: written where the view can load it.
  QTemporaryDir dir;
  const std::string layers = dir.filePath(QStringLiteral("layers.mdx")).toStdString();
  const Bytes layersFile = HundredAnimatedMaterials();
  QFile out(QString::fromStdString(layers));
  if (dir.isValid() && out.open(QIODevice::WriteOnly) &&
      out.write(reinterpret_cast<const char*>(layersFile.data()),
                static_cast<qint64>(layersFile.size())) == static_cast<qint64>(layersFile.size())) {
    out.close();
    MeasureView("a hundred materials of 4 animated layers", layers, true, 0, seconds);
  }
  const std::string golem = SamplePath("HarvestGolem");
  if (!golem.empty()) {
    MeasureView("HarvestGolem_Portrait", golem, false, 1, seconds);
    MeasureView("HarvestGolem_Portrait", golem, true, 1, seconds);
  }
  return 0;
}
