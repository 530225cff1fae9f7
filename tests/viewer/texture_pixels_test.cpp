// The texture window's picture: every texel the square of its zoom over the
// checker, and only the part in view painted, so that a large texture at
// the highest zoom is as quick and as small as a small one.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include "texture_pixels_dialog.h"
#include "viewer_fixture.h"

namespace quarvel::test {
namespace {

// A texture whose every texel tells where it is: red and green the low
// bits of x and y, blue their high bits; alpha 0 where `clear` says.
ModelTexture Gradient(int w, int h, bool (*clear)(int x, int y) = nullptr) {
  ModelTexture t;
  t.path = "Textures\\Gradient.blp";
  t.source = ModelTexture::Source::kFile;
  t.info.width = w;
  t.info.height = h;
  Image image;
  image.width = w;
  image.height = h;
  image.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>((x >> 8) | (y >> 8) << 4);
      p[3] = clear && clear(x, y) ? 0 : 255;
    }
  }
  t.image = TexturePixels(std::move(image));
  return t;
}

// What the picture shows at (x, y) of the whole zoomed picture: the texel
// under it, or the checker of 8-pixel squares where the texel is clear.
QRgb Expected(const ModelTexture& t, int factor, int x, int y) {
  const std::uint8_t* p = t.image->Pixel(x / factor, y / factor);
  if (p[3] == 0) return ((x / 8 + y / 8) & 1) ? qRgb(204, 204, 204) : qRgb(255, 255, 255);
  return qRgb(p[0], p[1], p[2]);
}

long PeakKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class TexturePixels : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DisplayAvailable()) GTEST_SKIP() << "needs an X server: run under xvfb-run";
  }
  void Open(std::vector<ModelTexture> list) {
    textures = std::move(list);
    dialog = std::make_unique<TexturePixelsDialog>(textures, QStringList(), services);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  // Every pixel of what is in view, against the texture, with the scroll
  // area's offset.
  void ExpectShownMatches(int factor) {
    const QImage shown = dialog->Shown();
    ASSERT_FALSE(shown.isNull());
    const QScrollArea& scroll = *dialog->Scroll();
    const int left = scroll.horizontalScrollBar()->value();
    const int top = scroll.verticalScrollBar()->value();
    const QSize view = scroll.viewport()->size();
    EXPECT_EQ(shown.width(), std::min(view.width(), dialog->PictureSize().width() - left));
    EXPECT_EQ(shown.height(), std::min(view.height(), dialog->PictureSize().height() - top));
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if ((shown.pixel(x, y) & 0xFFFFFF) !=
                (Expected(textures[0], factor, left + x, top + y) & 0xFFFFFF) &&
            wrong++ < 5)
          ADD_FAILURE() << "at " << left + x << ", " << top + y << " of the zoomed picture";
    EXPECT_EQ(wrong, 0);
  }

  RecordingServices services;
  std::vector<ModelTexture> textures;
  std::unique_ptr<TexturePixelsDialog> dialog;
};

TEST_F(TexturePixels, EachTexelIsTheSquareOfItsZoomOverTheChecker) {
  // A clear column shows the checker through it.
  Open({Gradient(5, 3, [](int x, int) { return x == 1; })});
  if (HasFatalFailure()) return;
  for (int i = 0; i < TexturePixelsDialog::kMaxZoom; ++i) {
    const int factor = 1 << dialog->Zoom();
    SCOPED_TRACE(factor);
    EXPECT_EQ(dialog->PictureSize(), QSize(5 * factor, 3 * factor));
    ExpectShownMatches(factor);
    dialog->ZoomIn();
  }
  ASSERT_EQ(dialog->Zoom(), TexturePixelsDialog::kMaxZoom);
  ExpectShownMatches(16);
  // Smaller than 1:1: never less than a pixel a side.
  while (dialog->Zoom() > TexturePixelsDialog::kMinZoom) dialog->ZoomOut();
  EXPECT_EQ(dialog->PictureSize(), QSize(1, 1));
}

TEST_F(TexturePixels, ALargeTextureAtTheHighestZoomCostsOnlyWhatIsInView) {
  // 4096 x 4096 at 16 x is a picture of 65536 x 65536 pixels (16 GiB), with
  // 67 million checker squares under it.
  Open({Gradient(4096, 4096)});
  if (HasFatalFailure()) return;
  QApplication::processEvents();
  const long before = PeakKib();
  QElapsedTimer timer;
  timer.start();
  while (dialog->Zoom() < TexturePixelsDialog::kMaxZoom) {
    dialog->ZoomIn();
    dialog->repaint();
  }
  ASSERT_EQ(dialog->PictureSize(), QSize(65536, 65536));
  // The far corner, and a place in the middle.
  QScrollArea& scroll = *dialog->Scroll();
  for (double at : {1.0, 0.37}) {
    scroll.horizontalScrollBar()->setValue(
        static_cast<int>(scroll.horizontalScrollBar()->maximum() * at));
    scroll.verticalScrollBar()->setValue(
        static_cast<int>(scroll.verticalScrollBar()->maximum() * at));
    dialog->repaint();
    ExpectShownMatches(16);
  }
  EXPECT_LT(timer.elapsed(), 5000);
  // Not a picture of the zoomed size, nor a share of one that grows with it.
  EXPECT_LT(PeakKib() - before, 64 * 1024);
}

}  // namespace
}  // namespace quarvel::test
