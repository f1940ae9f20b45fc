// The driver's dialogs of one transfer of fz1 send or receive --gui as desktop windows: the
// toolkit started for the transfer, the choices given preselected, the person confirming
// with OK.
#pragma once

#include <memory>
#include <string>

#include "desktop/presented_window.h"
#include "jobs/dialog_choices.h"
#include "jobs/transfer_dialogs.h"

namespace desktop {

// Null with the reason when there is no display.
std::unique_ptr<jobs::TransferDialogs> StartDesktopDialogs(const jobs::DialogChoices& choices, bool sending, Look look,
                                                           std::string* why);

}  // namespace desktop
