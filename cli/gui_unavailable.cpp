// fz1 built without the desktop toolkit: gui and --gui say so.
#include "cli/desktop.h"

namespace cli {

int RunGui(const GuiOptions&) { return NoDisplay("gui", "this fz1 was built without GTK 3"); }

std::unique_ptr<jobs::TransferDialogs> MakeDesktopDialogs(const jobs::DialogChoices&, bool, bool, std::string* why) {
  *why = "this fz1 was built without GTK 3";
  return nullptr;
}

}  // namespace cli
