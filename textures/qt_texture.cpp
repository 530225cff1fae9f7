// TIFF, PNG and every other format Qt's image readers know (through the
// plugins of qt6-image-formats-plugins), recognised from the bytes.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstring>

#include "texture_formats.h"

namespace quarvel::texture_detail {

bool DecodeWithQt(const std::uint8_t* data, std::size_t size, Image& out, TextureInfo& info,
                  std::string& error) {
  // Qt's readers take sizes as int.
  if (size > static_cast<std::size_t>(INT32_MAX)) return Fail(error, "the file is too large");
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  // The largest texture at 8 bytes a pixel (16-bit channels) and no more.
  reader.setAllocationLimit(
      static_cast<int>(static_cast<std::uint64_t>(kMaxTextureSide) * kMaxTextureSide * 8 >> 20));
  const QByteArray format = reader.format();
  if (format.isEmpty()) {
    return Fail(error, "the format is not recognised (neither BLP, DDS, TGA nor any Qt reads)");
  }
  info.format = format.toUpper().toStdString();
  if (info.format == "TIF") info.format = "TIFF";
  const QSize declared = reader.size();
  if (declared.isValid() && !ImageBytes(static_cast<std::uint64_t>(declared.width()),
                                        static_cast<std::uint64_t>(declared.height()))) {
    return Fail(error, info.format + ": the size " + std::to_string(declared.width()) + " x " +
                           std::to_string(declared.height()) + " is outside 1 to " +
                           std::to_string(kMaxTextureSide) + " pixels a side");
  }
  QImage image;
  if (!reader.read(&image)) {
    return Fail(error, info.format + ": " + reader.errorString().toStdString());
  }
  if (!AllocateImage(static_cast<std::uint64_t>(image.width()),
                     static_cast<std::uint64_t>(image.height()), out, error)) {
    error = info.format + ": " + error;
    return false;
  }
  info.width = image.width();
  info.height = image.height();
  info.mipCount = 1;
  info.alphaBits = image.hasAlphaChannel() ? 8 : 0;
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull() || rgba.size() != image.size()) {
    out = Image{};
    return Fail(error, info.format + ": the pixels could not be converted to RGBA");
  }
  const std::size_t line = static_cast<std::size_t>(out.width) * 4;
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * line, rgba.constScanLine(y), line);
  }
  return true;
}

}  // namespace quarvel::texture_detail
