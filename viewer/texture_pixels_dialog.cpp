/*
 * Shows a model's textures as table rows and draws the current row's image, with saving to PNG. A
 * row change or a zoom step ends in ShowChosen, which hands the view a pointer to the chosen image
 * and the zoom; the view then resizes itself and paints on demand. PaintOverChecker does the
 * drawing both for the widget and for images made by OverChecker, so the two agree. The texture
 * vector is borrowed, not copied: it must outlive the dialog and keep its elements in place while
 * the dialog is open.
 */
#include "texture_pixels_dialog.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "texture_image.h"
#include "tree/tree_store.h"
#include "ui_services.h"

namespace quarvel {

namespace {

constexpr int kChecker = 8;  // pixels of a checker square on the screen

// A path or a reason that holds text from the model (or from a folder's
// names), with its control bytes as \xNN.
QString Escaped(const std::string& text) {
  std::string out;
  AppendShownText(out, text);
  return QString::fromStdString(out);
}

// Negative zooms get their own branch because shifting by a negative count is undefined. Zoom 4
// gives 16.0 and zoom -3 gives 1 / 8 = 0.125.
double ZoomFactor(int zoom) { return zoom >= 0 ? double(1 << zoom) : 1.0 / double(1 << -zoom); }

QString Where(const ModelTexture& t) {
  switch (t.source) {
    case ModelTexture::Source::kFile:
      return Escaped(t.file);
    case ModelTexture::Source::kReplaceable:
      return QStringLiteral("replaceable %1").arg(t.replaceableId);
    case ModelTexture::Source::kMissing:
      return QStringLiteral("missing: %1").arg(Escaped(t.problem));
    case ModelTexture::Source::kUndecodable:
      // Both texts go into one arg call, which replaces the markers in a single pass, so a "%2"
      // inside a file name is not taken for a marker.
      return QStringLiteral("%1: cannot be decoded: %2").arg(Escaped(t.file), Escaped(t.problem));
  }
  // Reached only by a value outside the enumerators handled above.
  return {};
}

}  // namespace

QSize ZoomedSize(const Image& image, int zoom) {
  if (image.Empty()) return {0, 0};
  const double factor = ZoomFactor(zoom);
  // The product is cut to a whole number, so 100 texels at zoom -3 give 12 pixels, and 5 texels
  // would give 0 but for the lower bound of 1.
  return {std::max(1, static_cast<int>(image.width * factor)),
          std::max(1, static_cast<int>(image.height * factor))};
}

void PaintOverChecker(QPainter& painter, const Image& image, int zoom, const QRect& area) {
  // An empty image has a zoomed size of 0 x 0, so it returns below and the clamps further down can
  // count on a width and height of at least 1.
  const QRect clipped = area & QRect(QPoint(0, 0), ZoomedSize(image, zoom));
  if (clipped.isEmpty()) return;
  // One tile of four squares, repeated by the brush from the picture's
  // corner, so the squares stay put as the view scrolls.
  static const QImage tile = [] {
    QImage t(2 * kChecker, 2 * kChecker, QImage::Format_RGB32);
    t.fill(QColor(255, 255, 255));
    QPainter p(&t);
    p.fillRect(kChecker, 0, kChecker, kChecker, QColor(204, 204, 204));
    p.fillRect(0, kChecker, kChecker, kChecker, QColor(204, 204, 204));
    return t;
  }();
  // The brush origin, clip, render hint and scale set below are undone by the restore at the end,
  // so the caller's painter comes back as it was.
  painter.save();
  painter.setBrushOrigin(0, 0);
  painter.fillRect(clipped, QBrush(tile));
  // The texels that reach into the area, and no others.
  const double factor = ZoomFactor(zoom);
  // Worked example at zoom 2 (factor 4) with clipped columns 10 to 21: x0 = floor(10 / 4) = 2 and
  // x1 = ceil(22 / 4) = 6, so texels 2 to 5 are drawn, covering columns 8 to 23.
  const int x0 =
      std::clamp(static_cast<int>(std::floor(clipped.left() / factor)), 0, image.width - 1);
  const int y0 =
      std::clamp(static_cast<int>(std::floor(clipped.top() / factor)), 0, image.height - 1);
  // QRect::right() is the last column inside, hence the + 1. As x0 is at most width - 1, the lower
  // bound x0 + 1 never passes the upper one, which std::clamp requires.
  const int x1 =
      std::clamp(static_cast<int>(std::ceil((clipped.right() + 1) / factor)), x0 + 1, image.width);
  const int y1 = std::clamp(static_cast<int>(std::ceil((clipped.bottom() + 1) / factor)), y0 + 1,
                            image.height);
  // Wraps the image's own bytes without copying them, so rgba must hold width * 4 bytes for each
  // row and stay alive until the drawing is done.
  const QImage pixels(image.rgba.data(), image.width, image.height, image.width * 4,
                      QImage::Format_RGBA8888);
  // Whole texels can reach past the area (columns 8, 9, 22 and 23 in the example), and the clip
  // cuts them off. It is set before the scaling because the rectangle is in zoomed pixels, and it
  // intersects so that a clip already on the painter still holds.
  painter.setClipRect(clipped, Qt::IntersectClip);
  // Nearest neighbour, so each texel shows as the square it is.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // From here on coordinates are in texels, which is why the target point is simply (x0, y0).
  painter.scale(factor, factor);
  painter.drawImage(QPointF(x0, y0), pixels, QRect(x0, y0, x1 - x0, y1 - y0));
  painter.restore();
}

QImage OverChecker(const Image& image, int zoom, const QRect& area) {
  const QRect clipped = area & QRect(QPoint(0, 0), ZoomedSize(image, zoom));
  if (clipped.isEmpty()) return {};
  // Starts with undefined contents; that is fine because the checker fills the whole rectangle.
  QImage out(clipped.size(), QImage::Format_RGB32);
  QPainter painter(&out);
  // Moves the picture so that the clipped corner lands on the output's (0, 0), while
  // PaintOverChecker still works in picture coordinates.
  painter.translate(-clipped.topLeft());
  PaintOverChecker(painter, image, zoom, clipped);
  return out;
}

// The chosen texture at the zoom, as large as the whole picture for the
// scroll area, painting only what is exposed.
class TexturePixelsView final : public QWidget {
 public:
  explicit TexturePixelsView(QWidget* parent) : QWidget(parent) {}
  void Show(const Image* image, int zoom) {
    image_ = image;
    zoom_ = zoom;
    // The scroll area takes its range from this widget's size, so the size must follow each change
    // of image or zoom.
    resize(image ? ZoomedSize(*image, zoom) : QSize(0, 0));
    // Needed when the new image has the same size as the old one, since the resize alone would
    // then repaint nothing.
    update();
  }
  const Image* Shown() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!image_) return;
    QPainter painter(this);
    PaintOverChecker(painter, *image_, zoom_, event->rect());
  }

 private:
  // Borrowed from the dialog's texture vector; null means nothing to paint.
  const Image* image_ = nullptr;
  int zoom_ = 0;
};

