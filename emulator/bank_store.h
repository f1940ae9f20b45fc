// The virtual FZ-1's bank on disk: a directory with one file per voice that holds anything,
// voice-01.fz1v to voice-64.fz1v (numbered as the FZ-1 shows its voices). A voice without a
// file is blank. Each file is written whole beside its final name and then renamed over it,
// so an interrupted write leaves the old voice. One process at a time uses a bank: it holds
// the directory locked. BANK.md describes the format.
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
#include <functional>
#include <memory>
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
constexpr std::uint64_t kMaxVoiceFileBytes = kSamplesAt + 2 * std::uint64_t{kMaxSampleCount};
// What a write leaves beside a voice file until it renames it into place.
constexpr std::string_view kTemporarySuffix = ".tmp";

// "voice-07.fz1v" for voice index 6 (0-based).
std::string VoiceFileName(int voice);

// The bytes of a voice file, and back. Decode returns nothing, with a reason, for a file
// that is not a voice file of this format or belongs to another voice.
std::vector<std::uint8_t> EncodeVoiceFile(int voice, const Voice& v);
std::optional<Voice> DecodeVoiceFile(std::span<const std::uint8_t> bytes, int voice,
                                     std::string* error);

// Writes a voice's file atomically (creating the directory when needed). False, with a
// reason, when it cannot be written, or when something other than a regular file (a
// directory, a FIFO, a device) has the voice file's name: that is left alone.
bool WriteVoice(const std::filesystem::path& dir, int voice, const Voice& v, std::string* error);

struct LoadedBank {
  std::array<std::optional<Voice>, kVoiceCount> voices;  // nothing: no usable file
  bool anyFile = false;               // the directory holds at least one voice file's name
  std::vector<std::string> problems;  // what could not be read, each with the reason
};

// Reads every voice file of the directory. Only regular files named voice-NN.fz1v are read,
// and only when their size is one a voice file can have (at most kMaxVoiceFileBytes), so a
// FIFO, a device, a directory or a huge file costs nothing; each is reported and left
// alone, and so, in one report, is every other entry that is no voice file. Temporary files
// of a write that never finished are removed (call it with the bank locked). A missing
// directory reads as an empty bank.
LoadedBank LoadBank(const std::filesystem::path& dir);

// Why the bank directory cannot hold a bank (it is made when missing, as a lock would make
// it): it cannot be made, is no directory, or cannot be written. Nothing when it can.
std::optional<std::string> BankDirectoryProblem(const std::filesystem::path& dir);

// The bank directory held for this process: an exclusive lock (flock on the directory,
// which is created when missing) for as long as the returned object lives. Holders in one
// process share it; another process waits for it, and `waiting` is told once when it has
// to, with the program that holds it when the system tells ("waiting for fz1 gui (process
// 4242), which uses the bank DIR"). Nothing, with the reason, when the directory cannot be
// made or opened, or when `givenUp` (asked while it waits) says the wait is given up.
class BankLock;
std::shared_ptr<BankLock> LockBank(const std::filesystem::path& dir,
                                   const std::function<void(const std::string&)>& waiting, std::string* error,
                                   const std::function<bool()>& givenUp = {});

}  // namespace emulator::bank
