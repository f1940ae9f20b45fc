// The driver's settings in "QZ.INI" beside the driver module, section "Wavoria": the two
// time-outs of the MIDI exchanges (tens of milliseconds) and the channel of a stereo wave
// that a send transmits. The file's path is derived anew on every access.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace driver {

inline constexpr const char* kSettingsSection = "Wavoria";
inline constexpr const char* kShortTimeOutKey = "FZ1_ShortTimeOut";
inline constexpr const char* kLongTimeOutKey = "FZ1_LongTimeOut";
inline constexpr const char* kChannelSelectedKey = "ChannelSelected";
inline constexpr std::uint32_t kDefaultShortTimeOut = 50;  // the end message of a send
inline constexpr std::uint32_t kDefaultLongTimeOut = 500;  // every other exchange: 5 000 ms

// The time-outs as the driver holds them: 0 to 65535 with a high word of 0.
extern std::uint32_t shortTimeOut;
extern std::uint32_t longTimeOut;

// Reads "FZ1_ShortTimeOut" then "FZ1_LongTimeOut" into memory (defaults 50 and 500).
void LoadTimeouts();
// Writes both from memory, as plain decimal numbers.
void SaveTimeouts();

// The directory part of a DOS path: "C:\WIN\DRV\FZ1.DLL" -> "C:\WIN\DRV", "C:\FZ1.DLL" ->
// "C:\", "C:FZ1.DLL" -> "C:", "FZ1.DLL" -> "".
std::string DirectoryOf(std::string_view path);

// The DOS path of the settings file: the directory of the driver module's whole file name
// (never cut, however long) followed by "\QZ.INI".
std::string SettingsPath();

}  // namespace driver
