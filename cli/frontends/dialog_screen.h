// A modal dialog drawn in character cells, for a text terminal.
//
// Columns follow the controls' pixel positions (the font's 6-pixel character cell is one
// column). Rows cannot: frames a few pixels apart would fall on one row. So the rows are
// laid out in order instead: every group frame's top and bottom edge, every line of text
// or control, and a list box's edges each take a row, in the order of their positions;
// those less than 8 pixels apart share one (a label beside its box, a frame's bottom and
// the top of the frame below it, joined as one line). A list box gets its own number of
// rows between its edges. Push buttons and vertical dips are placed between those rows by
// their positions. A frame inside another frame is not drawn (the terminal has no room for
// nested shading), a label on a frame's top edge becomes its caption, and a control beside
// a label keeps one cell clear of it and stays inside its frame.
#pragma once

#include <string>
#include <vector>

#include "platform/user.h"

namespace frontends {

// What kind of control a window is.
bool IsRadio(const platform::WindowInfo& w);
bool IsPushButton(const platform::WindowInfo& w);
bool IsList(const platform::WindowInfo& w);
bool IsCombo(const platform::WindowInfo& w);
// The text of a control without its mnemonic marks ("&Cancel" is "Cancel").
std::string WithoutMnemonics(const std::string& text);

struct DialogScreen {
  std::vector<std::string> rows;  // the dialog's rows, with escape sequences for the looks
  int columns = 0;                // the width of every row in cells
};

// The dialog with `focus` drawn as the control that has the focus.
DialogScreen DrawDialog(platform::HWND dialog, platform::HWND focus);

// A box of text, at most maxColumns wide, its first line in bold and `footer` dimmed at
// its foot: the help shown over a dialog.
DialogScreen DrawTextBox(const std::string& text, const std::string& footer, int maxColumns);

}  // namespace frontends
