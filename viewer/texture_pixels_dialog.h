// "View Pixels": every texture of the model listed (index, path, where it
// was found or why not, format, size, mips), and the chosen one's pixels at
// 1:1 over a checker so that alpha shows, scrollable, zoomed by factors of
// two, and saved as PNG on request. The zoomed picture is never built: only
// the part in view is painted, scaled by the painter, so a large texture at
// a high zoom costs what the window shows.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>
#include <vector>

#include "model_textures.h"

class QPainter;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace quarvel {

namespace res {
class UiServices;
}

class TexturePixelsView;

class TexturePixelsDialog : public QDialog {
 public:
  static constexpr char kTitle[] = "Texture Pixels";
  static constexpr int kMinZoom = -3;  // 1/8
  static constexpr int kMaxZoom = 4;   // 16 x

  TexturePixelsDialog(const std::vector<ModelTexture>& textures, const QStringList& folders,
                      res::UiServices& services, QWidget* parent = nullptr);

  QTableWidget* List() const { return list_; }
  // The size of the whole picture: the chosen texture at the zoom; empty
  // with none chosen.
  QSize PictureSize() const;
  // The part of the picture in view, as it is painted: the chosen texture
  // at the zoom over the checker.
  QImage Shown() const;
  QScrollArea* Scroll() const { return scroll_; }
  int Zoom() const { return zoom_; }  // a power of two
  int Chosen() const;                 // the row, or -1

  void Choose(int row);
  void ZoomIn();
  void ZoomOut();
  // Asks for a file name and writes the chosen texture's pixels there.
  void SaveChosen();

 private:
  void ShowChosen();

  const std::vector<ModelTexture>& textures_;
  res::UiServices& services_;
  QTableWidget* list_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  TexturePixelsView* pixels_ = nullptr;
  QPushButton* save_ = nullptr;
  int zoom_ = 0;
};

// The size of the image scaled by 2^zoom (at least one pixel a side).
QSize ZoomedSize(const Image& image, int zoom);
// Paints `area` (in the zoomed picture's pixels, the painter's origin at
// the picture's corner) of the image scaled by 2^zoom over a checker of
// grey squares: the checker a brush, the texels in the area scaled by the
// painter's transform, each the square it is.
void PaintOverChecker(QPainter& painter, const Image& image, int zoom, const QRect& area);
// That area as an image of its own size.
QImage OverChecker(const Image& image, int zoom, const QRect& area);

}  // namespace quarvel
