// The user's folders, by one rule for everything fz1 keeps of the user's (the settings, the
// built-in virtual FZ-1's bank): an environment variable counts only when it holds an
// absolute path, since a relative one names a folder that moves with the working directory.
#pragma once

#include <string>

namespace platform {

// $HOME when absolute, else the home folder of the user's passwd entry, else "/".
std::string HomeFolder();
// $XDG_CONFIG_HOME when absolute, else HomeFolder()/.config.
std::string UserConfigHome();
// $XDG_DATA_HOME when absolute, else HomeFolder()/.local/share.
std::string UserDataHome();
// $XDG_STATE_HOME when absolute, else HomeFolder()/.local/state.
std::string UserStateHome();

// Whether UserDataHome() is $XDG_DATA_HOME rather than a folder of the home.
bool DataHomeGiven();

}  // namespace platform
