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

// The time-outs that the file may set: an exchange waits ten times the value in ms as a
// 16-bit product, so 6553 (65 530 ms) is the longest; 0 would time out at once.
inline constexpr std::uint32_t kMinTimeOut = 1;
inline constexpr std::uint32_t kMaxTimeOut = 6553;

// The time-outs as the driver holds them.
extern std::uint32_t shortTimeOut;
extern std::uint32_t longTimeOut;

// Reads "FZ1_ShortTimeOut" then "FZ1_LongTimeOut" into memory: the number a value starts
// with (text after it is ignored). A value that starts with no digit, a number outside 1 to
// 6553, or a missing key reads as the default, 50 and 500, so SaveTimeouts writes back the
// value in force.
void LoadTimeouts();
// Writes both from memory, as plain decimal numbers.
void SaveTimeouts();

// The directory part of a DOS path of any length: "C:\WIN\DRV\FZ1.DLL" -> "C:\WIN\DRV",
// "C:\FZ1.DLL" -> "C:\", "C:FZ1.DLL" -> "C:", "FZ1.DLL" -> "".
std::string DirectoryOf(std::string_view path);

// The DOS path of the settings file: the directory of the driver module's whole file name
// (never cut, however long) followed by "\QZ.INI".
std::string SettingsPath();

}  // namespace driver
