/*
 * Fills the toolkit's shortcuts window from the command table: one section, a box for each group
 * of commands, and in it a line for each command that has a key. The table is walked once for each
 * group, so the groups come in the order listed here and the commands within them in the table's
 * order.
 */
#include "desktop/shortcuts_window.h"

#include <string>

#include "desktop/commands.h"

namespace desktop {

void ShowShortcuts(GtkWindow* parent) {
  GtkWidget* window = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "modal", TRUE, nullptr));
  gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  // The toolkit does not split a group that is taller than a column: a long one goes in parts.
  constexpr int kLines = 8;
  // The toolkit counts a group's title as a line, hence one more than kLines.
  GtkWidget* section = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name", "fz1", "max-height", kLines + 1,
                                               "visible", TRUE, nullptr));
  for (const CommandGroup group : {CommandGroup::kSlot, CommandGroup::kEdit, CommandGroup::kLoop, CommandGroup::kPlay,
                                   CommandGroup::kView, CommandGroup::kBank, CommandGroup::kHelp}) {
    GtkWidget* box = nullptr;
    int lines = 0;
    for (const Command& c : Commands()) {
      if (c.group != group || *c.accelerator == '\0') continue;
      // A box is made only when a command needs it, so a group without keys leaves no bare title.
      // Nineteen commands give boxes of 8, 8 and 3.
      if (box == nullptr || lines == kLines) {
        const std::string title = std::string(GroupTitle(group)) + (box == nullptr ? "" : ", continued");
        box = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", title.c_str(), "visible", TRUE, nullptr));
        gtk_container_add(GTK_CONTAINER(section), box);
        lines = 0;
      }
      GtkWidget* shortcut = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", c.accelerator, "title",
                                                    c.label, "visible", TRUE, nullptr));
      gtk_container_add(GTK_CONTAINER(box), shortcut);
      ++lines;
    }
  }
  gtk_container_add(GTK_CONTAINER(window), section);
  gtk_window_set_title(GTK_WINDOW(window), kShortcutsTitle);
  gtk_widget_show(window);
}

}  // namespace desktop
