// The desktop face of fz1 (GTK 3, built when the toolkit is installed): the slots window of
// fz1 gui, and the driver's dialogs as desktop windows for fz1 send and receive --gui.
// Without a display (or without the toolkit) both refuse with the usage status, saying that
// the command line does the same work.
#pragma once

#include <memory>
#include <string>

#include "cli/dialogs.h"
#include "cli/options.h"

namespace cli {

// gui: the four wave slots in a window; the files open where they belong: sound and voice
// files into free slots, a full dump, disk image or backup folder into the bank panel.
int RunGui(const GuiOptions& options);

// The driver's dialogs on the desktop (in the theme's look, or as the platform draws them
// when `classicLook`), the choices given preselected, the person confirming with OK; null
// with the reason when there is no display.
std::unique_ptr<jobs::TransferDialogs> MakeDesktopDialogs(const jobs::DialogChoices& choices, bool sending,
                                                          bool classicLook, std::string* why);

// Says that `command` needs a display and what does the same work without one; returns
// the usage status.
int NoDisplay(const std::string& command, const std::string& why);

}  // namespace cli
