// A bank of the FZ-1: which key and velocity plays which voice, on which MIDI channel,
// through which outputs, at which level. A full dump holds 0 to 8 banks, one a sector
// (disk/layout.h), and a bank file (.fzb, file type 2) holds them alone.
//
//   bank sector bytes  field
//     0..1       the key-split count, 0..64 (0: the bank is not defined)
//     2 + k      split k's highest key        MIDI key
//    66 + k      its lowest key
//   130 + k      its highest velocity
//   194 + k      its lowest velocity
//   258 + k      its root key
//   322 + k      its MIDI channel, 0..15
//   386 + k      its output mask: 0xFF all eight outputs; one bit a mono output whose notes
//                cut each other
//   450 + k      its level, 0..127
//   514 + 2k     its voice, 0..63 (several splits may share one)
//   642..655     the bank's name: 12 characters padded with spaces, then two zero bytes
//   960..983     the effect settings (controller routings, pitch-bend range), in the first
//                bank sector
//
// A bank is read into its fields and written back over the sector it came from, so what the
// fields do not cover (splits past the count, the effects, the head of a file) is kept, and a
// bank written unchanged is its sector byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace disk {

namespace bank_sector {
inline constexpr std::uint32_t kKeySplits = 0;
inline constexpr std::uint32_t kMaxKeySplits = 64;
inline constexpr std::uint32_t kHighestKey = 2;
inline constexpr std::uint32_t kLowestKey = 66;
inline constexpr std::uint32_t kHighestVelocity = 130;
inline constexpr std::uint32_t kLowestVelocity = 194;
inline constexpr std::uint32_t kRootKey = 258;
inline constexpr std::uint32_t kChannel = 322;
inline constexpr std::uint32_t kOutputs = 386;
inline constexpr std::uint32_t kLevel = 450;
inline constexpr std::uint32_t kVoice = 514;  // 16 bits a split
inline constexpr std::uint32_t kName = 642;
inline constexpr std::uint32_t kNameBytes = 14;
inline constexpr std::uint32_t kNameWritten = 12;
inline constexpr std::uint32_t kEffects = 960;
inline constexpr std::uint32_t kEffectsBytes = 24;
inline constexpr std::uint32_t kBytes = 1024;
}  // namespace bank_sector

// The output mask of a split that plays through all eight outputs.
inline constexpr std::uint8_t kAllOutputs = 0xFF;
inline constexpr std::uint8_t kMaxLevel = 127;
inline constexpr std::uint8_t kMaxChannel = 15;
inline constexpr std::uint8_t kMaxKey = 127;
inline constexpr std::uint8_t kMaxVelocity = 127;

struct KeySplit {
  std::uint8_t lowestKey = 0;
  std::uint8_t highestKey = kMaxKey;
  std::uint8_t lowestVelocity = 1;
  std::uint8_t highestVelocity = kMaxVelocity;
  std::uint8_t rootKey = 60;
  std::uint8_t channel = 0;  // MIDI channel 1 is 0
  std::uint8_t outputs = kAllOutputs;
  std::uint8_t level = kMaxLevel;
  std::uint16_t voice = 0;   // the dump's voice record, 0..63
  bool operator==(const KeySplit&) const = default;
};

using BankSector = std::array<std::uint8_t, bank_sector::kBytes>;

struct Bank {
  std::string name;              // trailing spaces dropped
  std::vector<KeySplit> splits;  // at most 64
  BankSector sector{};           // the sector it was read from (zeros for a new bank)
  bool operator==(const Bank&) const = default;
};

// The bank of a sector. A key-split count beyond 64 is read as 64 splits, and said in
// `problem` when given.
Bank ReadBank(std::span<const std::uint8_t> sector, std::string* problem = nullptr);
// The bank's sector: the sector it came from with its fields written over it (the bytes as
// they were when no field changed). Throws std::invalid_argument for more than 64 splits.
BankSector EncodeBank(const Bank& bank);

// A bank file (.fzb, file type 2): its bank sectors, the head in the first; an effects file
// (.fze, type 3): one sector, its effect bytes at 960 as in a bank sector. Neither is larger.
inline constexpr std::uint32_t kMaxBankFileBytes = 8 * bank_sector::kBytes;

// The banks of a bank file's data: `count` sectors (its head's bank count, else its disk
// entry's, else as many whole sectors as it holds, at most 8). A key-split count beyond 64
// is said in `problems`.
std::vector<Bank> ReadBankFile(std::span<const std::uint8_t> data, std::optional<std::uint32_t> count,
                               std::vector<std::string>* problems = nullptr);

// The effect bytes at 960 of a bank sector.
std::array<std::uint8_t, bank_sector::kEffectsBytes> EffectsOf(std::span<const std::uint8_t> sector);

// What is wrong with a split for the instrument (a range upside down, a value beyond its
// field, a voice the dump lacks), in words; empty when nothing is.
std::string SplitProblem(const KeySplit& split, std::size_t voices);

// "all", "1" (one mono output, 1..8), else the mask in hex ("0x0F").
std::string OutputsName(std::uint8_t outputs);
// The mono output (1..8) of a mask with one bit, else 0.
int MonoOutputOf(std::uint8_t outputs);

}  // namespace disk
