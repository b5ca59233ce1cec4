/*
 * Guesses a content type from a made-up file name and asks the desktop module for its icon, in a
 * theme held from constructor to destructor. Without a module or a theme, theme_ stays null: the
 * lookups then give an empty string and WritePng gives false.
 */
#include "platform/TypeIcons.h"

#include <gio/gio.h>

#include "platform/AtomicFile.h"
#include "platform/DesktopModule.h"
#include "platform/GtkDisplay.h"

namespace qv {
namespace {

constexpr const char* kUnknownType = "application/octet-stream";

std::string ContentTypeOf(std::string_view extension) {
  const std::string name = "name." + std::string(extension);
  gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
  std::string guessed = type ? type : kUnknownType;
  g_free(type);
  return guessed;
}

}  // namespace

TypeIconTheme::TypeIconTheme() {
  if (DesktopModule* desktop = Desktop()) theme_ = desktop->NewIconTheme();
}

TypeIconTheme::~TypeIconTheme() {
  // A theme can only have come from Desktop(), so a set theme_ stands for the module's presence
  // too.
  if (theme_) Desktop()->FreeIconTheme(theme_);
}

std::string TypeIconTheme::IconFileOfType(const char* contentType) const {
  return theme_ ? Desktop()->IconFileOfType(theme_, contentType, kIconSize) : std::string();
}

std::string TypeIconTheme::IconFileOf(std::string_view extension) const {
  return IconFileOfType(ContentTypeOf(extension).c_str());
}

std::string TypeIconTheme::UnknownIconFile() const { return IconFileOfType(kUnknownType); }

bool TypeIconTheme::WritePng(std::string_view extension, const std::string& path) const {
  std::string png;
  if (!theme_ || !Desktop()->IconPng(theme_, ContentTypeOf(extension).c_str(), kIconSize, png))
    return false;
  AtomicFile file(path, 0600);
  // The chain stops at the first failure, so Commit runs only after a complete write.
  return file.Open() && file.Write(png.data(), png.size()) && file.Commit();
}

int DisplayColorDepth() { return UseDisplay() ? Desktop()->DisplayColorDepth() : 32; }

}  // namespace qv
