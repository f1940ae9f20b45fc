#include "desktop/shortcuts_window.h"

#include "desktop/commands.h"

namespace desktop {

void ShowShortcuts(GtkWindow* parent) {
  GtkWidget* window = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_WINDOW, "modal", TRUE, nullptr));
  gtk_window_set_transient_for(GTK_WINDOW(window), parent);
  GtkWidget* section = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SECTION, "section-name", "fz1", "max-height", 14,
                                               "visible", TRUE, nullptr));
  for (const CommandGroup group : {CommandGroup::kSlot, CommandGroup::kEdit, CommandGroup::kLoop, CommandGroup::kPlay,
                                   CommandGroup::kView, CommandGroup::kBank, CommandGroup::kHelp}) {
    GtkWidget* box = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_GROUP, "title", GroupTitle(group), "visible", TRUE, nullptr));
    bool any = false;
    for (const Command& c : Commands()) {
      if (c.group != group || *c.accelerator == '\0') continue;
      GtkWidget* shortcut = GTK_WIDGET(g_object_new(GTK_TYPE_SHORTCUTS_SHORTCUT, "accelerator", c.accelerator, "title",
                                                    c.label, "visible", TRUE, nullptr));
      gtk_container_add(GTK_CONTAINER(box), shortcut);
      any = true;
    }
    if (any) gtk_container_add(GTK_CONTAINER(section), box);
    else gtk_widget_destroy(box);
  }
  gtk_container_add(GTK_CONTAINER(window), section);
  gtk_window_set_title(GTK_WINDOW(window), kShortcutsTitle);
  gtk_widget_show(window);
}

}  // namespace desktop
