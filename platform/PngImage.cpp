/*
 * Decodes a PNG file with libpng's simplified API, which converts whatever the file holds to the
 * requested ARGB layout.
 */
#include "platform/PngImage.h"

#include <png.h>

namespace qv {

bool ReadPngImage(const std::string& path, ArgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_ARGB;
  // PNG_IMAGE_SIZE depends on the format, so that is set first.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  // Stored after decoding succeeded; a failed read leaves the caller's image unchanged.
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace qv
