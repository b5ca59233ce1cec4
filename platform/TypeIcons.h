// Small icons of file types from the desktop's icon theme, found by the
// file's name alone (no file is read) and written as PNG files. The theme is
// read without a display.
#pragma once

#include <string>
#include <string_view>

namespace qv {

class TypeIconTheme {
 public:
  static constexpr int kIconSize = 16;

  TypeIconTheme();
  ~TypeIconTheme();
  TypeIconTheme(const TypeIconTheme&) = delete;
  TypeIconTheme& operator=(const TypeIconTheme&) = delete;

  // False when no theme could be had: no icons then.
  bool Usable() const { return theme_ != nullptr; }
  // The theme's icon file for files named "name.<extension>"; empty when none.
  std::string IconFileOf(std::string_view extension) const;
  // The icon file the theme shows for a type it does not know.
  std::string UnknownIconFile() const;
  // Writes the icon, kIconSize pixels square, as a PNG file: through a
  // temporary sibling, so no half-written file ever has the name.
  bool WritePng(std::string_view extension, const std::string& path) const;

 private:
  std::string IconFileOfType(const char* contentType) const;

  void* theme_ = nullptr;  // the desktop module's
};

// The display's colour depth in bits per pixel; 32 without a display.
int DisplayColorDepth();

}  // namespace qv
