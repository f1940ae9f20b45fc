// Menus of the window's commands (commands.h), toolkit thread only: each item its label and
// its shortcut drawn as the toolkit draws an accelerator (right-aligned, "Ctrl+Z"), not in the
// label. The items do not bind the keys: the window and the editor take their keys
// themselves, and an item only does what its key does.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/commands.h"

namespace desktop {

using CommandRun = std::function<void(const Command&)>;

// An item of the menu, and the command it runs.
struct CommandItem {
  GtkWidget* item = nullptr;
  const Command* command = nullptr;
};

// Appends the items of `group`'s commands that menus show (and `take`, when given, takes) to
// `menu`; each runs `run` with its command when chosen.
std::vector<CommandItem> AppendCommands(GtkWidget* menu, CommandGroup group, const CommandRun& run,
                                        const std::function<bool(const Command&)>& take = {});
// A submenu item called `title` (with an underscore before its mnemonic), appended to
// `menu`; returns the submenu.
GtkWidget* AppendSubmenu(GtkWidget* menu, const char* title);

// Sets an item's label and whether it can be chosen.
void SetCommandItem(const CommandItem& item, const std::string& label, bool sensitive);

}  // namespace desktop
