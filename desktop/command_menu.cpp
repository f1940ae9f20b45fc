/*
 * Builds GTK menus from the command table: it walks the rows of one group, makes an item for each
 * row that passes the filters, and ties the item's activation to the caller's run function. The
 * returned pairs let the caller find an item again and change its label or sensitivity later.
 */
#include "desktop/command_menu.h"

namespace desktop {

namespace {

// What an item's activate handler needs: a copy of the run function and a pointer into the static
// command table. GTK's closure owns it and deletes it when the handler goes away.
struct Chosen {
  CommandRun run;
  const Command* command;
};

}  // namespace

std::vector<CommandItem> AppendCommands(GtkWidget* menu, CommandGroup group, const CommandRun& run,
                                        const std::function<bool(const Command&)>& take) {
  std::vector<CommandItem> items;
  for (const Command& c : Commands()) {
    if (c.group != group || !c.inMenus || (take && !take(c))) continue;
    GtkWidget* item = gtk_menu_item_new_with_label(c.label);
    guint key = 0;
    GdkModifierType mods{};
    // An empty accelerator leaves key at 0, so the item shows no shortcut.
    if (*c.accelerator != '\0') gtk_accelerator_parse(c.accelerator, &key, &mods);
    if (key != 0) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
    g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                            const auto* chosen = static_cast<const Chosen*>(data);
                            chosen->run(*chosen->command);
                          }),
                          new Chosen{run, &c}, +[](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); },
                          GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    items.push_back({item, &c});
  }
  return items;
}

GtkWidget* AppendSubmenu(GtkWidget* menu, const char* title) {
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(title);
  GtkWidget* submenu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  return submenu;
}

void SetCommandItem(const CommandItem& item, const std::string& label, bool sensitive) {
  gtk_menu_item_set_label(GTK_MENU_ITEM(item.item), label.c_str());
  gtk_widget_set_sensitive(item.item, sensitive);
}

}  // namespace desktop
