#include "platform/GtkDialogs.h"

#include <gtk/gtk.h>

namespace qv {
namespace {

// Enough turns for the window to be mapped and drawn before the start-up
// goes on without a loop.
constexpr int kPaintTurns = 200;

GtkBoxAnswer DeclinedAnswer(GtkBoxKind kind) {
  switch (kind) {
    case GtkBoxKind::kYesNo:
      return GtkBoxAnswer::kNo;
    case GtkBoxKind::kRetryCancel:
      return GtkBoxAnswer::kCancel;
    case GtkBoxKind::kOk:
      break;
  }
  return GtkBoxAnswer::kOk;
}

void RunPendingEvents() {
  for (int i = 0; i < kPaintTurns && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

}  // namespace

GtkBoxAnswer ShowGtkMessageBox(const std::string& caption, const std::string& text, GtkBoxKind kind,
                               bool errorIcon) {
  const GtkButtonsType buttons = kind == GtkBoxKind::kYesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_NONE;
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL,
                                          errorIcon ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING,
                                          buttons, "%s", text.c_str());
  if (kind == GtkBoxKind::kOk) gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
  if (kind == GtkBoxKind::kRetryCancel) {
    gtk_dialog_add_button(GTK_DIALOG(box), "_Retry", GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL);
  }
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_keep_above(GTK_WINDOW(box), TRUE);
  const gint response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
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
    default:
      return DeclinedAnswer(kind);
  }
}

GtkSplashWindow::~GtkSplashWindow() { Close(); }

bool GtkSplashWindow::Open(const std::string& picturePath) {
  Close();
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(picturePath.c_str(), nullptr);
  if (!picture) return false;
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  GdkRectangle screen{0, 0, width, height};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default()))
    gdk_monitor_get_geometry(monitor, &screen);
  else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0))
    gdk_monitor_get_geometry(first, &screen);
  rect_.left = screen.x + (screen.width - width) / 2;
  rect_.top = screen.y + (screen.height - height) / 2;
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), rect_.left, rect_.top);
  gtk_container_add(GTK_CONTAINER(window), gtk_image_new_from_pixbuf(picture));
  g_object_unref(picture);
  gtk_widget_show_all(window);
  if (GdkWindow* drawn = gtk_widget_get_window(window)) {
    GdkCursor* wait = gdk_cursor_new_for_display(gdk_display_get_default(), GDK_WATCH);
    gdk_window_set_cursor(drawn, wait);
    g_object_unref(wait);
  }
  window_ = window;
  RunPendingEvents();
  return true;
}

void GtkSplashWindow::Close() {
  if (!window_) return;
  gtk_widget_destroy(static_cast<GtkWidget*>(window_));
  window_ = nullptr;
  RunPendingEvents();
}

int GtkLogoutDialog::Run(const Texts& texts, std::function<void()> step) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(texts.caption.c_str(), nullptr, GTK_DIALOG_MODAL,
                                                  texts.okLabel.c_str(), kOk,
                                                  texts.cancelLabel.c_str(), kCancel, nullptr);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  GtkWidget* label = gtk_label_new(texts.text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(area), label);
  gtk_widget_show_all(dialog);
  dialog_ = dialog;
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
  dialog_ = nullptr;
  gtk_widget_destroy(dialog);
  RunPendingEvents();
  return response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_NONE ? kCancel
                                                                                : response;
}

void GtkLogoutDialog::End(int code) {
  if (dialog_) gtk_dialog_response(GTK_DIALOG(static_cast<GtkWidget*>(dialog_)), code);
}

}  // namespace qv
