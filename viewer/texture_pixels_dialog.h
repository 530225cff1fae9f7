// "View Pixels": every texture of the model listed (index, path, where it
// was found or why not, format, size, mips), and the chosen one's pixels at
// 1:1 over a checker so that alpha shows, scrollable, zoomed by factors of
// two, and saved as PNG on request.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "model_textures.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTableWidget;

namespace quarvel {

namespace res {
class UiServices;
}

class TexturePixelsDialog : public QDialog {
 public:
  static constexpr char kTitle[] = "Texture Pixels";
  static constexpr int kMinZoom = -3;  // 1/8
  static constexpr int kMaxZoom = 4;   // 16 x

  TexturePixelsDialog(const std::vector<ModelTexture>& textures, const QStringList& folders,
                      res::UiServices& services, QWidget* parent = nullptr);

  QTableWidget* List() const { return list_; }
  // The picture shown: the chosen texture at the zoom over the checker.
  QImage Shown() const;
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
  QLabel* pixels_ = nullptr;
  QPushButton* save_ = nullptr;
  int zoom_ = 0;
};

// The image over a checker of grey squares, scaled by 2^zoom.
QImage OverChecker(const Image& image, int zoom);

}  // namespace quarvel
