// The virtual FZ-1's bank on disk: a directory with one file per voice that holds anything,
// voice-01.fz1v to voice-64.fz1v (numbered as the FZ-1 shows its voices). A voice without a
// file is blank. Each file is written whole beside its final name and then renamed over it,
// so an interrupted write leaves the old voice. BANK.md describes the format.
//
//   voice file, little-endian
//   offset  size   field
//   0       4      magic "FZ1V"
//   4       2      format version, 1
//   6       2      voice number, 1..64 (the same as in the file name)
//   8       4      sample count n
//   12      4      reserved, 0
//   16      1024   the 16 parameter dump payloads of 64 bytes, in dump order
//   1040    2n     the samples, signed 16-bit
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emulator/voice.h"

namespace emulator::bank {

constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kVoiceNumberAt = 6;
constexpr std::size_t kSampleCountAt = 8;
constexpr std::size_t kReservedAt = 12;
constexpr std::size_t kPayloadsAt = 16;
constexpr std::size_t kSamplesAt = kPayloadsAt + kParameterMessages * kPayloadBytes;  // 1040
constexpr std::uint16_t kFormatVersion = 1;
// No voice holds more than the expanded memory; a larger count marks a damaged file.
constexpr std::uint32_t kMaxSampleCount = 1u << 20;

// "voice-07.fz1v" for voice index 6 (0-based).
std::string VoiceFileName(int voice);

// The bytes of a voice file, and back. Decode returns nothing, with a reason, for a file
// that is not a voice file of this format or belongs to another voice.
std::vector<std::uint8_t> EncodeVoiceFile(int voice, const Voice& v);
std::optional<Voice> DecodeVoiceFile(std::span<const std::uint8_t> bytes, int voice,
                                     std::string* error);

// Writes a voice's file atomically (creating the directory when needed). False, with a
// reason, when it cannot be written.
bool WriteVoice(const std::filesystem::path& dir, int voice, const Voice& v, std::string* error);

struct LoadedBank {
  std::array<std::optional<Voice>, kVoiceCount> voices;  // nothing: no usable file
  bool anyFile = false;               // the directory holds at least one voice file
  std::vector<std::string> problems;  // files that could not be read, each with the reason
};

// Reads every voice file of the directory. A missing directory reads as an empty bank.
LoadedBank LoadBank(const std::filesystem::path& dir);

}  // namespace emulator::bank
