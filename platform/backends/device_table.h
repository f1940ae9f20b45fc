// The MIDI device table: the host program registers backend devices under names; the driver
// sees only the device numbers (mmsystem.h). Input and output devices are numbered apart, as
// on the multimedia system: a device with both sides has an input number and an output
// number, each counting from 0 in the order of registration. Removing a device renumbers
// the ones after it; handles already open keep their device.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backends/midi_device.h"

namespace platform {

inline constexpr std::uint16_t kNoMidiDevice = 0xFFFF;

struct MidiDeviceIds {
  std::uint16_t input = kNoMidiDevice;   // kNoMidiDevice: the device has no input
  std::uint16_t output = kNoMidiDevice;  // kNoMidiDevice: the device has no output
  bool operator==(const MidiDeviceIds&) const = default;
};

struct MidiDeviceInfo {
  std::string name;         // as registered
  std::string description;  // MidiDevice::Describe()
  MidiDeviceIds ids;
};

// Registers a device under a name not yet in the table; throws std::invalid_argument for a
// name already taken or a null device.
MidiDeviceIds RegisterMidiDevice(std::string name, std::shared_ptr<MidiDevice> device);
// The devices in registration order.
std::vector<MidiDeviceInfo> ListMidiDevices();
std::optional<MidiDeviceIds> FindMidiDevice(std::string_view name);
// Returns whether a device had that name.
bool RemoveMidiDevice(std::string_view name);
void RemoveAllMidiDevices();

// The device behind a number, or null (mmsystem opens through these).
std::shared_ptr<MidiDevice> MidiInputDevice(std::uint16_t id);
std::shared_ptr<MidiDevice> MidiOutputDevice(std::uint16_t id);

}  // namespace platform
