// The byte layout of an FZ-1 floppy disk image and of the files on it. All numbers are
// little-endian; a sector is 1024 bytes.
//
// The disk: 80 tracks x 2 sides x 8 sectors, 1280 sectors numbered track x 16 + side x 8 +
// sector, held by an image file in that order (1 310 720 bytes).
//
//   sector 0, the label sector
//     0..11      the label, 12 characters padded with spaces
//     14..15     the value 2
//     16..27     the label again
//     128..287   the allocation map: sector n is bit n mod 8 of byte 128 + n / 8, 1 in use;
//                sectors 0 and 1 always in use
//     288..1023  0xFF
//
//   sector 2, zero on a new disk and marked in use (see kReservedSector)
//
//   sector 1, the directory: 64 entries of 16 bytes; the first entry whose first byte is 0
//   ends it
//     0..11      the file's name, 12 characters padded with spaces
//     12         its type: 0 full dump, 1 voice, 2 bank, 3 effects, 4 sequence, 5 program
//     13         its disk number: 0, or 1 for the second disk of a two-disk full dump
//     14..15     the file's information sector
//
//   a file's information sector: the first sector of its first run
//     0..1017    up to 254 runs of sectors, in order, each a pair of 16-bit numbers (first
//                sector, last sector); a pair whose first is 0 ends them
//     1018..1019 the file's banks
//     1020..1021 its voices
//     1022..1023 its wave sectors
//
// A file is its runs' sectors in order: the information sector, then its data (for a voice
// file its block sector and its sample sectors; for a full dump the bank sectors, the voice
// sectors, four 256-byte voice records a sector, and the wave memory). So a file of b banks,
// v voices and w wave sectors takes 1 + b + ceil(v / 4) + w sectors. The instrument takes
// the chain's first sector for the information sector whatever it holds.
//
// Earlier fz1 builds put the information sector outside the runs, just before them, and
// the runs held the data alone: the instrument reads such a file's block sector as its
// information sector. Those files are still read, and can be rewritten in the instrument's
// form (Image::Repair), which needs only the runs of each information sector changed.
//
// A full dump on a disk is named FULL-DATA-FZ: the instrument takes a full dump of another
// name for part of a save over several disks. One larger than a disk lies on two: both
// entries FULL-DATA-FZ with the whole dump's counts, disk 0 holding the banks, the voices
// and the first part of the wave memory, disk 1 the rest of the wave memory.
#pragma once

#include <cstdint>

