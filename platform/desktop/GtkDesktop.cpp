// The desktop module: windows, the icon theme and the screen saver over
// GTK, GDK and the X server. It links none of the application library and
// shows only its entry point.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gtk/gtk.h>

#include <memory>

#include "platform/DesktopModule.h"

namespace qv {
namespace {

// Enough turns for a window to be mapped and drawn before the start-up goes
// on without a loop.
constexpr int kPaintTurns = 200;

// Lets GTK map, draw or remove windows while no main loop runs. FALSE keeps a turn from blocking,
// and the cap ends the loop even if handled events keep queuing new ones.
void RunPendingEvents() {
  for (int i = 0; i < kPaintTurns && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

// Lets a unique_ptr hold one GObject reference, so that early returns give it back too.
struct Unref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// Asks the X server over a connection that the object owns together with the info buffer. Xlib
// holds the object's address for the exit handler, so the object must stay in place; copying would
// also free both twice.
class ScreenSaverIdleTime final : public IdleTimeSource {
 public:
  ScreenSaverIdleTime(Display* display, XScreenSaverInfo* info) : display_(display), info_(info) {
    // Xlib ends the process when the server goes; this makes the source
    // answer false from then on instead.
    XSetIOErrorExitHandler(display_, &ScreenSaverIdleTime::ServerGone, this);
  }
  ~ScreenSaverIdleTime() override {
    XFree(info_);
    XCloseDisplay(display_);
  }
  ScreenSaverIdleTime(const ScreenSaverIdleTime&) = delete;
  ScreenSaverIdleTime& operator=(const ScreenSaverIdleTime&) = delete;

  bool IdleMilliseconds(uint64_t& milliseconds) override {
    if (broken_ || !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_))
      return false;
    milliseconds = info_->idle;
    // The server may go during the query itself, after the first test of broken_; the number just
    // stored does not count then.
    return !broken_;
  }

 private:
  static void ServerGone(Display*, void* self) {
    static_cast<ScreenSaverIdleTime*>(self)->broken_ = true;
  }

  Display* display_;
  XScreenSaverInfo* info_;
  bool broken_ = false;
};

class GtkDesktop final : public DesktopModule {
 public:
  // Unlike gtk_init, this answers false instead of ending the process when no display can be
  // opened. The windows below need it to have succeeded.
  bool StartDisplay() override { return gtk_init_check(nullptr, nullptr); }

  // Falls back to 32 when there is no screen or no visual to ask.
  int DisplayColorDepth() override {
    GdkScreen* screen = gdk_screen_get_default();
    GdkVisual* visual = screen ? gdk_screen_get_system_visual(screen) : nullptr;
    return visual ? gdk_visual_get_depth(visual) : 32;
  }

  // Blocks in a nested GTK loop until the user answers, then maps GTK's response to the caller's
  // answer.
  GtkBoxAnswer ShowMessageBox(const std::string& caption, const std::string& text, GtkBoxKind kind,
                              bool errorIcon) override {
    const GtkButtonsType buttons =
        kind == GtkBoxKind::kYesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_NONE;
    // The text goes in as an argument of "%s", since GTK reads this parameter as a printf format:
    // a text with "100%" would otherwise be misread.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                            errorIcon ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING,
                                            buttons, "%s", text.c_str());
    // GTK_BUTTONS_NONE was passed for these kinds, so their buttons are added by hand; each
    // response given here needs its case in the switch below.
    if (kind == GtkBoxKind::kOk) gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
    if (kind == GtkBoxKind::kRetryCancel) {
      gtk_dialog_add_button(GTK_DIALOG(box), "_Retry", GTK_RESPONSE_ACCEPT);
      gtk_dialog_add_button(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL);
    }
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
    const gint response = gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    // Destroying only queues the work on the screen; without these turns the box could stay
    // visible until the next loop runs.
    RunPendingEvents();
    switch (response) {
      case GTK_RESPONSE_OK:
        return GtkBoxAnswer::kOk;
      case GTK_RESPONSE_YES:
        return GtkBoxAnswer::kYes;
      case GTK_RESPONSE_NO:
        return GtkBoxAnswer::kNo;
      case GTK_RESPONSE_ACCEPT:
        return GtkBoxAnswer::kRetry;
      case GTK_RESPONSE_CANCEL:
        return GtkBoxAnswer::kCancel;
      // Closing the box without a button, by its frame or Escape, ends here, and the answer
      // depends on the kind.
      default:
        return DeclinedAnswer(kind);
    }
  }

  // Shows the picture centred and returns the window, which the caller hands to CloseSplash. A
  // picture that does not load gives null and leaves rect untouched.
  void* OpenSplash(const std::string& picturePath, GtkSplashWindow::Rect& rect) override {
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(picturePath.c_str(), nullptr);
    if (!picture) return nullptr;
    const int width = gdk_pixbuf_get_width(picture);
    const int height = gdk_pixbuf_get_height(picture);
    // Starts at the picture's own size, so that without any monitor the offsets become 0 and the
    // window goes to the origin.
    GdkRectangle screen{0, 0, width, height};
    if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
      gdk_monitor_get_geometry(monitor, &screen);
    else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0))
      gdk_monitor_get_geometry(first, &screen);
    // On a 1920 by 1080 monitor at 0,0 a 400 by 300 picture gets left 760, top 390, right 1160 and
    // bottom 690. Adding the monitor's origin keeps it on that monitor in a desktop of several.
    rect.left = screen.x + (screen.width - width) / 2;
    rect.top = screen.y + (screen.height - height) / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    gtk_window_move(GTK_WINDOW(window), rect.left, rect.top);
    gtk_container_add(GTK_CONTAINER(window), gtk_image_new_from_pixbuf(picture));
    // The image widget holds its own reference, so the picture lives as long as the window does.
    g_object_unref(picture);
    gtk_widget_show_all(window);
    // The GdkWindow exists only once the widget is realized, so the cursor can be set only after
    // showing.
    if (GdkWindow* drawn = gtk_widget_get_window(window)) {
      GdkCursor* wait = gdk_cursor_new_for_display(gdk_display_get_default(), GDK_WATCH);
      gdk_window_set_cursor(drawn, wait);
      g_object_unref(wait);
    }
    RunPendingEvents();
    return window;
  }

