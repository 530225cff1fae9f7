// libFuzzer entry: any byte sequence as a texture file. The first byte says
// which name the bytes come with (the name decides only for TGA, which has
// no signature); the decoder must end, stay inside the bytes, and give
// either pixels of the size it reports or an error. The header probe that
// `textures` and the per-model budget rely on must agree with decoding: a
// file that decodes probes to the same format, size and alpha, and one the
// probe refuses does not decode.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "texture_decode.h"
#include "texture_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"x.blp", "x.tga", "x.dds", "x.png"};
  quarvel::Image image;
  quarvel::TextureInfo info;
  std::string error;
  const bool ok = quarvel::DecodeTexture(data + 1, size - 1, kNames[data[0] & 3], image, info, error);
  const bool whole = image.width > 0 && image.height > 0 &&
                     image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4;
  if (ok != whole || (ok && (image.width != info.width || image.height != info.height)) ||
      (!ok && error.empty())) {
    std::fprintf(stderr, "texture fuzz check failed: ok %d, %dx%d of %zu bytes, info %dx%d, '%s'\n", ok,
                 image.width, image.height, image.rgba.size(), info.width, info.height, error.c_str());
    std::abort();
  }
  quarvel::TextureInfo probed;
  std::string probeError;
  const bool probeOk =
      quarvel::ProbeTexture(data + 1, size - 1, kNames[data[0] & 3], probed, probeError);
  if ((ok && !probeOk) ||
      (ok && (probed.format != info.format || probed.width != info.width ||
              probed.height != info.height || probed.alphaBits != info.alphaBits))) {
    std::fprintf(stderr,
                 "texture fuzz check failed: decoded %s %dx%d alpha %d, probed %d %s %dx%d alpha "
                 "%d '%s'\n",
                 info.format.c_str(), info.width, info.height, info.alphaBits, probeOk,
                 probed.format.c_str(), probed.width, probed.height, probed.alphaBits,
                 probeError.c_str());
    std::abort();
  }
  return 0;
}
