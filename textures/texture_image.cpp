#include "texture_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>

#include "base/safe_file.h"

namespace quarvel {

std::optional<std::uint64_t> ImageBytes(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide) {
    return std::nullopt;
  }
  return width * height * 4;  // at most 2^28: no overflow
}

bool AllocateImage(std::uint64_t width, std::uint64_t height, Image& out, std::string& error) {
  out = Image{};
  if (!ImageBytes(width, height)) {
    error = "the size " + std::to_string(width) + " x " + std::to_string(height) +
            " is outside 1 to " + std::to_string(kMaxTextureSide) + " pixels a side";
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.rgba.assign(*ImageBytes(width, height), 0);
  return true;
}

namespace {

bool CheckImage(const Image& image, std::string& error) {
  const auto bytes = ImageBytes(image.width > 0 ? static_cast<std::uint64_t>(image.width) : 0,
                                image.height > 0 ? static_cast<std::uint64_t>(image.height) : 0);
  if (!bytes || image.rgba.size() != *bytes) {
    error = "the image to write holds no pixels or not as many as its size says";
    return false;
  }
  return true;
}

}  // namespace

bool EncodePng(const Image& image, std::vector<std::uint8_t>& png, std::string& error) {
  png.clear();
  if (!CheckImage(image, error)) return false;
  // Wraps the pixels without copying them; QImage does not write to them.
  const QImage view(image.rgba.data(), image.width, image.height, image.width * 4,
                    QImage::Format_RGBA8888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!view.save(&buffer, "PNG")) {
    error = "the PNG encoder failed";
    return false;
  }
  png.assign(bytes.begin(), bytes.end());
  return true;
}

bool WritePng(const Image& image, const std::string& path, std::string& error) {
  if (!CheckImage(image, error)) return false;
  const QImage view(image.rgba.data(), image.width, image.height, image.width * 4,
                    QImage::Format_RGBA8888);
  // Encoded straight into the file, so that no copy of the PNG is held.
  return WriteFileSafely(
      path,
      [&](std::FILE* f) {
        QFile file;
        if (!file.open(f, QIODevice::WriteOnly)) return false;
        QImageWriter writer(&file, "png");
        const bool written = writer.write(view);
        file.close();  // flushes; the FILE is closed by its owner
        return written && std::ferror(f) == 0;
      },
      error);
}

}  // namespace quarvel
