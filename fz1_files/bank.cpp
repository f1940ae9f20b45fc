/*
 * Decodes a bank sector into named fields and key splits, and encodes them back over a copy of the
 * same sector. ReadBank keeps the whole sector beside the decoded fields; EncodeBank decodes that
 * copy again to learn which fields have changed since. ReadBankFile applies ReadBank to
 * consecutive sectors, and SplitProblem judges a split's values without altering them, so odd
 * values survive a read and a write.
 */
#include "fz1_files/bank.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>

namespace disk {

namespace {

using namespace bank_sector;

std::uint16_t Read16(std::span<const std::uint8_t> b, std::uint32_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void Write16(std::span<std::uint8_t> b, std::uint32_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Cuts at the first zero byte, then drops trailing spaces. Without a zero, find gives npos and min
// turns the erase into a no-op; for a name all of spaces, npos + 1 wraps to 0 and the name becomes
// empty.
std::string NameOf(std::span<const std::uint8_t> sector) {
  std::string name(reinterpret_cast<const char*>(sector.data() + kName), kNameWritten);
  name.erase(std::min(name.find('\0'), name.size()));
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

}  // namespace

Bank ReadBank(std::span<const std::uint8_t> sector, std::string* problem) {
  if (sector.size() < kBytes) throw std::invalid_argument("a bank sector is " + std::to_string(kBytes) + " bytes");
  Bank bank;
  std::copy_n(sector.begin(), kBytes, bank.sector.begin());
  bank.name = NameOf(sector);
  std::uint32_t count = Read16(sector, kKeySplits);
  if (count > kMaxKeySplits) {
    if (problem)
      *problem = "its key-split count is " + std::to_string(count) + ", more than a bank's " +
                 std::to_string(kMaxKeySplits) + ": the first " + std::to_string(kMaxKeySplits) + " are read";
    count = kMaxKeySplits;
  }
  // The braces follow KeySplit's member order, lowest before highest, while the sector stores the
  // highest values first; reordering the struct's members would silently swap fields here.
  for (std::uint32_t k = 0; k < count; ++k)
    bank.splits.push_back({sector[kLowestKey + k], sector[kHighestKey + k], sector[kLowestVelocity + k],
                           sector[kHighestVelocity + k], sector[kRootKey + k], sector[kChannel + k],
                           sector[kOutputs + k], sector[kLevel + k], Read16(sector, kVoice + 2 * k)});
  return bank;
}

BankSector EncodeBank(const Bank& bank) {
  if (bank.splits.size() > kMaxKeySplits)
    throw std::invalid_argument("a bank holds at most " + std::to_string(kMaxKeySplits) + " key splits, not " +
                                std::to_string(bank.splits.size()));
  BankSector sector = bank.sector;
  const Bank was = ReadBank(bank.sector);
  // The splits are compared as a whole, count included. A sector that counts 70 splits reads as
  // 64; left alone it keeps its 70, but one edited split rewrites the count as 64 along with every
  // split.
  if (was.splits != bank.splits) {
    Write16(sector, kKeySplits, static_cast<std::uint32_t>(bank.splits.size()));
    for (std::uint32_t k = 0; k < bank.splits.size(); ++k) {
      const KeySplit& s = bank.splits[k];
      sector[kHighestKey + k] = s.highestKey;
      sector[kLowestKey + k] = s.lowestKey;
      sector[kHighestVelocity + k] = s.highestVelocity;
      sector[kLowestVelocity + k] = s.lowestVelocity;
      sector[kRootKey + k] = s.rootKey;
      sector[kChannel + k] = s.channel;
      sector[kOutputs + k] = s.outputs;
      sector[kLevel + k] = s.level;
      Write16(sector, kVoice + 2 * k, s.voice);
    }
  }
  if (was.name != bank.name) {
    // The field is blanked before the copy so that no tail of a longer old name remains: "AB"
    // becomes AB, ten spaces and two zeros. Characters past the twelfth are dropped.
    std::fill_n(sector.begin() + kName, kNameWritten, std::uint8_t{' '});
    std::fill_n(sector.begin() + kName + kNameWritten, kNameBytes - kNameWritten, std::uint8_t{0});
    std::copy_n(bank.name.begin(), std::min<std::size_t>(bank.name.size(), kNameWritten), sector.begin() + kName);
  }
  return sector;
}

std::vector<Bank> ReadBankFile(std::span<const std::uint8_t> data, std::optional<std::uint32_t> count,
                               std::vector<std::string>* problems) {
  // A partial sector at the end is ignored, and a count larger than the data is cut to what is
  // there: 2500 bytes with a count of 5 give two banks.
  const auto whole = static_cast<std::uint32_t>(std::min<std::size_t>(data.size() / kBytes, kMaxBankFileBytes / kBytes));
  const std::uint32_t n = std::min(count.value_or(whole), whole);
  std::vector<Bank> banks;
  for (std::uint32_t b = 0; b < n; ++b) {
    std::string problem;
    banks.push_back(ReadBank(data.subspan(std::size_t{kBytes} * b, kBytes), &problem));
    if (!problem.empty() && problems) problems->push_back("bank " + std::to_string(b + 1) + ": " + problem);
  }
  return banks;
}

std::array<std::uint8_t, kEffectsBytes> EffectsOf(std::span<const std::uint8_t> sector) {
  std::array<std::uint8_t, kEffectsBytes> effects{};
  std::copy_n(sector.begin() + kEffects, kEffectsBytes, effects.begin());
  return effects;
}

// Returns the first problem met. Each highest value is checked against its limit before the lowest
// is compared with it, which bounds the lowest too. Voices are stored from 0 and named from 1:
// voice 5 in a dump of 5 is reported as voice 6.
std::string SplitProblem(const KeySplit& s, std::size_t voices) {
  const auto beyond = [](const char* what, int value, int most) {
    return std::string(what) + " " + std::to_string(value) + " is beyond " + std::to_string(most);
  };
  if (s.highestKey > kMaxKey) return beyond("its highest key", s.highestKey, kMaxKey);
  if (s.lowestKey > s.highestKey)
    return "its lowest key " + std::to_string(s.lowestKey) + " is above its highest " + std::to_string(s.highestKey);
  if (s.highestVelocity > kMaxVelocity) return beyond("its highest velocity", s.highestVelocity, kMaxVelocity);
  if (s.lowestVelocity > s.highestVelocity)
    return "its lowest velocity " + std::to_string(s.lowestVelocity) + " is above its highest " +
           std::to_string(s.highestVelocity);
  if (s.rootKey > kMaxKey) return beyond("its root key", s.rootKey, kMaxKey);
  if (s.channel > kMaxChannel) return beyond("its MIDI channel number", s.channel, kMaxChannel);
  if (s.level > kMaxLevel) return beyond("its level", s.level, kMaxLevel);
  if (s.voice >= voices)
    return "it plays voice " + std::to_string(s.voice + 1) + ", and the dump holds " + std::to_string(voices);
  return "";
}

std::string OutputsName(std::uint8_t outputs) {
  if (outputs == kAllOutputs) return "all";
  if (const int mono = MonoOutputOf(outputs)) return std::to_string(mono);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", outputs);
  return hex;
}

// 0x10 has one bit set, with four zeros below it, and gives 5. A mask of 0 or of several bits
// gives 0, which sends OutputsName on to the hex form.
int MonoOutputOf(std::uint8_t outputs) {
  return std::popcount(outputs) == 1 ? std::countr_zero(outputs) + 1 : 0;
}

}  // namespace disk
