#include "platform/TypeIcons.h"

#include <gtk/gtk.h>

#include <memory>

#include "platform/AtomicFile.h"
#include "platform/GtkDisplay.h"

namespace qv {
namespace {

constexpr const char* kUnknownType = "application/octet-stream";
constexpr const char* kThemeWithoutDisplay = "Adwaita";

struct Unref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

std::string ContentTypeOf(std::string_view extension) {
  const std::string name = "name." + std::string(extension);
  gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, nullptr);
  std::string guessed = type ? type : kUnknownType;
  g_free(type);
  return guessed;
}

}  // namespace

TypeIconTheme::TypeIconTheme() {
  theme_ = gtk_icon_theme_new();
  // Without a screen the theme knows no user's choice; the desktop's default serves.
  if (theme_) gtk_icon_theme_set_custom_theme(theme_, kThemeWithoutDisplay);
}

TypeIconTheme::~TypeIconTheme() {
  if (theme_) g_object_unref(theme_);
}

std::string TypeIconTheme::IconFileOfType(const char* contentType) const {
  if (!theme_) return {};
  const std::unique_ptr<GIcon, Unref> icon(g_content_type_get_icon(contentType));
  if (!icon) return {};
  const std::unique_ptr<GtkIconInfo, Unref> info(
      gtk_icon_theme_lookup_by_gicon(theme_, icon.get(), kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE));
  const char* file = info ? gtk_icon_info_get_filename(info.get()) : nullptr;
  return file ? file : "";
}

std::string TypeIconTheme::IconFileOf(std::string_view extension) const {
  return IconFileOfType(ContentTypeOf(extension).c_str());
}

std::string TypeIconTheme::UnknownIconFile() const { return IconFileOfType(kUnknownType); }

bool TypeIconTheme::WritePng(std::string_view extension, const std::string& path) const {
  if (!theme_) return false;
  const std::unique_ptr<GIcon, Unref> icon(g_content_type_get_icon(ContentTypeOf(extension).c_str()));
  if (!icon) return false;
  const std::unique_ptr<GtkIconInfo, Unref> info(
      gtk_icon_theme_lookup_by_gicon(theme_, icon.get(), kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE));
  if (!info) return false;
  const std::unique_ptr<GdkPixbuf, Unref> image(gtk_icon_info_load_icon(info.get(), nullptr));
  if (!image) return false;
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(image.get(), &bytes, &size, "png", nullptr, nullptr)) return false;
  AtomicFile file(path, 0600);
  const bool written = file.Open() && file.Write(bytes, size) && file.Commit();
  g_free(bytes);
  return written;
}

int DisplayColorDepth() {
  if (!UseDisplay()) return 32;
  GdkScreen* screen = gdk_screen_get_default();
  GdkVisual* visual = screen ? gdk_screen_get_system_visual(screen) : nullptr;
  return visual ? gdk_visual_get_depth(visual) : 32;
}

}  // namespace qv