TexturePixelsDialog::TexturePixelsDialog(const std::vector<ModelTexture>& textures,
                                         const QStringList& folders, res::UiServices& services,
                                         QWidget* parent)
    : QDialog(parent), textures_(textures), services_(services) {
  setWindowTitle(QString::fromLatin1(kTitle));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(
      folders.isEmpty()
          ? QStringLiteral("Texture folders: none chosen (\"Texture file...\" in the view's menu)")
          : QStringLiteral("Texture folders: %1").arg(folders.join(QStringLiteral("; "))),
      this));

  list_ = new QTableWidget(static_cast<int>(textures.size()), 6, this);
  list_->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Path"),
                                    QStringLiteral("Found"), QStringLiteral("Format"),
                                    QStringLiteral("Size"), QStringLiteral("Mips")});
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  // Row number and texture index are the same, and Chosen relies on it: sorting the table would
  // break that link.
  for (int row = 0; row < list_->rowCount(); ++row) {
    const ModelTexture& t = textures[static_cast<std::size_t>(row)];
    const bool file = t.source == ModelTexture::Source::kFile;
    const QStringList cells = {
        QString::number(row),
        Escaped(t.path),
        Where(t),
        file ? QString::fromStdString(t.info.format) : QString(),
        file ? QStringLiteral("%1 x %2").arg(t.info.width).arg(t.info.height) : QString(),
        file ? QString::number(t.info.mipCount) : QString()};
    for (int c = 0; c < cells.size(); ++c) list_->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
  list_->resizeColumnsToContents();
  layout->addWidget(list_, 1);

  scroll_ = new QScrollArea(this);
  pixels_ = new TexturePixelsView(scroll_);
  scroll_->setWidget(pixels_);
  scroll_->setMinimumHeight(256);
  layout->addWidget(scroll_, 2);

  auto* buttons = new QHBoxLayout;
  auto* in = new QPushButton(QStringLiteral("Zoom &In"), this);
  auto* out = new QPushButton(QStringLiteral("Zoom &Out"), this);
  save_ = new QPushButton(QStringLiteral("&Save PNG..."), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  buttons->addWidget(in);
  buttons->addWidget(out);
  buttons->addWidget(save_);
  buttons->addStretch(1);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(in, &QPushButton::clicked, this, [this] { ZoomIn(); });
  connect(out, &QPushButton::clicked, this, [this] { ZoomOut(); });
  connect(save_, &QPushButton::clicked, this, [this] { SaveChosen(); });
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Connected only once the save button and the view exist, because ShowChosen uses both.
  connect(list_, &QTableWidget::currentCellChanged, this, [this] { ShowChosen(); });
  resize(760, 620);
  if (!textures.empty()) Choose(0);
  // Covers the empty list, where no cell change fires, and leaves the save button disabled.
  ShowChosen();
}

int TexturePixelsDialog::Chosen() const {
  const int row = list_->currentRow();
  // The table reports -1 with no current cell, so the sign is tested before the cast to an
  // unsigned type.
  return row >= 0 && static_cast<std::size_t>(row) < textures_.size() ? row : -1;
}

void TexturePixelsDialog::Choose(int row) { list_->setCurrentCell(row, 0); }

QSize TexturePixelsDialog::PictureSize() const {
  const int row = Chosen();
  return row < 0 ? QSize(0, 0) : ZoomedSize(textures_[static_cast<std::size_t>(row)].image, zoom_);
}

// The view's position inside the viewport is the negated scroll offset: scrolled right by 100,
// pos().x() is -100 and the visible part starts at column 100. Intersecting with the view's
// rectangle drops the viewport's margin around a small picture.
QImage TexturePixelsDialog::Shown() const {
  const int row = Chosen();
  if (row < 0) return {};
  // The view's part inside the scroll area's window onto it.
  const QRect inView = QRect(-pixels_->pos(), scroll_->viewport()->size()) & pixels_->rect();
  return OverChecker(textures_[static_cast<std::size_t>(row)].image, zoom_, inView);
}

void TexturePixelsDialog::ZoomIn() {
  if (zoom_ < kMaxZoom) ++zoom_;
  ShowChosen();
}

void TexturePixelsDialog::ZoomOut() {
  if (zoom_ > kMinZoom) --zoom_;
  ShowChosen();
}

void TexturePixelsDialog::ShowChosen() {
  const int row = Chosen();
  save_->setEnabled(row >= 0);
  pixels_->Show(row < 0 ? nullptr : &textures_[static_cast<std::size_t>(row)].image.get(), zoom_);
}

// Writes the texture at its own size, whatever the zoom. With no row chosen or an empty file name
// it returns without writing or reporting anything; a failed write is told to the user with the
// writer's reason.
void TexturePixelsDialog::SaveChosen() {
  const int row = Chosen();
  if (row < 0) return;
  const QString name = services_.SaveFileName(this);
  if (name.isEmpty()) return;
  std::string error;
  if (!WritePng(textures_[static_cast<std::size_t>(row)].image,
                QFile::encodeName(name).toStdString(), error))
    services_.MessageBox(
        this, QStringLiteral("The texture was not saved (%1).").arg(QString::fromStdString(error)),
        QString::fromLatin1(kTitle));
}

}  // namespace quarvel
