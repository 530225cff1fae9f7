// PNG and TIFF through Qt's image readers (TIFF through the plugin of
// qt6-image-formats-plugins). The format is the one our own check of the
// signature found, set on the reader, which never guesses from the bytes:
// no other reader Qt has (GIF, BMP, ICO, WebP, ...) sees a downloaded file.
//
// The reader writes straight into our pixels when the file's pixels are of
// a 4-byte kind; for any other kind it allocates an image of its own, which
// its allocation limit holds to the decode margin.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <cstring>

#include "texture_formats.h"

namespace quarvel::texture_detail {

namespace {

constexpr std::uint64_t kMaxPixelsPerFileByte = 8 * 1032;

// The 4-byte pixel kinds our RGBA buffer can hold while the reader fills
// it, to be put in order afterwards.
bool FillsOurBuffer(QImage::Format format) {
  switch (format) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
      return true;
    default:
      return false;
  }
}

// The pixels the reader left in `rgba` as `format`, in place to RGBA.
void ToRgba(QImage::Format format, std::uint8_t* rgba, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgba += 4) {
    if (format == QImage::Format_RGBA8888) continue;
    if (format == QImage::Format_RGBX8888) {
      rgba[3] = 255;
      continue;
    }
    QRgb v;
    std::memcpy(&v, rgba, 4);
    if (format == QImage::Format_ARGB32_Premultiplied) v = qUnpremultiply(v);
    rgba[0] = static_cast<std::uint8_t>(qRed(v));
    rgba[1] = static_cast<std::uint8_t>(qGreen(v));
    rgba[2] = static_cast<std::uint8_t>(qBlue(v));
    rgba[3] = format == QImage::Format_RGB32 ? 255 : static_cast<std::uint8_t>(qAlpha(v));
  }
}

}  // namespace

bool DecodeWithQt(const std::uint8_t* data, std::size_t size, const char* format, Image& out,
                  TextureInfo& info, std::string& error) {
  info.format = format;
  const std::string name = format;
  // Qt's readers take sizes as int.
  if (size > static_cast<std::size_t>(INT32_MAX))
    return Fail(error, name + ": the file is too large");
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, name == "PNG" ? QByteArray("png") : QByteArray("tiff"));
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setAllocationLimit(static_cast<int>(kTextureDecodeMargin >> 20));
  // The size the file declares, checked before a pixel is decoded.
  const QSize declared = reader.size();
  if (!declared.isValid()) {
    return Fail(error,
                name + ": the header gives no size (" + reader.errorString().toStdString() + ")");
  }
  if (!ImageBytes(static_cast<std::uint64_t>(declared.width()),
                  static_cast<std::uint64_t>(declared.height()))) {
    return Fail(error, name + ": the size " + std::to_string(declared.width()) + " x " +
                           std::to_string(declared.height()) + " is outside 1 to " +
                           std::to_string(kMaxTextureSide) + " pixels a side");
  }
  // Deflate packs at most 1032 bytes into one, and no pixel takes less than
  // a bit: a size beyond that is damage, not a texture (checked before the
  // pixels are allocated).
  const std::uint64_t pixels64 = static_cast<std::uint64_t>(declared.width()) * declared.height();
  if (pixels64 > kMaxPixelsPerFileByte * size) {
    return Fail(error, name + ": the size " + std::to_string(declared.width()) + " x " +
                           std::to_string(declared.height()) + " is more than its " +
                           std::to_string(size) + " bytes can hold");
  }
  const QImage::Format kind = reader.imageFormat();
  if (!AllocateImage(static_cast<std::uint64_t>(declared.width()),
                     static_cast<std::uint64_t>(declared.height()), out, error)) {
    error = name + ": " + error;
    return false;
  }
  QImage image;
  if (FillsOurBuffer(kind)) {
    image = QImage(out.rgba.data(), out.width, out.height, out.width * 4, kind);
  }
  const bool ours = !image.isNull();
  if (!reader.read(&image)) {
    out = Image{};
    return Fail(error, name + ": " + reader.errorString().toStdString());
  }
  if (image.size() != declared) {
    out = Image{};
    return Fail(error, name + ": the reader gave another size than the header declares");
  }
  info.width = out.width;
  info.height = out.height;
  info.mipCount = 1;
  info.alphaBits = image.hasAlphaChannel() ? 8 : 0;
  const std::size_t pixels = static_cast<std::size_t>(out.width) * out.height;
  if (ours && image.constBits() == out.rgba.data() && image.format() == kind) {
    ToRgba(kind, out.rgba.data(), pixels);
    return true;
  }
  // Qt's own image, within the margin: converted a row at a time.
  const std::size_t line = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    const QImage row = image.copy(0, y, out.width, 1).convertToFormat(QImage::Format_RGBA8888);
    if (row.isNull() || row.width() != out.width) {
      out = Image{};
      return Fail(error, name + ": the pixels could not be converted to RGBA");
    }
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * line, row.constBits(), line);
  }
  return true;
}

}  // namespace quarvel::texture_detail
