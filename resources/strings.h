// The driver's string table (generated from strings.txt) and the numbers the code uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/resources.h"

namespace resources {

// An array declared without its length has no usable sizeof or std::size here, so loops over the
// table need kStringTableSize.
extern const platform::StringResource kStringTable[];
extern const std::size_t kStringTableSize;

// Each value is the number of an entry in the string table, so a number changed here must change
// in strings.txt too. All are written out, so adding a name does not shift the ones after it. The
// enum is unscoped: its names are visible throughout the namespace and convert to integers without
// a cast.
enum StringId : std::uint16_t {
  kCaptionReceive = 1064,
  kCaptionSend = 1065,
  kPromptVoice = 1066,
  kLoopNone = 1067,
  kMidiInPrefix = 1720,
  kMidiOutPrefix = 1721,
  kInvalidHandle = 1722,
  kNoMemory = 1723,
  kUnpreparedHeader = 1724,
  kDeviceNotReady = 1725,
  kSysexTimeout = 1726,
  kSendingSample = 1727,
  kReceivingSample = 1728,
  kSampleTransferError = 4001,
  kZeroLength = 4002,
  kBlockReceiveError = 4003,
  kErrMidiReceived = 4014,
  kUnrecognizedResponse = 4015,
  kNoRemoteSave = 4016,
  kNoRemoteLoad = 4017,
  kNoParameters = 4018,
  kParametersNotSent = 4019,
  kNoMidiOpen = 4020,
  kRequestRefused = 4101,
  kBadSlot = 4102,
  kNotOpen = 4103,
  kBadPointer = 4104,
  kWaveNotSent = 4105,
  kWaveNoFrames = 4106,
  kWaveFormatUnsupported = 4107,
  kWaveTooLong = 4108,
  kInternalError = 4109,
  kLengthBeyondMemory = 4110,
  kNotDataMessage = 4111,
  kWrongChecksum = 4112,
  kIncompleteMessage = 4113,
};

// The cursor shown during long waits.
inline constexpr const char* kTimeCursorName = "TIMECURS";

}  // namespace resources
