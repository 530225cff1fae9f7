// The view beyond its fixed camera and grey drawing: framed on the model,
// textured from files beside it, and playing the model's sequences.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "model_pose.h"
#include "record_builders.h"
#include "temp_folder.h"
#include "texture_pixels_dialog.h"
#include "viewer_fixture.h"

namespace quarvel::test {
namespace {

using Dialog = ModelViewerDialog;

// A w x h uncompressed TGA of one colour (top-left origin, 32 bits).
Bytes SolidTga(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  MdxBuilder t;
  t.Raw("\0\0\x02", 3)
      .Zeros(9)
      .U16(static_cast<std::uint16_t>(w))
      .U16(static_cast<std::uint16_t>(h));
  t.Raw("\x20\x28", 2);
  for (int i = 0; i < w * h; ++i) t.Raw(&b, 1).Raw(&g, 1).Raw(&r, 1).Raw("\xff", 1);
  return t.Build();
}

// A geoset of one square (two triangles) at x in [x0, x0 + 60], y in
// [-30, 30], with material `material`, texture coordinates over the whole
// texture.
MdxBuilder Square(float x0, std::int32_t material) {
  MdxBuilder b;
  b.Tag("VRTX").I32(4).F32s({x0, -30, 0, x0 + 60, -30, 0, x0, 30, 0, x0 + 60, 30, 0});
  b.Tag("NRMS").I32(4).F32s({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
  b.Tag("PTYP").I32s({1, 4}).Tag("PCNT").I32s({1, 6});
  b.Tag("PVTX").I32(6).U16(0).U16(1).U16(2).U16(2).U16(1).U16(3);
  b.Tag("GNDX").I32(4).I8(0).I8(0).I8(0).I8(0);
  b.Tag("MTGC").I32(1).I32(1);
  b.Tag("MATS").I32(1).I32(0).I32s({material, 0, 0});
  b.F32(45).F32s({x0, -30, 0}).F32s({x0 + 60, 30, 0}).I32(0);
  b.Tag("UVAS").I32(1).Tag("UVBS").I32(4).F32s({0, 1, 1, 1, 0, 0, 1, 0});
  return b;
}

// Two squares: the left one textured from "Textures\Red.tga", the right
// one naming a texture that is nowhere.
Bytes TexturedModel() {
  MdxBuilder texs;
  texs.I32(0).Text("Textures\\Red.tga", 256).I32s({0, 0});
  texs.I32(0).Text("Textures\\Gone.blp", 256).I32s({0, 0});
  LayerFields opaque;
  opaque.filterMode = 0;
  opaque.shadingFlags = 16;  // two sided
  MdxBuilder mtls;
  opaque.textureId = 0;
  mtls.Append(MaterialRecord(800, 0, 0, {LayerRecord(800, opaque)}));
  opaque.textureId = 1;
  mtls.Append(MaterialRecord(800, 0, 0, {LayerRecord(800, opaque)}));
  MdxBuilder geos;
  geos.Sized(Square(-70, 0)).Sized(Square(10, 1));
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("textured"))
      .Chunk("MTLS", mtls)
      .Chunk("TEXS", texs)
      .Chunk("GEOS", geos)
      .Build();
}

class ViewerTextured : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    ASSERT_TRUE(dir_.isValid());
    QSettings(QStringLiteral("Quarvel"), QStringLiteral("Quarvel")).clear();
  }
  std::string Put(const QString& relative, const Bytes& bytes) {
    const std::string path = dir_.filePath(relative).toStdString();
    WriteFile(path, bytes);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(ViewerTextured, TextureDrawsTheFilesColoursAndTheCheckerWhereOneIsMissing) {
  Put(QStringLiteral("textures/red.tga"), SolidTga(4, 4, 220, 30, 20));
  Put(QStringLiteral("war3map.j"), {});  // the map's root, where textures are named from
  Put(QStringLiteral("war3mapImported/m.mdx"), TexturedModel());
  Open(TexturedModel(), true, dir_.filePath(QStringLiteral("war3mapImported/m.mdx")));
  if (HasFatalFailure()) return;
  const QImage grey = Frame();
  const QRgb left = grey.pixel(Pixel(-40, 0));
  EXPECT_EQ(qRed(left), qGreen(left)) << "untextured, the model is grey";

  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("Texture")) b->click();
  ASSERT_TRUE(dialog->textured);
  const QImage textured = Frame();
  const QRgb red = textured.pixel(Pixel(-40, 0));
  EXPECT_GT(qRed(red), 150);
  EXPECT_LT(qGreen(red), 90);
  EXPECT_LT(qBlue(red), 90);
  // The missing texture's checker: magenta and black squares, never grey.
  int magenta = 0, black = 0;
  for (int dx = -25; dx <= 25; dx += 5) {
    for (int dy = -25; dy <= 25; dy += 5) {
      const QRgb c = textured.pixel(Pixel(40 + dx, dy));
      magenta += qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < 90;
      black += qRed(c) < 40 && qGreen(c) < 40 && qBlue(c) < 40;
    }
  }
  EXPECT_GT(magenta, 0);
  EXPECT_GT(black, 0);
  ASSERT_EQ(dialog->Textures().size(), 2u);
  EXPECT_EQ(dialog->Textures()[0].source, ModelTexture::Source::kFile);
  EXPECT_EQ(dialog->Textures()[1].source, ModelTexture::Source::kMissing);
}

TEST_F(ViewerTextured, ViewPixelsListsEveryTextureAndShowsAndSavesThePixels) {
  Put(QStringLiteral("textures/red.tga"), SolidTga(4, 2, 220, 30, 20));
  Open(TexturedModel(), true, dir_.filePath(QStringLiteral("m.mdx")));
  if (HasFatalFailure()) return;
  services.saveName = dir_.filePath(QStringLiteral("saved.png"));
  int rows = -1;
  QString found, missing;
  QSize shown, zoomed;
  services.duringModal = [&](QDialog& d) {
    auto& pixels = static_cast<TexturePixelsDialog&>(d);
    rows = pixels.List()->rowCount();
    found = pixels.List()->item(0, 2)->text();
    missing = pixels.List()->item(1, 2)->text();
    shown = pixels.PictureSize();
    pixels.ZoomIn();
    zoomed = pixels.PictureSize();
    if (pixels.Shown().size() != zoomed) zoomed = QSize();  // all of it in view
    pixels.SaveChosen();
  };
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("&View Pixels")) b->click();
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(found.endsWith(QStringLiteral("textures/red.tga"))) << found.toStdString();
  EXPECT_TRUE(missing.startsWith(QStringLiteral("missing"))) << missing.toStdString();
  EXPECT_EQ(shown, QSize(4, 2));
  EXPECT_EQ(zoomed, QSize(8, 4));
  const QImage saved(services.saveName);
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(4, 2));
  EXPECT_EQ(qRed(saved.pixel(1, 1)), 220);
}

