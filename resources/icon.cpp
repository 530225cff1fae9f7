// Icon 128: a shaded cube standing for a model, drawn at 32 by 32 and at
// 16 by 16 pixels in the sixteen standard colours, and at the desktop's
// other icon sizes from the same drawing.
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <algorithm>

#include "resources.h"

namespace quarvel::res {

namespace {

// The sixteen colours of the classic palette.
QList<QRgb> SixteenColours() {
  return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
          qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
          qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
          qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// The picture in a 32 by 32 design grid; `size` pixels across. Up to 32 it
// is drawn on the grid and sampled down; larger, the grid itself is scaled,
// so that edges stay sharp instead of turning into blocks.
QImage DrawCube(int size) {
  const int canvas = std::max(size, 32);
  QImage image(canvas, canvas, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.scale(canvas / 32.0, canvas / 32.0);
    const QPoint top(16, 2), left(3, 9), right(29, 9), centre(16, 16);
    const QPoint bottom(16, 30), bottomLeft(3, 23), bottomRight(29, 23);
    p.setPen(QPen(QColor(0, 0, 0), size >= 32 ? 1 : 2));
    p.setBrush(QColor(0, 255, 255));
    p.drawPolygon(QPolygon({top, right, centre, left}));
    p.setBrush(QColor(0, 0, 255));
    p.drawPolygon(QPolygon({left, centre, bottom, bottomLeft}));
    p.setBrush(QColor(0, 0, 128));
    p.drawPolygon(QPolygon({centre, right, bottomRight, bottom}));
    // A yellow vertex marker at the near corner, as an editor picks it.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 0));
    p.drawRect(size >= 32 ? QRect(14, 14, 5, 5) : QRect(13, 13, 6, 6));
  }
  if (size < 32) image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  return image;
}

// Reduces a picture to the sixteen colours and a one-bit transparency mask.
QImage SixteenColourImage(const QImage& picture) {
  const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, SixteenColours(),
                                                 Qt::ThresholdDither | Qt::AvoidDither);
  QImage result(picture.size(), QImage::Format_ARGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      result.setPixel(x, y,
                      qAlpha(picture.pixel(x, y)) < 128 ? qRgba(0, 0, 0, 0) : indexed.pixel(x, y));
  return result;
}

}  // namespace

QImage IconImage(int id, int size) {
  if (id != 128 || size < 1 || size > 1024) return {};
  // Images, not pixmaps, are kept: they outlive the application object.
  static const QImage large = SixteenColourImage(DrawCube(32));
  static const QImage small = SixteenColourImage(DrawCube(16));
  if (size == 32) return large;
  if (size == 16) return small;
  return SixteenColourImage(DrawCube(size));
}

QIcon Icon(int id) {
  if (id != 128) return {};
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(IconImage(id, 32)));
  icon.addPixmap(QPixmap::fromImage(IconImage(id, 16)));
  return icon;
}

}  // namespace quarvel::res
