/*
 * Splits the image of a full dump into its bank names and self-contained voices. The image is a
 * run of bank sectors, then sectors of packed voice records, then one wave memory of 16-bit
 * samples that the voices address in common. The bank and voice counts come from the caller or are
 * worked out from the data, and they fix where the wave memory starts. Each voice then gets its
 * own copy of its samples, with its addresses rebased to start at 0. Data that does not fit this
 * layout is refused with a DiskError.
 */
#include "disk/full_dump.h"

#include <algorithm>

namespace disk {

namespace {

namespace vb = hostapp::voice_block;
using full_dump::kVoiceRecordBytes;
using full_dump::kVoicesPerSector;

std::uint32_t Read32(const std::uint8_t* p) {
  // The top byte is widened to unsigned before the shift; as an int, a value of 128 or more would
  // be shifted into the sign bit.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint32_t Read24(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16; }
void Write32(hostapp::VoiceParameterBlock& b, std::uint32_t at, std::uint32_t v) {
  for (std::uint32_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Byte offset of a voice record, with voices counted from 0. The quotient picks the sector after
// the banks and the remainder the place within it, so a record does not straddle two sectors.
std::size_t RecordAt(std::uint32_t banks, std::uint32_t voice) {
  return std::size_t{kSectorBytes} * (banks + voice / kVoicesPerSector) + std::size_t{kVoiceRecordBytes} * (voice % kVoicesPerSector);
}
std::uint32_t VoiceSectors(std::uint32_t voices) { return (voices + kVoicesPerSector - 1) / kVoicesPerSector; }

// Whether a record has a voice's shape: samples from a start to a later end, an FZ-1 rate.
bool HasVoiceShape(const std::uint8_t* record) {
  return Read32(record + vb::kWaveStart) < Read32(record + vb::kWaveEnd) && record[vb::kRateCode] <= 2;
}
// Whether it holds a voice whose samples fit a wave memory of `samples` samples.
bool HoldsVoice(const std::uint8_t* record, std::size_t samples) {
  // The wave end is exclusive and counted in samples, not bytes, so an end equal to `samples`
  // still fits.
  return HasVoiceShape(record) && Read32(record + vb::kWaveEnd) <= samples;
}

std::string Range(std::uint32_t from, std::uint32_t to) { return std::to_string(from) + " to " + std::to_string(to); }

}  // namespace

FullDump ReadFullDump(std::span<const std::uint8_t> data, const std::optional<FileCounts>& counts,
                      const std::string& what) {
  const auto refuse = [&](const std::string& reason) -> DiskError {
    return DiskError("cannot read " + what + ": " + reason + " (as a full dump)");
  };
  const std::uint32_t sectors = static_cast<std::uint32_t>(data.size() / kSectorBytes);
  FullDump dump;
  std::uint32_t banks = 0, voices = 0;
  std::size_t memoryEnd = data.size();
  if (counts) {
    banks = counts->banks;
    voices = counts->voices;
    if (banks < 1 || banks > full_dump::kMaxBankSectors || voices < 1 || voices > full_dump::kMaxVoices)
      throw refuse("its information sector counts " + std::to_string(banks) + " banks and " + std::to_string(voices) +
                   " voices; a full dump has 1 to 8 banks and 1 to 64 voices");
    // Bytes past the counted sectors are ignored. Data shorter than the counts is accepted here,
    // and a voice that reaches into the absent part is refused later.
    memoryEnd = std::min(data.size(), std::size_t{kSectorBytes} * counts->DataSectors());
  } else {
    // The bank sectors: as few as leave a voice that fits the memory at the start of the
    // next sector, each starting with a byte that is not 0.
    std::uint32_t leading = 0;
    // This run is only an upper limit for the bank count, because a voice sector can start with a
    // non-zero byte too.
    while (leading < full_dump::kMaxBankSectors && leading < sectors && data[std::size_t{kSectorBytes} * leading] != 0)
      ++leading;
    if (leading == 0) throw refuse("its first byte is 0, where a bank record starts");
    for (std::uint32_t b = 1; b <= leading && banks == 0; ++b) {
      const std::size_t memoryAt = std::size_t{kSectorBytes} * (b + 1);
      // With b banks, sector b must hold voice 0 and the wave memory can start no earlier than
      // sector b + 1. Testing memoryAt first keeps the record inside the data and the unsigned
      // subtraction from wrapping.
      if (memoryAt < data.size() && HoldsVoice(data.data() + RecordAt(b, 0), (data.size() - memoryAt) / 2)) banks = b;
    }
    if (banks == 0)
      throw refuse("no sector after its bank records starts with a voice record whose samples fit the memory after it");
    // A sector that starts with no voice that fits the memory after it is the wave memory;
    // within a voice sector, the voices end at the first record without a voice's shape (one
    // with it whose samples do not fit is refused below).
    for (std::uint32_t v = 0; v < full_dump::kMaxVoices; ++v) {
      // Voice 0 already passed this same test when the banks were found, so at least one voice is
      // counted.
      const std::uint8_t* record = data.data() + RecordAt(banks, v);
      const std::size_t memoryAt = std::size_t{kSectorBytes} * (banks + v / kVoicesPerSector + 1);
      if (memoryAt >= data.size()) break;
      if (v % kVoicesPerSector == 0 ? !HoldsVoice(record, (data.size() - memoryAt) / 2) : !HasVoiceShape(record)) break;
      voices = v + 1;
    }
  }
  const std::size_t memoryAt = std::size_t{kSectorBytes} * (banks + VoiceSectors(voices));
  // With counts from the caller, this is the check that keeps the bank names and voice records
  // read below inside the data.
  if (memoryAt >= memoryEnd)
    throw refuse("it ends at byte " + std::to_string(memoryEnd) + ", before its wave memory (after " +
                 std::to_string(banks) + " bank and " + std::to_string(VoiceSectors(voices)) + " voice sectors)");
  const std::span<const std::uint8_t> memory = data.subspan(memoryAt, memoryEnd - memoryAt);
  // An odd last byte is no whole sample and is left out, while the sector count below rounds a
  // partly filled sector up.
  const auto memorySamples = static_cast<std::uint32_t>(memory.size() / 2);
  dump.counts = {static_cast<std::uint16_t>(banks), static_cast<std::uint16_t>(voices),
                 static_cast<std::uint16_t>((memory.size() + kSectorBytes - 1) / kSectorBytes)};

  for (std::uint32_t b = 0; b < banks; ++b) {
    const std::uint8_t* name = data.data() + std::size_t{kSectorBytes} * b + full_dump::kBankNameAt;
    std::string text(reinterpret_cast<const char*>(name), vb::kNameWritten);
    text.erase(std::min(text.find('\0'), text.size()));
    // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    dump.bankNames.push_back(text);
  }

  for (std::uint32_t v = 0; v < voices; ++v) {
    const std::uint8_t* record = data.data() + RecordAt(banks, v);
    DumpVoice dv;
    dv.number = static_cast<int>(v + 1);
    hostapp::VoiceParameterBlock& block = dv.voice.block;
    // The record is copied whole, so fields not rewritten below keep their values. Checks read the
    // untouched `record`, not the block being changed.
    std::copy_n(record, vb::kSize, block.begin());
    std::string name(reinterpret_cast<const char*>(record + vb::kName), vb::kNameRead);
    name.erase(std::min(name.find('\0'), name.size()));
    const std::string which = "voice " + std::to_string(v + 1) + " \"" + name + "\"";
    const std::uint32_t start = Read32(record + vb::kWaveStart), end = Read32(record + vb::kWaveEnd);
    if (end <= start)
      throw refuse(which + ": its wave end " + std::to_string(end) + " is not after its wave start " + std::to_string(start));
    if (end > memorySamples)
      throw refuse(which + ": its samples (" + Range(start, end) + ") lie beyond the wave memory's " +
                   std::to_string(memorySamples));
    const std::uint32_t length = end - start;
    // The addresses made the voice's own.
    Write32(block, vb::kWaveStart, 0);
    Write32(block, vb::kWaveEnd, length);
    const std::uint32_t rangeStart = Read32(record + vb::kRangeStart), rangeEnd = Read32(record + vb::kRangeEnd);
    // A range that strays outside the samples is replaced by the whole voice rather than refused.
    // With samples 1000 to 5000, a range of 1200 to 4000 becomes 200 to 3000, and one of 500 to
    // 4000 becomes 0 to 4000.
    const bool rangeWithin = start <= rangeStart && rangeStart <= rangeEnd && rangeEnd <= end;
    Write32(block, vb::kRangeStart, rangeWithin ? rangeStart - start : 0);
    Write32(block, vb::kRangeEnd, rangeWithin ? rangeEnd - start : length);
    for (std::uint32_t i = 0; i < vb::kLoops; ++i) {
      const std::uint32_t loopStart = Read24(record + vb::LoopStartAt(i)), loopEnd = Read24(record + vb::LoopEndAt(i));
      // Tested before the bounds, so an unused loop may hold an address outside the voice. Both
      // ends are set to the length, which keeps them equal and the loop unused.
      if (loopStart == loopEnd) {  // not in use
        Write32(block, vb::LoopStartAt(i), length);
        Write32(block, vb::LoopEndAt(i), length);
        continue;
      }
      // A loop's end is its last sample, unlike the exclusive wave end. With samples 1000 to 5000,
      // a loop may end at 4999 at the latest, which becomes 3999.
      if (loopStart < start || loopEnd >= end || loopEnd < loopStart)
        throw refuse(which + ": its loop " + std::to_string(i + 1) + " (" + Range(loopStart, loopEnd) +
                     ") lies outside its samples (" + Range(start, end - 1) + ")");
      Write32(block, vb::LoopStartAt(i), loopStart - start);
      Write32(block, vb::LoopEndAt(i), loopEnd - start);
    }
    dv.voice.samples.resize(length);
    for (std::uint32_t n = 0; n < length; ++n) {
      // Sample addresses count from the start of the wave memory, two bytes each, low byte first:
      // for a start of 1000, the first sample is bytes 2000 and 2001. The earlier check of `end`
      // keeps both bytes inside the memory.
      const std::size_t at = 2 * (std::size_t{start} + n);
      dv.voice.samples[n] = static_cast<std::int16_t>(memory[at] | memory[at + 1] << 8);
    }
    dump.voices.push_back(std::move(dv));
  }
  return dump;
}

}  // namespace disk
