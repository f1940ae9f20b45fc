/*
 * Builds the panel's widgets once, then switches them between two states: Show fills them from a
 * picture of the transfer under way, Idle greys and empties them. Each call sets the text,
 * tooltips, sensitivity and button visibility afresh, so the two may follow each other in any
 * order. A press on the button goes straight to the callback given at construction.
 */
#include "desktop/transfer_panel.h"

#include <algorithm>

namespace desktop {

constexpr const char* kStopNowTip =
    "Closes the MIDI port under the driver: the exchange under way fails at once; a receive keeps the part received";

namespace {

constexpr int kActivityLines = 2;

// The height of `lines` lines of the label's font.
int LinesHigh(GtkWidget* label, int lines) {
  // For two lines the measured text is "Ag\nAg", so the height follows the label's own font and
  // includes the line spacing.
  std::string text = "Ag";
  for (int i = 1; i < lines; ++i) text += "\nAg";
  PangoLayout* layout = gtk_widget_create_pango_layout(label, text.c_str());
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  // The layout belongs to the caller and is released here; only the height is kept.
  g_object_unref(layout);
  return height;
}

}  // namespace

TransferPanel::TransferPanel(std::function<void()> stopNow) : stopNow_(std::move(stopNow)) {
  box_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_box_pack_start(GTK_BOX(box_), lines, TRUE, TRUE, 0);
  title_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(title_), 0);
  gtk_label_set_ellipsize(GTK_LABEL(title_), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(title_), 40);
  bar_ = gtk_progress_bar_new();
  activity_ = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(activity_), 0);
  gtk_label_set_yalign(GTK_LABEL(activity_), 0);
  gtk_label_set_line_wrap(GTK_LABEL(activity_), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(activity_), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_lines(GTK_LABEL(activity_), kActivityLines);
  gtk_label_set_ellipsize(GTK_LABEL(activity_), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(activity_), 40);  // a long line asks no wider window
  // -1 leaves the width to the layout; the height is held at two lines even when the text is empty
  // or short.
  gtk_widget_set_size_request(activity_, -1, LinesHigh(activity_, kActivityLines));
  gtk_box_pack_start(GTK_BOX(lines), title_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(lines), bar_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(lines), activity_, FALSE, FALSE, 0);
  stop_ = gtk_button_new_with_mnemonic("_Stop now");
  gtk_widget_set_tooltip_text(stop_, kStopNowTip);
  gtk_widget_set_valign(stop_, GTK_ALIGN_CENTER);
  // The button keeps a bare pointer to this object, so the panel must outlive the button and not
  // be moved. The same callback serves both labels of the button.
  g_signal_connect(stop_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                     static_cast<TransferPanel*>(self)->stopNow_();
                   }), this);
  gtk_box_pack_end(GTK_BOX(box_), stop_, FALSE, FALSE, 0);
  // Its room while hidden too: the panel's height never changes.
  gtk_widget_set_no_show_all(stop_, TRUE);
  Idle();
}

void TransferPanel::Show(const TransferPicture& p) {
  // Without figures the title stands alone, with no trailing dash.
  const std::string title = p.figures.empty() ? p.title : p.title + " — " + p.figures;
  gtk_label_set_text(GTK_LABEL(title_), title.c_str());
  // The label cuts a long title with an ellipsis; the tooltip holds all of it.
  gtk_widget_set_tooltip_text(title_, title.c_str());
  gtk_widget_set_sensitive(title_, TRUE);
  // A fraction of 1.2 is shown as 1.0, and -0.1 as 0.
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), std::clamp(p.fraction, 0.0, 1.0));
  gtk_widget_set_sensitive(bar_, TRUE);
  gtk_label_set_text(GTK_LABEL(activity_), p.activity.c_str());
  // A null text removes the tooltip, so none is left from an earlier picture.
  gtk_widget_set_tooltip_text(activity_, p.activity.empty() ? nullptr : p.activity.c_str());
  gtk_button_set_label(GTK_BUTTON(stop_), p.waitForBank ? "_Stop waiting" : "_Stop now");
  gtk_widget_set_tooltip_text(stop_, p.waitForBank ? "Gives the request up: the bank stays the other program's"
                                                   : kStopNowTip);
  // A wait for the bank shows the button even when canStop is false.
  gtk_widget_set_visible(stop_, p.canStop || p.waitForBank);
}

void TransferPanel::Idle() {
  gtk_label_set_text(GTK_LABEL(title_), "No transfer under way.");
  gtk_widget_set_tooltip_text(title_, nullptr);
  gtk_widget_set_sensitive(title_, FALSE);
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), 0);
  gtk_widget_set_sensitive(bar_, FALSE);
  gtk_label_set_text(GTK_LABEL(activity_), "");
  gtk_widget_set_tooltip_text(activity_, nullptr);
  gtk_widget_hide(stop_);
}

}  // namespace desktop
