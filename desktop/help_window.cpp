/*
 * Builds a fresh window for each text shown and destroys the one before, so at most one exists.
 * GTK may destroy that window by itself, through Escape, the Close button, the title bar or the
 * parent's end. The destroy handler therefore clears window_, which keeps Close and the destructor
 * from touching a dead widget. The window group is made once and kept for later windows.
 */
#include "desktop/help_window.h"

namespace desktop {

// The window goes first, while this object is still whole, because its destroy handler writes to
// window_.
HelpWindow::~HelpWindow() {
  Close();
  if (group_ != nullptr) g_object_unref(group_);
}

// Does nothing when no window is open, so it can be called repeatedly.
void HelpWindow::Close() {
  if (window_ != nullptr) gtk_widget_destroy(window_);
  window_ = nullptr;
}

void HelpWindow::Show(GtkWindow* parent, const std::string& title, const std::string& text) {
  Close();
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
  // A GTK grab holds within one window group, so a group apart from the parent's keeps this window
  // responsive under a modal dialog.
  if (group_ == nullptr) group_ = gtk_window_group_new();
  gtk_window_group_add_window(group_, GTK_WINDOW(window_));
  if (parent != nullptr) {
    gtk_window_set_transient_for(GTK_WINDOW(window_), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(window_), TRUE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER_ON_PARENT);
  }
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventKey* e, gpointer) -> gboolean {
                     if (e->keyval != GDK_KEY_Escape) return FALSE;
                     gtk_widget_destroy(w);
                     return TRUE;
                   }), nullptr);
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), title.c_str());
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_window_set_titlebar(GTK_WINDOW(window_), header);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_container_set_border_width(GTK_CONTAINER(box), 14);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_selectable(GTK_LABEL(label), TRUE);
  // Selectable with the mouse, to copy from, but never the keyboard's focus: a label that
  // takes the focus selects all its text, as the window opens.
  gtk_widget_set_can_focus(label, FALSE);
  GtkWidget* close = gtk_button_new_with_mnemonic("_Close");
  gtk_widget_set_halign(close, GTK_ALIGN_END);
  g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_destroy), window_);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* help = static_cast<HelpWindow*>(self);
                     // The comparison lets a window clear the pointer only while it is the current
                     // one.
                     if (help->window_ == w) help->window_ = nullptr;
                   }), this);
  gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(box), close, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  gtk_widget_show_all(window_);
  // With the focus here, Enter or Space closes the help at once.
  gtk_widget_grab_focus(close);
  gtk_window_present(GTK_WINDOW(window_));
}

}  // namespace desktop
