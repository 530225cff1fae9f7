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
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <memory>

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

std::uint32_t LoadU32Be(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// Whether a PNG that Qt reads as palette pixels (a palette, or grey of 1
// to 8 bits with a transparent grey) has a transparent entry, which the
// decoded image's colour table shows: from the tRNS chunk before the
// pixels. A bound on the chunks keeps a file of empty ones short.
bool PngPaletteHasAlpha(const TextureSource& source) {
  std::uint8_t ihdr[25];
  if (!source.Read(8, ihdr, sizeof ihdr)) return false;
  const int depth = ihdr[16], colourType = ihdr[17];
  std::uint64_t paletteEntries = 0;
  std::uint64_t at = 8 + sizeof ihdr;
  for (int chunk = 0; chunk < 4096; ++chunk) {
    std::uint8_t head[8];
    if (!source.Read(at, head, 8)) return false;
    const std::uint64_t length = LoadU32Be(head);
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
    if (std::memcmp(head + 4, "PLTE", 4) == 0) paletteEntries = length / 3;
    if (std::memcmp(head + 4, "tRNS", 4) == 0) {
      std::uint8_t values[256];
      if (colourType == 0) {
        // One transparent grey, when it is one of the image's own.
        return length >= 2 && source.Read(at + 8, values, 2) &&
               (values[0] << 8 | values[1]) < (1 << depth);
      }
      // Qt's colour table takes the alpha of the palette's entries.
      const auto n =
          static_cast<std::size_t>(std::min<std::uint64_t>({length, paletteEntries, 256}));
      if (!source.Read(at + 8, values, n)) return false;
      return std::any_of(values, values + n, [](std::uint8_t v) { return v < 255; });
    }
    at += 12 + length;
  }
  return false;
}

// Qt's view of the file's bytes.
std::unique_ptr<QIODevice> Device(const TextureSource& source) {
  if (source.Data()) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(QByteArray::fromRawData(reinterpret_cast<const char*>(source.Data()),
                                            static_cast<qsizetype>(source.Size())));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
  }
  auto file = std::make_unique<QFile>();
  // From the start, wherever the descriptor stands.
  if (!file->open(source.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
      !file->seek(0)) {
    return nullptr;
  }
  return file;
}

// PNG or TIFF (`format`) through Qt's reader of that format alone.
bool ReadWithQt(const TextureSource& source, TextureFormat format, Image* out, TextureInfo& info,
                std::string& error) {
  const std::string name(TextureFormatRowOf(format)->name);
  info.format = name;
  const std::uint64_t size = source.Size();
  // Qt's readers take sizes as int.
  if (size > static_cast<std::uint64_t>(INT32_MAX)) {
    return Fail(error, name + ": the file is too large");
  }
  const std::unique_ptr<QIODevice> device = Device(source);
  if (!device) return Fail(error, name + ": the file cannot be read");
  QImageReader reader(device.get(),
                      format == TextureFormat::kPng ? QByteArray("png") : QByteArray("tiff"));
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setAllocationLimit(static_cast<int>(kTextureDecodeMargin >> 20));
  // The size the file declares, checked before a pixel is decoded.
  const QSize declared = reader.size();
  if (!declared.isValid()) {
    return Fail(error,
                name + ": the header gives no size (" + reader.errorString().toStdString() + ")");
  }
  TextureInfo sized;
  if (!CheckTextureSize(name, static_cast<std::uint64_t>(declared.width()),
                        static_cast<std::uint64_t>(declared.height()), sized, error)) {
    return false;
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
  if (!out) {
    if (kind == QImage::Format_Invalid) {
      return Fail(error, name + ": " + reader.errorString().toStdString());
    }
    // What the decoded image will say: its pixel kind, or for palette
    // pixels its colour table. Damaged pixel data (a cut or corrupt IDAT,
    // a TIFF strip past the end) shows only when the pixels are read.
    const bool palette = kind == QImage::Format_Mono || kind == QImage::Format_MonoLSB ||
                         kind == QImage::Format_Indexed8;
    const bool alpha = palette && format == TextureFormat::kPng
                           ? PngPaletteHasAlpha(source)
                           : QImage::toPixelFormat(kind).alphaUsage() == QPixelFormat::UsesAlpha;
    info.width = sized.width;
    info.height = sized.height;
    info.mipCount = 1;
    info.alphaBits = alpha ? 8 : 0;
    return true;
  }
  if (!AllocateImage(static_cast<std::uint64_t>(declared.width()),
                     static_cast<std::uint64_t>(declared.height()), *out, error)) {
    error = name + ": " + error;
    return false;
  }
  QImage image;
  if (FillsOurBuffer(kind)) {
    image = QImage(out->rgba.data(), out->width, out->height, out->width * 4, kind);
  }
  const bool ours = !image.isNull();
  if (!reader.read(&image)) {
    *out = Image{};
    return Fail(error, name + ": " + reader.errorString().toStdString());
  }
  if (image.size() != declared) {
    *out = Image{};
    return Fail(error, name + ": the reader gave another size than the header declares");
  }
  info.width = out->width;
  info.height = out->height;
  info.mipCount = 1;
  info.alphaBits = image.hasAlphaChannel() ? 8 : 0;
  const std::size_t pixels = static_cast<std::size_t>(out->width) * out->height;
  if (ours && image.constBits() == out->rgba.data() && image.format() == kind) {
    ToRgba(kind, out->rgba.data(), pixels);
    return true;
  }
  // Qt's own image, within the margin: converted a row at a time.
  const std::size_t line = static_cast<std::size_t>(out->width) * 4;
  for (int y = 0; y < out->height; ++y) {
    const QImage row = image.copy(0, y, out->width, 1).convertToFormat(QImage::Format_RGBA8888);
    if (row.isNull() || row.width() != out->width) {
      *out = Image{};
      return Fail(error, name + ": the pixels could not be converted to RGBA");
    }
    std::memcpy(out->rgba.data() + static_cast<std::size_t>(y) * line, row.constBits(), line);
  }
  return true;
}

}  // namespace

bool ReadPng(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  return ReadWithQt(source, TextureFormat::kPng, out, info, error);
}

bool ReadTiff(const TextureSource& source, Image* out, TextureInfo& info, std::string& error) {
  return ReadWithQt(source, TextureFormat::kTiff, out, info, error);
}

}  // namespace quarvel::texture_detail