TEST_F(ViewerTextured, TextureFileAddsAFolderKeptForLaterRuns) {
  // The texture is under a folder of the user's, not beside the model.
  Put(QStringLiteral("mine/Textures/Red.tga"), SolidTga(4, 4, 220, 30, 20));
  Open(TexturedModel(), true, dir_.filePath(QStringLiteral("elsewhere/m.mdx")));
  if (HasFatalFailure()) return;
  EXPECT_EQ(dialog->Textures()[0].source, ModelTexture::Source::kMissing);
  dialog->AddTextureFolder(dir_.filePath(QStringLiteral("mine")));
  EXPECT_EQ(dialog->Textures()[0].source, ModelTexture::Source::kFile);
  EXPECT_EQ(ModelViewerDialog::TextureFolders(),
            QStringList({dir_.filePath(QStringLiteral("mine"))}));
}

// A bone moving 40 units along x over the sequence "Walk" of 0 to 1000,
// with the geoset's every vertex hanging on it; a second sequence
// "Pose" that does not loop.
Bytes WalkingModel() {
  MdxBuilder seqs;
  for (const char* name : {"Walk", "Pose"})
    seqs.Text(name, 80)
        .I32s({0, 1000, 0, name[0] == 'P', 0, 0})
        .F32(0)
        .F32s({0, 0, 0})
        .F32s({0, 0, 0});
  MdxBuilder node;
  node.Text("Root", 80).I32s({0, -1, 256});
  node.Tag("KGTR").I32(2).I32(1).I32(-1).I32(0).F32s({0, 0, 0}).I32(1000).F32s({40, 0, 0});
  MdxBuilder bone;
  bone.Sized(node).I32s({-1, 0});
  MdxBuilder geos;
  geos.Sized(GeosetBody({-40, -20, 0, 0, -20, 0, -20, 20, 0, 20, -20, 0, 60, -20, 0, 40, 20, 0},
                        {0, 1, 2}));
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("walking"))
      .Chunk("SEQS", seqs)
      .Chunk("GEOS", geos)
      .Chunk("BONE", bone)
      .Chunk("PIVT", MdxBuilder().F32s({0, 0, 0}))
      .Build();
}