namespace disk {

inline constexpr std::uint32_t kSectorBytes = 1024;
inline constexpr std::uint32_t kTracks = 80;
inline constexpr std::uint32_t kSides = 2;
inline constexpr std::uint32_t kSectorsPerTrackSide = 8;
inline constexpr std::uint32_t kSectors = kTracks * kSides * kSectorsPerTrackSide;  // 1280
inline constexpr std::uint32_t kImageBytes = kSectors * kSectorBytes;               // 1 310 720

inline constexpr std::uint32_t kLabelSector = 0;
inline constexpr std::uint32_t kDirectorySector = 1;
// A new disk keeps sector 2 zero and marked in use, as every disk that fz1 has written does,
// and files written here never take it, so that each image fz1 writes offers the same
// space. Files of disks written elsewhere may lie in it.
inline constexpr std::uint32_t kReservedSector = 2;
inline constexpr std::uint32_t kFirstFileSector = 2;      // the lowest a file read may use
inline constexpr std::uint32_t kFirstWrittenSector = 3;   // the lowest a file written takes
inline constexpr std::uint32_t kDataSectors = kSectors - kFirstWrittenSector;  // 1277

namespace label_sector {
inline constexpr std::uint32_t kLabel = 0;
inline constexpr std::uint32_t kNameBytes = 12;
inline constexpr std::uint32_t kFormatMark = 14;
inline constexpr std::uint16_t kFormatMarkValue = 2;
inline constexpr std::uint32_t kLabelCopy = 16;
inline constexpr std::uint32_t kAllocationMap = 128;
inline constexpr std::uint32_t kAllocationMapBytes = kSectors / 8;  // 160
inline constexpr std::uint32_t kFillFrom = kAllocationMap + kAllocationMapBytes;  // 288
inline constexpr std::uint8_t kFill = 0xFF;
}  // namespace label_sector

namespace directory {
inline constexpr std::uint32_t kEntries = 64;
inline constexpr std::uint32_t kEntryBytes = 16;
inline constexpr std::uint32_t kName = 0;
inline constexpr std::uint32_t kNameBytes = 12;
inline constexpr std::uint32_t kType = 12;
inline constexpr std::uint32_t kDiskNumber = 13;
inline constexpr std::uint32_t kFirstSector = 14;
inline constexpr std::uint32_t EntryAt(std::uint32_t i) { return kEntryBytes * i; }
}  // namespace directory

namespace information_sector {
inline constexpr std::uint32_t kRunBytes = 4;
inline constexpr std::uint32_t RunFirstAt(std::uint32_t i) { return kRunBytes * i; }
inline constexpr std::uint32_t RunLastAt(std::uint32_t i) { return kRunBytes * i + 2; }
inline constexpr std::uint32_t kBanks = 1018;
inline constexpr std::uint32_t kVoices = 1020;
inline constexpr std::uint32_t kWaveSectors = 1022;
inline constexpr std::uint32_t kMaxRuns = kBanks / kRunBytes;  // 254
}  // namespace information_sector

// The file types of a directory entry.
enum FileType : std::uint8_t {
  kFullDump = 0,
  kVoiceFile = 1,
  kBankFile = 2,
  kEffectsFile = 3,
  kSequenceFile = 4,
  kProgramFile = 5,
};

// A full dump: the instrument's whole memory (fz1_files/full_dump.h).
//
//   0 to 8 bank sectors, one bank each
//     0..1       its key-split count (0: the bank is not defined)
//     2, 66, 130, 194, 258, 322, 386, 450
//                64-byte arrays by key split: highest key, lowest key, highest velocity,
//                lowest velocity, root key, MIDI channel, output mask, level
//     514..641   64 x 16-bit voice numbers, by key split
//     642..655   the bank's name: 12 characters padded with spaces, then two zero bytes
//     960..983   the effect settings (in the first bank sector; again at 960 of the first
//                voice sector)
//   ceil(voices / 4) voice sectors: 256-byte records, the 192-byte voice block then 64 bytes
//     unused; records past the voice count in the last sector are stale copies
//   the wave memory: 16-bit samples, which each voice's addresses count in
namespace full_dump {
inline constexpr std::uint32_t kMaxBankSectors = 8;
inline constexpr std::uint32_t kKeySplits = 0;
inline constexpr std::uint32_t kMaxKeySplits = 64;
inline constexpr std::uint32_t kBankNameAt = 642;
inline constexpr std::uint32_t kEffectsAt = 960;
inline constexpr std::uint32_t kVoiceRecordBytes = 256;
inline constexpr std::uint32_t kVoicesPerSector = kSectorBytes / kVoiceRecordBytes;  // 4
inline constexpr std::uint32_t kMaxVoices = 64;
inline constexpr std::uint32_t kMaxVoiceSectors = kMaxVoices / kVoicesPerSector;  // 16
// The instrument's memory at its largest: 2 MB of samples.
inline constexpr std::uint32_t kMaxWaveSectors = 2048;
inline constexpr std::uint32_t kMaxSectors = kMaxBankSectors + kMaxVoiceSectors + kMaxWaveSectors;
}  // namespace full_dump

// The name of every full dump on a disk.
inline constexpr const char* kFullDumpName = "FULL-DATA-FZ";
// The disk numbers of a full dump's two disks.
inline constexpr std::uint8_t kFirstDisk = 0;
inline constexpr std::uint8_t kSecondDisk = 1;

}  // namespace disk
