/*
 * Turns the bytes of a full dump into banks, voice records and wave memory, and back again. The
 * bytes are laid out as bank sectors, then voice sectors, then wave memory, so the bank and voice
 * counts fix where everything lies; they come from the head, the disk entry or a walk through the
 * data. Each voice carries the result of its last check against the wave memory, which extraction
 * relies on, so a changed record needs Recheck before VoiceFileOf. Writing takes its counts from
 * the contents instead of the stored ones.
 */
#include "fz1_files/full_dump.h"

#include <algorithm>

#include "wave/escaped_text.h"

namespace disk {

namespace {

namespace vb = hostapp::voice_block;
using full_dump::kVoiceRecordBytes;
using full_dump::kVoicesPerSector;

std::uint32_t Read32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Read16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Write32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The address bits of a loop's start or end; its top byte holds flags (loop fine, skip).
constexpr std::uint32_t kAddressBits = 0xFFFFFF;

std::size_t SectorAt(std::uint32_t sector) { return std::size_t{kSectorBytes} * sector; }
// Records do not run on across the voice area as one array: each sector starts a new group of
// kVoicesPerSector. Passing the voice count itself gives the place just after the last record,
// which the stale-record code uses.
std::size_t RecordAt(std::uint32_t banks, std::uint32_t voice) {
  return SectorAt(banks + voice / kVoicesPerSector) + std::size_t{kVoiceRecordBytes} * (voice % kVoicesPerSector);
}
std::uint32_t VoiceSectors(std::uint32_t voices) { return (voices + kVoicesPerSector - 1) / kVoicesPerSector; }

std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// A name of printable characters, padded with spaces or zeros.
bool PlausibleName(const std::uint8_t* name) {
  // Once a zero appears, only zeros may follow: AB and ten zeros passes, A, zero, B fails. A blank
  // name passes too.
  bool ended = false;
  for (std::uint32_t k = 0; k < vb::kNameWritten; ++k) {
    if (name[k] == 0) ended = true;
    else if (ended || name[k] < 0x20 || name[k] > 0x7E) return false;
  }
  return true;
}

// Whether a record holds a plausible voice whose samples lie in a memory of `samples`.
bool PlausibleVoice(const std::uint8_t* record, std::size_t samples) {
  // The end is exclusive, so it may equal the memory's size. A zeroed record fails because its
  // start is not below its end.
  const std::uint32_t start = Read32(record + vb::kWaveStart), end = Read32(record + vb::kWaveEnd);
  return start < end && end <= samples && end - start <= hostapp::kMaxVoiceSamples && record[vb::kRateCode] <= 2 &&
         PlausibleName(record + vb::kName);
}

// A bank sector's key-split count, when it is one (1 to 64).
std::uint32_t KeySplits(std::span<const std::uint8_t> data, std::uint32_t bank) {
  const std::uint32_t n = Read16(data.data() + SectorAt(bank) + full_dump::kKeySplits);
  return n <= full_dump::kMaxKeySplits ? n : 0;
}

// The counts of a dump that says none, found by walking its sectors and records.
FileCounts Walked(std::span<const std::uint8_t> data) {
  const auto sectors = static_cast<std::uint32_t>(data.size() / kSectorBytes);
  // The samples that would remain if the wave memory began at this sector. Past the end it is 0,
  // which makes any voice implausible.
  const auto memoryAfter = [&](std::uint32_t sector) {
    return sector < sectors ? (data.size() - SectorAt(sector)) / 2 : std::size_t{0};
  };
  // A bank is recognised here by its split count alone, which a voice sector may match by chance.
  // So this is only the highest bank count to try, and the loop below looks for the voice record
  // that settles it.
  std::uint32_t leading = 0;
  while (leading < full_dump::kMaxBankSectors && leading < sectors && KeySplits(data, leading) > 0) ++leading;
  // The smallest bank count whose next sector starts with a plausible voice wins. Starting from 0
  // also finds a dump without banks.
  for (std::uint32_t banks = 0; banks <= leading; ++banks) {
    if (banks >= sectors || !PlausibleVoice(data.data() + RecordAt(banks, 0), memoryAfter(banks + 1))) continue;
    std::uint32_t most = full_dump::kMaxVoices;
    // With banks present, the walk accepts no more voices than there are key splits: two banks of
    // 10 and 6 splits allow at most 16. This helps to stop it before leftover records that still
    // look like voices.
    if (banks > 0) {
      std::uint32_t splits = 0;
      for (std::uint32_t b = 0; b < banks; ++b) splits += KeySplits(data, b);
      most = std::min(most, splits);
    }
    // Accepting one more voice can add a voice sector and push the wave memory back, so the memory
    // is measured anew for each candidate. The sector test comes first and keeps the record read
    // inside the data. The first record has passed already, so at least one voice is counted.
    std::uint32_t voices = 0;
    while (voices < most && banks + VoiceSectors(voices + 1) < sectors &&
           PlausibleVoice(data.data() + RecordAt(banks, voices), memoryAfter(banks + VoiceSectors(voices + 1))))
      ++voices;
    const std::uint32_t memoryAt = banks + VoiceSectors(voices);
    // A partial sector at the end of the data is not counted, as sectors was rounded down.
    return {static_cast<std::uint16_t>(banks), static_cast<std::uint16_t>(voices),
            static_cast<std::uint16_t>(std::min(sectors - memoryAt, full_dump::kMaxWaveSectors))};
  }
  throw DiskError("no sector among its first " + std::to_string(leading + 1) +
                  " starts with a voice record whose samples fit the memory after it (it carries no head "
                  "that counts its parts)");
}

}  // namespace

FullDump ReadFullDump(std::span<const std::uint8_t> data, const std::optional<FileCounts>& diskCounts,
                      const std::string& what, bool firstDiskAlone) {
  const auto refuse = [&](const std::string& reason) -> DiskError {
    return DiskError("cannot read " + what + ": " + reason + " (as a full dump)");
  };
  if (data.size() < kSectorBytes)
    throw refuse("it is " + Plural(data.size(), "byte") + " long, shorter than one " + std::to_string(kSectorBytes) +
                 "-byte sector of banks, voices or samples");
  if (data.size() > kMaxFullDumpBytes)
    throw refuse("it is " + std::to_string(data.size()) + " bytes long, longer than any FZ-1 full dump (" +
                 std::to_string(kMaxFullDumpBytes) + " bytes)");
  FileCounts counts;
  // A head in the data takes precedence over the disk entry's counts, and the walk is the last
  // resort. A head of another file type refuses the data even when disk counts are given.
  if (const std::optional<hostapp::FileHead> head = hostapp::ReadFileHead(data)) {
    if (head->type != hostapp::Fz1FileType::kFullDump)
      throw refuse("its head says it is " + std::string(head->type == hostapp::Fz1FileType::kVoice
                                                             ? "a voice file"
                                                             : "an FZ-1 file of type " + std::to_string(static_cast<int>(head->type))));
    counts = {head->banks, head->voices, head->waveBlocks};
  } else if (diskCounts) {
    counts = *diskCounts;
  } else {
    try {
      counts = Walked(data);
    } catch (const DiskError& e) {
      throw refuse(e.what());
    }
  }
  // Applies to counts from any of the three sources, before they are used to compute offsets.
  if (counts.banks > full_dump::kMaxBankSectors || counts.voices > full_dump::kMaxVoices ||
      counts.waveSectors > full_dump::kMaxWaveSectors)
    throw refuse("it counts " + Plural(counts.banks, "bank") + ", " + Plural(counts.voices, "voice") + " and " +
                 Plural(counts.waveSectors, "wave sector") + "; a full dump holds at most " +
                 std::to_string(full_dump::kMaxBankSectors) + " banks, " + std::to_string(full_dump::kMaxVoices) +
                 " voices and " + std::to_string(full_dump::kMaxWaveSectors) + " wave sectors");
  const std::uint32_t memoryAt = counts.banks + VoiceSectors(counts.voices);
  // The bank and voice sectors must be complete, since they are read without further length
  // checks. The wave memory may be short.
  if (data.size() < SectorAt(memoryAt))
    throw refuse("it is " + std::to_string(data.size()) + " bytes long and ends before the end of its " +
                 Plural(counts.banks, "bank sector") + " and " + Plural(VoiceSectors(counts.voices), "voice sector"));

  FullDump dump;
  dump.counts = counts;
  const std::size_t counted = SectorAt(counts.waveSectors);
  // Data past the counted wave sectors is left out. If 1000 sectors are counted and 900 present,
  // memory holds 900, and memoryElsewhere is set only when the caller said that this is the first
  // disk alone.
  const std::size_t present = std::min(data.size() - SectorAt(memoryAt), counted);
  dump.memory.assign(data.begin() + static_cast<std::ptrdiff_t>(SectorAt(memoryAt)),
                     data.begin() + static_cast<std::ptrdiff_t>(SectorAt(memoryAt) + present));
  dump.memoryElsewhere = firstDiskAlone && present < counted;
  for (std::uint32_t b = 0; b < counts.banks; ++b) {
    std::string problem;
    dump.banks.push_back(ReadBank(data.subspan(SectorAt(b), kSectorBytes), &problem));
    // One problem is kept for each bank: an excessive split count hides the splits' own problems,
    // and otherwise the first faulty split is reported.
    for (const KeySplit& split : dump.banks.back().splits)
      if (problem.empty()) problem = SplitProblem(split, counts.voices);
    if (!problem.empty()) dump.bankProblems.push_back("bank " + std::to_string(b + 1) + ": " + problem);
  }
  for (std::uint32_t v = 0; v < counts.voices; ++v) {
    DumpVoice dv;
    dv.number = static_cast<int>(v + 1);
    std::copy_n(data.data() + RecordAt(counts.banks, v), kVoiceRecordBytes, dv.record.begin());
    // Recheck reads the dump's counts, memory and memoryElsewhere, so these are filled in before
    // the voices.
    Recheck(dump, dv);
    dump.voices.push_back(std::move(dv));
  }
  // The bytes between the last counted record and the wave memory are kept for EncodeFullDump to
  // write back. When the voices fill their last sector exactly, there are none.
  const std::size_t staleFrom = RecordAt(counts.banks, counts.voices);
  dump.staleRecords.assign(data.begin() + static_cast<std::ptrdiff_t>(staleFrom),
                           data.begin() + static_cast<std::ptrdiff_t>(SectorAt(memoryAt)));
  return dump;
}

hostapp::VoiceParameterBlock DumpVoice::Block() const {
  hostapp::VoiceParameterBlock block{};
  std::copy_n(record.begin(), vb::kSize, block.begin());
  return block;
}

void Recheck(const FullDump& dump, DumpVoice& voice) {
  const hostapp::VoiceParameterBlock block = voice.Block();
  // With the rest of the memory on a second disk, voices are measured against the counted size, so
  // one whose samples lie there is not refused for it here; VoiceFileOf finds out that its samples
  // are absent.
  const std::size_t samples = dump.memoryElsewhere ? SectorAt(dump.counts.waveSectors) / 2 : dump.memory.size() / 2;
  voice.name = hostapp::VoiceNameOf(block);
  voice.checked = hostapp::CheckVoice(block, 0, samples, "its wave memory");
}

// Derived from the vectors, so it also holds after edits. A wave memory that ends inside a sector
// counts that sector whole.
FileCounts CountsOf(const FullDump& dump) {
  return {static_cast<std::uint16_t>(dump.banks.size()), static_cast<std::uint16_t>(dump.voices.size()),
          static_cast<std::uint16_t>((dump.memory.size() + kSectorBytes - 1) / kSectorBytes)};
}

std::vector<std::uint8_t> EncodeFullDump(const FullDump& dump) {
  const FileCounts counts = CountsOf(dump);
  if (dump.memoryElsewhere)
    throw DiskError("cannot write the full dump: its wave memory goes on on a second disk, which is not given");
  if (counts.banks > full_dump::kMaxBankSectors || counts.voices > full_dump::kMaxVoices ||
      counts.waveSectors > full_dump::kMaxWaveSectors)
    throw DiskError("cannot write the full dump: it has " + Plural(counts.banks, "bank") + ", " +
                    Plural(counts.voices, "voice") + " and " + Plural(counts.waveSectors, "wave sector") +
                    "; a full dump holds at most " + std::to_string(full_dump::kMaxBankSectors) + " banks, " +
                    std::to_string(full_dump::kMaxVoices) + " voices and " + std::to_string(full_dump::kMaxWaveSectors) +
                    " wave sectors");
  const std::uint32_t memoryAt = counts.banks + VoiceSectors(counts.voices);
  // The zero fill pads a wave memory that ends inside a sector, and any part of the voice sectors
  // that no record or stale bytes cover.
  std::vector<std::uint8_t> bytes(SectorAt(memoryAt + counts.waveSectors), 0);
  for (std::uint32_t b = 0; b < counts.banks; ++b) {
    const BankSector sector = EncodeBank(dump.banks[b]);
    std::copy(sector.begin(), sector.end(), bytes.begin() + static_cast<std::ptrdiff_t>(SectorAt(b)));
  }
  for (std::uint32_t v = 0; v < counts.voices; ++v)
    std::copy(dump.voices[v].record.begin(), dump.voices[v].record.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(RecordAt(counts.banks, v)));
  const std::size_t staleFrom = RecordAt(counts.banks, counts.voices);
  // The space after the last record depends on the present number of voices and may be smaller
  // than when the dump was read; the min keeps the stale bytes from running into the wave memory.
  std::copy_n(dump.staleRecords.begin(), std::min(dump.staleRecords.size(), SectorAt(memoryAt) - staleFrom),
              bytes.begin() + static_cast<std::ptrdiff_t>(staleFrom));
  std::copy(dump.memory.begin(), dump.memory.end(), bytes.begin() + static_cast<std::ptrdiff_t>(SectorAt(memoryAt)));
  // The head goes in last because it lies within the first sector, which the copies above would
  // otherwise overwrite. A dump with no contents gives no bytes, and so no head.
  if (!bytes.empty())
    hostapp::WriteFileHead(bytes, {hostapp::Fz1FileType::kFullDump, static_cast<std::uint8_t>(counts.banks),
                                   static_cast<std::uint8_t>(counts.voices),
                                   static_cast<std::uint16_t>(memoryAt + counts.waveSectors), counts.waveSectors});
  return bytes;
}

// Returns the voice's index from 0, while its number counts from 1. Both limits are tested before
// anything is changed, so a refusal leaves the dump as it was.
int AddVoice(FullDump& dump, const hostapp::VoiceFile& voice) {
  if (dump.voices.size() >= full_dump::kMaxVoices)
    throw DiskError("cannot add a voice: the dump holds " + std::to_string(full_dump::kMaxVoices) +
                    " voices, the most the instrument has");
  // Each added voice starts on a sector boundary. The resize below fills with zeros both the gap
  // before it and the rest of its last sector.
  const std::size_t at = SectorAt(static_cast<std::uint32_t>((dump.memory.size() + kSectorBytes - 1) / kSectorBytes));
  const std::size_t sectors = (2 * voice.samples.size() + kSectorBytes - 1) / kSectorBytes;
  if (at / kSectorBytes + sectors > full_dump::kMaxWaveSectors)
    throw DiskError("cannot add a voice of " + std::to_string(voice.samples.size()) + " samples: the wave memory would "
                    "take " + std::to_string(at / kSectorBytes + sectors) + " sectors, more than the instrument's " +
                    std::to_string(full_dump::kMaxWaveSectors) + " (2 MB of samples)");
  dump.memory.resize(at + SectorAt(static_cast<std::uint32_t>(sectors)), 0);
  for (std::size_t n = 0; n < voice.samples.size(); ++n) {
    const auto v = static_cast<std::uint16_t>(voice.samples[n]);
    dump.memory[at + 2 * n] = static_cast<std::uint8_t>(v);
    dump.memory[at + 2 * n + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  // Every address of the block moves to where the samples now lie; a loop's flags (its top
  // bits) stay as they are.
  const auto word = static_cast<std::uint32_t>(at / 2);
  DumpVoice dv;
  dv.number = static_cast<int>(dump.voices.size() + 1);
  std::copy(voice.block.begin(), voice.block.end(), dv.record.begin());
  std::uint8_t* r = dv.record.data();
  for (std::uint32_t field : {vb::kWaveStart, vb::kWaveEnd, vb::kRangeStart, vb::kRangeEnd}) Write32(r + field, Read32(r + field) + word);
  for (std::uint32_t i = 0; i < vb::kLoops; ++i)
    for (std::uint32_t field : {vb::LoopStartAt(i), vb::LoopEndAt(i)}) {
      const std::uint32_t value = Read32(r + field);
      // The sum is masked again so that a carry cannot reach the flags: 0x01000010 moved by 0x800
      // becomes 0x01000810.
      Write32(r + field, (value & ~kAddressBits) | (((value & kAddressBits) + word) & kAddressBits));
    }
  // The check has to see the moved addresses, so it follows the relocation.
  Recheck(dump, dv);
  dump.voices.push_back(std::move(dv));
  dump.counts = CountsOf(dump);
  return static_cast<int>(dump.voices.size()) - 1;
}

hostapp::VoiceFile VoiceFileOf(const FullDump& dump, const DumpVoice& voice, const std::string& what) {
  const std::string which = what + ", voice " + std::to_string(voice.number) + " \"" + hostapp::EscapedCell(voice.name) + "\"";
  if (!voice.checked.refusal.empty()) throw DiskError("cannot read " + which + ": " + voice.checked.refusal);
  // First and length count samples, and the doubling makes a byte offset. Passing the check is not
  // enough here, because it may have measured against memory on the second disk.
  const std::size_t end = 2 * (voice.checked.first + voice.checked.length);
  if (end > dump.memory.size())
    throw DiskError("cannot read " + which + ": its samples go on on the second disk of the dump, which is not given");
  hostapp::VoiceFile file;
  // The block comes from the check's result, not from the raw record, so it belongs with the first
  // sample and length used below.
  file.block = voice.checked.block;
  file.warnings = voice.checked.warnings;
  file.samples.resize(voice.checked.length);
  for (std::size_t n = 0; n < file.samples.size(); ++n) {
    const std::size_t at = 2 * (voice.checked.first + n);
    file.samples[n] = static_cast<std::int16_t>(dump.memory[at] | dump.memory[at + 1] << 8);
  }
  return file;
}

}  // namespace disk
