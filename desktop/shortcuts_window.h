// The keyboard shortcuts window (Ctrl+?), toolkit thread only: every command of the window
// that has a key (commands.h), by group, as the toolkit's shortcuts window shows them.
#pragma once

#include <gtk/gtk.h>

namespace desktop {

// The window's title, for the window manager and the tests.
inline constexpr const char* kShortcutsTitle = "FZ1 keyboard shortcuts";

// Opens the window over `parent`; it closes with Escape or its close button.
void ShowShortcuts(GtkWindow* parent);

}  // namespace desktop