TEST_F(ViewerTest, SequencesPlayFromTheListAndTheBindPoseIsTheStillModel) {
  Open(WalkingModel());
  if (HasFatalFailure()) return;
  QComboBox* list = dialog->SequenceList();
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), QString::fromLatin1(Dialog::kBindPoseEntry));
  EXPECT_EQ(list->itemText(1), QStringLiteral("Walk [0-1000]"));
  EXPECT_EQ(list->itemText(2), QStringLiteral("Pose [0-1000] non-looping"));
  const QImage still = Frame();

  list->setCurrentIndex(1);
  EXPECT_EQ(dialog->PlayingSequence(), 0);
  EXPECT_TRUE(dialog->Animating());
  dialog->SetPaused(true);
  dialog->SetFrame(0);
  const QImage start = Frame();
  dialog->SetFrame(1000);
  const QImage end = Frame();
  // The triangle has moved 40 units along x.
  const QRgb clear = kButtonFace.rgb();
  EXPECT_GT(ColourDistance(start.pixel(Pixel(-28, -10)), clear), 10);
  EXPECT_LE(ColourDistance(end.pixel(Pixel(-28, -10)), clear), 1);
  EXPECT_GT(ColourDistance(end.pixel(Pixel(12, -10)), clear), 10);
  EXPECT_NE(start, end);

  // Playing on: a looping sequence starts again, one that does not holds
  // its last frame for a second, then starts again.
  dialog->SetFrame(900);
  dialog->AdvanceAnimation(150);
  EXPECT_EQ(dialog->Frame(), 49);
  dialog->ChooseSequence(1);
  dialog->SetFrame(900);
  dialog->AdvanceAnimation(150);
  EXPECT_EQ(dialog->Frame(), 1000);
  dialog->AdvanceAnimation(Dialog::kHoldMs - 100);
  EXPECT_EQ(dialog->Frame(), 1000);
  dialog->AdvanceAnimation(100);
  EXPECT_EQ(dialog->Frame(), 0);

  // Back to "(bind pose)": the same picture as before anything played.
  list->setCurrentIndex(0);
  EXPECT_FALSE(dialog->Animating());
  EXPECT_EQ(Frame(), still);
}

// The keys move the frame slider's handle, and with it the frame and the
// pose shown, as a drag does.
TEST_F(ViewerTest, TheFrameSliderMovedByTheKeysShowsThatFrame) {
  Open(WalkingModel());
  if (HasFatalFailure()) return;
  dialog->SequenceList()->setCurrentIndex(1);
  dialog->SetPaused(true);
  QSlider* slider = dialog->findChild<QSlider*>();
  ASSERT_NE(slider, nullptr);
  ASSERT_TRUE(slider->isEnabled());
  dialog->SetFrame(0);
  const QImage start = Frame();
  dialog->SetFrame(1000);
  const QImage end = Frame();
  ASSERT_NE(start, end);
  dialog->SetFrame(500);
  const struct {
    Qt::Key key;
    std::int32_t frame;
  } keys[] = {
      {Qt::Key_End, 1000},
      {Qt::Key_Home, 0},
      {Qt::Key_Right, slider->singleStep()},
      {Qt::Key_PageUp, slider->singleStep() + slider->pageStep()},
      {Qt::Key_PageDown, slider->singleStep()},
      {Qt::Key_Left, 0},
  };
  for (const auto& k : keys) {
    SCOPED_TRACE(k.key);
    QTest::keyClick(slider, k.key);
    EXPECT_EQ(slider->value(), k.frame);
    EXPECT_EQ(dialog->Frame(), k.frame);
    const QString label = QStringLiteral("frame %1 (%1)").arg(k.frame);
    const auto labels = dialog->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QLabel* l) {
      return l->text() == label;
    })) << label.toStdString();
  }
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(Frame(), end);
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(Frame(), start);
}

