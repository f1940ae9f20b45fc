/*
 * Builds a modal dialog with one spin button for each figure, runs it, and hands back the values
 * in the order of the figures. Asking holds the widgets and the explain function together, so that
 * the same check can run once before the dialog shows and again at each change, setting the line's
 * text and whether OK can be pressed. It lives on AskFigures' stack, and its widgets are read
 * before the dialog is destroyed.
 */
#include "desktop/figures_dialog.h"

namespace desktop {

namespace {

struct Asking {
  std::vector<GtkWidget*> spins;
  GtkWidget* line = nullptr;
  GtkWidget* ok = nullptr;
  std::function<FiguresSaid(const std::vector<double>&)> explain;

  std::vector<double> Values() const {
    std::vector<double> values;
    for (GtkWidget* s : spins) values.push_back(gtk_spin_button_get_value(GTK_SPIN_BUTTON(s)));
    return values;
  }
  void Explain() const {
    if (!explain) return;
    const FiguresSaid said = explain(Values());
    gtk_label_set_text(GTK_LABEL(line), said.line.c_str());
    gtk_widget_set_sensitive(ok, said.ok);
  }
};

}  // namespace

std::optional<std::vector<double>> AskFigures(GtkWindow* parent, const std::string& title, const std::string& text,
                                              const std::string& ok, std::vector<Figure> figures,
                                              std::function<FiguresSaid(const std::vector<double>&)> explain) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      title.c_str(), parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), "_Cancel",
      GTK_RESPONSE_CANCEL, ok.c_str(), GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  GtkWidget* heading = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(heading), 0);
  gtk_label_set_line_wrap(GTK_LABEL(heading), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(heading), 50);
  gtk_box_pack_start(GTK_BOX(area), heading, FALSE, FALSE, 0);
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  gtk_box_pack_start(GTK_BOX(area), grid, FALSE, FALSE, 0);
  Asking asking;
  asking.explain = std::move(explain);
  for (std::size_t i = 0; i < figures.size(); ++i) {
    const Figure& f = figures[i];
    GtkWidget* label = gtk_label_new_with_mnemonic(f.label.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* spin = gtk_spin_button_new_with_range(f.lowest, f.highest, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), f.value);
    // Enter in a spin button presses the dialog's default button, set to OK above.
    gtk_entry_set_activates_default(GTK_ENTRY(spin), TRUE);
    gtk_entry_set_width_chars(GTK_ENTRY(spin), 10);
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), spin);
    gtk_grid_attach(GTK_GRID(grid), label, 0, static_cast<gint>(i), 1, 1);
    gtk_grid_attach(GTK_GRID(grid), spin, 1, static_cast<gint>(i), 1, 1);
    asking.spins.push_back(spin);
  }
  asking.ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  asking.line = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(asking.line), 0);
  gtk_box_pack_start(GTK_BOX(area), asking.line, FALSE, FALSE, 0);
  // Connected once the starting values, the line and the OK button are in place, since Explain
  // writes to both widgets. The handlers point at the local asking, which outlives them because
  // the dialog is destroyed before this function returns.
  for (GtkWidget* spin : asking.spins)
    g_signal_connect(spin, "value-changed", G_CALLBACK(+[](GtkSpinButton*, gpointer a) {
                       static_cast<const Asking*>(a)->Explain();
                     }), &asking);
  asking.Explain();
  gtk_widget_show_all(dialog);
  if (!asking.spins.empty()) gtk_widget_grab_focus(asking.spins.front());
  std::optional<std::vector<double>> given;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK) {
    // What was typed counts even when Enter came before the spin button took it.
    for (GtkWidget* spin : asking.spins) gtk_spin_button_update(GTK_SPIN_BUTTON(spin));
    // The update above can change a value after OK was pressed, so the figures are checked once
    // more. If explain turns them down, the result is empty, just as after Cancel.
    if (!asking.explain || asking.explain(asking.Values()).ok) given = asking.Values();
  }
  gtk_widget_destroy(dialog);
  return given;
}

}  // namespace desktop
