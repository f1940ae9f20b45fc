// A full dump: the FZ-1's whole memory as one file (.fzf, and file type 0 on a disk), laid
// out as fz1_files/layout.h draws it: the bank sectors, the voice sectors (four 256-byte records
// a sector) and the wave memory.
//
// Its counts (banks, voices, wave sectors) come from its head (fz1_files/voice_file.h), else
// from the disk's information sector; a dump with neither (copied off a disk by another
// tool) is walked: its banks are the fewest leading sectors whose key-split count is 1 to
// 64 and that a plausible voice record follows, its voices the records from there up to the
// first that is no plausible voice (a rate code of 0 to 2, addresses ordered and inside the
// wave memory, a name of printable characters), and at most the sum of the banks' key-split
// counts. Records past the voice count are stale copies, never voices.
//
// Each voice's samples start at its own wave start address in the wave memory, and each
// voice is checked by the one rule of fz1_files/voice_file.h: a voice it refuses is kept,
// named, with the reason, so the rest of the dump can still be read; a loop that does not
// make sense is dropped with a warning.
//
// The memory a dump takes is bounded by the largest the instrument has: the dump's bytes,
// and the samples of one voice at a time.
//
// A dump read keeps the bytes its fields do not cover (each bank's sector, each voice's
// whole 256-byte record, the stale records after them, the whole wave memory), so that one
// written back unchanged is the same bytes; a new one is made by adding voices, each
// voice's samples starting at a sector of their own in the wave memory, as the instrument
// lays them out.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fz1_files/bank.h"
#include "fz1_files/image.h"
#include "fz1_files/voice_file.h"

namespace disk {

using VoiceRecord = std::array<std::uint8_t, full_dump::kVoiceRecordBytes>;

struct DumpVoice {
  int number = 0;    // its place among the dump's voice records, 1..64
  std::string name;  // as its block holds it
  hostapp::CheckedVoice checked;  // its block made its own, where its samples lie, or why not
  // The record as the dump holds it: the block, its addresses counted in the wave memory,
  // then 64 bytes the instrument leaves unused. What a change of the voice changes.
  VoiceRecord record{};
  hostapp::VoiceParameterBlock Block() const;
};

struct FullDump {
  FileCounts counts;
  std::vector<Bank> banks;
  std::vector<std::string> bankProblems;  // what is wrong with a bank ("bank 2: ..."), in order
  std::vector<DumpVoice> voices;
  // The bytes of the last voice sector after the voices' records (stale copies), kept.
  std::vector<std::uint8_t> staleRecords;
  std::vector<std::uint8_t> memory;    // the wave memory, as far as the data hold it
  bool memoryElsewhere = false;        // the rest of the memory is on a second disk, not here

  // The first bank's name, the name the instrument shows for the dump; empty without banks.
  std::string Name() const { return banks.empty() ? "" : banks.front().name; }
};

// The voices of a full dump's data, with the counts a disk gives for it (none for a dump on
// its own; a head in the data counts first). `firstDiskAlone`: the data are the first disk
// of two, whose wave memory goes on on the second (its voices are listed, and their samples
// beyond the first disk cannot be had). Throws DiskError "cannot read WHAT: <reason>" for
// data that hold no full dump.
FullDump ReadFullDump(std::span<const std::uint8_t> data, const std::optional<FileCounts>& counts,
                      const std::string& what, bool firstDiskAlone = false);

// A voice of the dump with its samples, to be had one at a time. Throws DiskError for a voice
// the rule refused, or one whose samples lie on a second disk not given.
hostapp::VoiceFile VoiceFileOf(const FullDump& dump, const DumpVoice& voice, const std::string& what);

// The bytes of the dump: its bank sectors, its voice sectors and its wave memory (counted in
// whole sectors), with the head in its first sector, as a .fzf file holds it. The counts
// are the dump's parts as they stand. Throws DiskError for a dump whose wave memory is not
// all here (the first disk of two), or beyond what a full dump holds.
std::vector<std::uint8_t> EncodeFullDump(const FullDump& dump);

// The counts of a dump's parts as they stand: its banks, voices and wave sectors.
FileCounts CountsOf(const FullDump& dump);

// Adds a voice of `voice.block` (its addresses counted from 0) and its samples at the end
// of the wave memory, at a sector of its own, its addresses moved there. Throws DiskError
// when the dump holds 64 voices, or when the samples would take the memory past the
// instrument's 2 MB. Returns the voice's place, 0..63.
int AddVoice(FullDump& dump, const hostapp::VoiceFile& voice);

// The voice checked again by the one rule after its record changed: its name and `checked`.
void Recheck(const FullDump& dump, DumpVoice& voice);

// The most bytes a full dump can be: 8 bank sectors, 16 voice sectors and 2 MB of samples.
inline constexpr std::uint64_t kMaxFullDumpBytes = std::uint64_t{kSectorBytes} * full_dump::kMaxSectors;

}  // namespace disk