TEST_F(ViewerTest, AModelWithoutVerticesKeepsTheFixedCameraAndAFarOneIsFramed) {
  Open(ModelFile({}, false));
  if (HasFatalFailure()) return;
  EXPECT_FALSE(dialog->GetFraming().framed);
  EXPECT_EQ(dialog->GetFraming().Distance(1.0), 200.0);
  dialog.reset();
  Open(ModelFile({GeosetBody({5000, 5000, 100, 5600, 5000, 100, 5000, 5600, 100}, {0, 1, 2})}));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(dialog->GetFraming().framed);
  EXPECT_EQ(dialog->GetFraming().centre[0], 5300.0f);
  const QImage frame = Frame();
  EXPECT_GT(ColourDistance(frame.pixel(Pixel(5150, 5150)), kButtonFace.rgb()), 10)
      << "the triangle, 5000 units away, fills the view";
}

}  // namespace
}  // namespace quarvel::test

namespace quarvel::test {
namespace {

// One square of 60 units about the origin: layer 0 the team colour, layer 1
// "Textures\Blue.tga", both opaque, the second at alpha 1 from frame 0 and 0
// from frame 500 (held).
Bytes FadingSkinModel() {
  MdxBuilder seqs;
  seqs.Text("Stand", 80).I32s({0, 1000, 0, 0, 0, 0}).F32(0).F32s({0, 0, 0}).F32s({0, 0, 0});
  MdxBuilder texs;
  texs.I32(1).Text("", 256).I32s({0, 0});
  texs.I32(0).Text("Textures\\Blue.tga", 256).I32s({0, 0});
  LayerFields team;
  team.filterMode = 0;
  team.shadingFlags = 16 | 1;  // two sided, unshaded
  team.textureId = 0;
  LayerFields skin = team;
  skin.textureId = 1;
  skin.tracks.Tag("KMTA").I32(2).I32(0).I32(-1).I32(0).F32(1).I32(500).F32(0);
  return MdxBuilder()
      .Header(4, 800)
      .Chunk("MODL", ModlBody("fading"))
      .Chunk("SEQS", seqs)
      .Chunk("MTLS", MaterialRecord(800, 0, 0, {LayerRecord(800, team), LayerRecord(800, skin)}))
      .Chunk("TEXS", texs)
      .Chunk("GEOS", MdxBuilder().Sized(Square(-30, 0)))
      .Build();
}

TEST_F(ViewerTextured, ALayerFadedToNothingIsLeftOut) {
  Put(QStringLiteral("textures/blue.tga"), SolidTga(4, 4, 30, 60, 220));
  Open(FadingSkinModel(), true, dir_.filePath(QStringLiteral("m.mdx")));
  if (HasFatalFailure()) return;
  for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("Texture")) b->click();
  ASSERT_TRUE(dialog->textured);
  dialog->SequenceList()->setCurrentIndex(1);
  dialog->SetPaused(true);
  dialog->SetFrame(100);
  const QRgb shown = Frame().pixel(Pixel(0, 0));
  EXPECT_LT(qRed(shown), 60) << "the skin over the team colour";
  EXPECT_GT(qBlue(shown), 180);
  dialog->SetFrame(600);
  const QRgb left = Frame().pixel(Pixel(0, 0));
  EXPECT_GT(qRed(left), 200) << "the team colour alone";
  EXPECT_LT(qBlue(left), 60);
}

TEST_F(ViewerTest, ABillboardTurnsWithTheViewWhilePaused) {
  Open(SpriteModel(0x8));
  if (HasFatalFailure()) return;
  dialog->SequenceList()->setCurrentIndex(1);
  dialog->SetPaused(true);
  const auto drawn = [&] {
    const QImage frame = Frame();
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        count += ColourDistance(frame.pixel(x, y), kButtonFace.rgb()) > 10;
    return count;
  };
  const int ahead = drawn();
  // Turned a quarter about x, the view sees the sprite's face still: posed
  // for the earlier camera it would show its edge.
  dialog->rotationX = 90;
  const int turned = drawn();
  EXPECT_GT(ahead, 1000);
  EXPECT_GT(turned, ahead / 2);
}

}  // namespace
}  // namespace quarvel::test