  void CloseSplash(void* window) override {
    gtk_widget_destroy(static_cast<GtkWidget*>(window));
    RunPendingEvents();
  }

  // Runs the dialog while calling step about every 10 ms from its loop. During that time running
  // holds the dialog, so that step can end it through EndLogoutDialog; it is null again before the
  // dialog is destroyed.
  int RunLogoutDialog(const GtkLogoutDialog::Texts& texts, std::function<void()> step,
                      void*& running) override {
    GtkWidget* dialog = gtk_dialog_new_with_buttons(
        texts.caption.c_str(), nullptr, GTK_DIALOG_MODAL, texts.okLabel.c_str(),
        GtkLogoutDialog::kOk, texts.cancelLabel.c_str(), GtkLogoutDialog::kCancel, nullptr);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget* label = gtk_label_new(texts.text.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_container_add(GTK_CONTAINER(area), label);
    gtk_widget_show_all(dialog);
    running = dialog;
    // The timer gets the address of this local object, so the timer must be removed before the
    // function returns.
    struct Stepper {
      std::function<void()> step;
    } stepper{std::move(step)};
    const guint timer = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
          static_cast<Stepper*>(data)->step();
          return G_SOURCE_CONTINUE;
        },
        &stepper);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    g_source_remove(timer);
    running = nullptr;
    gtk_widget_destroy(dialog);
    RunPendingEvents();
    // A dialog closed by its frame, or gone without an answer, counts as cancelled; other codes
    // pass through, including one given to EndLogoutDialog.
    return response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_NONE
               ? GtkLogoutDialog::kCancel
               : response;
  }

  // Makes the gtk_dialog_run in RunLogoutDialog return the code; the dialog is destroyed there,
  // not here.
  void EndLogoutDialog(void* dialog, int code) override {
    gtk_dialog_response(GTK_DIALOG(static_cast<GtkWidget*>(dialog)), code);
  }

  // Null when there is no display or no screen saver extension. The connection is closed here only
  // until the source exists; from then on the source's destructor does it.
  std::unique_ptr<IdleTimeSource> OpenScreenSaverIdleTime() override {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    int events = 0, errors = 0;
    XScreenSaverInfo* info =
        XScreenSaverQueryExtension(display, &events, &errors) ? XScreenSaverAllocInfo() : nullptr;
    if (!info) {
      XCloseDisplay(display);
      return nullptr;
    }
    auto source = std::make_unique<ScreenSaverIdleTime>(display, info);
    uint64_t idle = 0;
    // A trial query: a source that cannot answer now is dropped at once.
    return source->IdleMilliseconds(idle) ? std::move(source) : nullptr;
  }

  void* NewIconTheme() override {
    GtkIconTheme* theme = gtk_icon_theme_new();
    // Without a screen the theme knows no user's choice; the desktop's default serves.
    if (theme) gtk_icon_theme_set_custom_theme(theme, "Adwaita");
    return theme;
  }

  // Gives back the reference NewIconTheme returned; the theme must not be used afterwards.
  void FreeIconTheme(void* theme) override { g_object_unref(theme); }

  // The file name belongs to the icon info, so it is copied into the result before info is
  // released. An unknown type, or an icon without a file, gives an empty string.
  std::string IconFileOfType(void* theme, const char* contentType, int size) override {
    const auto info = LookUp(theme, contentType, size);
    const char* file = info ? gtk_icon_info_get_filename(info.get()) : nullptr;
    return file ? file : "";
  }

  // Renders the icon and encodes it in memory as PNG; png is changed only on success.
  bool IconPng(void* theme, const char* contentType, int size, std::string& png) override {
    const auto info = LookUp(theme, contentType, size);
    if (!info) return false;
    const std::unique_ptr<GdkPixbuf, Unref> image(gtk_icon_info_load_icon(info.get(), nullptr));
    if (!image) return false;
    gchar* bytes = nullptr;
    gsize length = 0;
    if (!gdk_pixbuf_save_to_buffer(image.get(), &bytes, &length, "png", nullptr, nullptr))
      return false;
    png.assign(bytes, length);
    g_free(bytes);
    return true;
  }

 private:
  // Goes from content type to themed icon to the theme's best match, null when either step finds
  // nothing. FORCE_SIZE has the loaded image scaled to the size asked for, even if the theme has
  // only others.
  static std::unique_ptr<GtkIconInfo, Unref> LookUp(void* theme, const char* contentType,
                                                    int size) {
    const std::unique_ptr<GIcon, Unref> icon(g_content_type_get_icon(contentType));
    if (!icon) return nullptr;
    return std::unique_ptr<GtkIconInfo, Unref>(gtk_icon_theme_lookup_by_gicon(
        static_cast<GtkIconTheme*>(theme), icon.get(), size, GTK_ICON_LOOKUP_FORCE_SIZE));
  }
};

}  // namespace
}  // namespace qv

// The unmangled, exported name lets the entry point be looked up by its text. The module is a
// static built at the first call, so callers must not delete it.
extern "C" __attribute__((visibility("default"))) qv::DesktopModule* QuelvarDesktopModule() {
  static qv::GtkDesktop desktop;
  return &desktop;
}
