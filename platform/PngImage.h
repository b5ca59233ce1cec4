// Pictures read from PNG files, as the desktop's tray protocol carries them:
// four bytes a pixel, alpha, red, green, blue, rows top down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct ArgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;
};

// False when the file is missing or no PNG picture.
bool ReadPngImage(const std::string& path, ArgbImage& image);

}  // namespace qv
