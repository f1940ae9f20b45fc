// Every command of the slots window in one table, as its menus and its shortcuts window list
// them: the group it stands in, its label, its shortcut (written as the toolkit writes an
// accelerator: "<Control>x", "<Shift>Delete", "bracketright"), and what it does: an action
// of the selected slot's editor (editor_state.h) or one of the window's own. The editor's key
// table and this one agree (the editor's tests check it), so a menu never shows a key that
// does something else.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/editor_state.h"

namespace desktop {

// What the window itself does: the slots' requests, the slots picked, the bank panel, help.
enum class WindowCommand {
  kNone, kOpen, kSaveAs, kReceive, kSend, kSlot1, kSlot2, kSlot3, kSlot4, kQuit,
  kBankPanel, kBankFolder, kBankImage, kBackup, kRestore, kShortcuts,
};

enum class CommandGroup { kSlot, kEdit, kLoop, kPlay, kView, kBank, kHelp };
// "Slot", "Edit", "Loops", ...
const char* GroupTitle(CommandGroup group);

struct Command {
  CommandGroup group;
  const char* label;
  const char* accelerator;  // "" for none
  EditorAction action = EditorAction::kNone;
  WindowCommand window = WindowCommand::kNone;
  bool inMenus = true;  // the cursor's keys are listed in the shortcuts window alone
};

std::span<const Command> Commands();

// The command of an editor action (null for one the table lacks).
const Command* CommandOf(EditorAction action);

// The key an accelerator names, as the editor reads keys ("<Control><Shift>z"); none for a
// key the editor does not know.
std::optional<KeyPress> KeyOfAccelerator(std::string_view accelerator);

// The label of an editor command for what it acts on now: a range edit says whether it takes
// the selection or the whole wave, a loop command which loop ("Sustain mark on loop 2").
std::string LabelFor(const Command& command, const EditorState& state);

// The Undo and Redo items: "Undo Trim: loop 1 and its sustain mark removed", or "Nothing to
// undo" when `what` is empty.
std::string HistoryLabel(bool undo, const std::string& what);

}  // namespace desktop
