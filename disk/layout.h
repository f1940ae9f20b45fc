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
//   sector 2, zero on a new disk and marked in use (see kSecondDirectorySector)
//
//   sector 1, the directory: 64 entries of 16 bytes; the first entry whose first byte is 0
//   ends it
//     0..11      the file's name, 12 characters padded with spaces
//     12         its type: 0 full dump, 1 voice, 2 bank, 3 effects, 4 sequence, 5 program
//     13         a disk number, for files spread over several disks
//     14..15     the file's first sector: its information sector
//
//   a file's information sector
//     0..1019    up to 255 runs of sectors that hold the file's data, in order, each a
//                pair of 16-bit numbers (first sector, last sector); a pair whose first
//                is 0 ends them
//     1018..1019 the file's banks     (these three words lie over the last run's place:
//     1020..1021 its voices            a file of 255 runs cannot count its parts)
//     1022..1023 its wave sectors
//
// A file's data is its runs' sectors in order: for a voice file, its block sector and its
// sample sectors; for a full dump, the bank sectors, the voice sectors (four 256-byte voice
// records a sector) and the wave memory. So a file of b banks, v voices and w wave sectors
// holds b + ceil(v / 4) + w sectors of data, and takes one more for its information sector.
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
// The sector that an older description takes for a second directory sector (entries 33 to
// 64): a new disk holds it zero (no entries) and marked in use, and files written here never
// take it, so a disk read either way holds the same directory. Files of disks written
// elsewhere may lie in it.
inline constexpr std::uint32_t kSecondDirectorySector = 2;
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
inline constexpr std::uint32_t kMaxRuns = 255;
inline constexpr std::uint32_t RunFirstAt(std::uint32_t i) { return kRunBytes * i; }
inline constexpr std::uint32_t RunLastAt(std::uint32_t i) { return kRunBytes * i + 2; }
inline constexpr std::uint32_t kBanks = 1018;
inline constexpr std::uint32_t kVoices = 1020;
inline constexpr std::uint32_t kWaveSectors = 1022;
// The runs that leave the three counts their place.
inline constexpr std::uint32_t kMaxCountedRuns = kBanks / kRunBytes;  // 254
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

// A full dump's parts (the instrument's whole memory).
namespace full_dump {
inline constexpr std::uint32_t kMaxBankSectors = 8;
inline constexpr std::uint32_t kBankNameAt = 642;  // a bank file's name, in its record
inline constexpr std::uint32_t kVoiceRecordBytes = 256;  // the 192-byte block, then 64 more
inline constexpr std::uint32_t kVoicesPerSector = kSectorBytes / kVoiceRecordBytes;  // 4
inline constexpr std::uint32_t kMaxVoices = 64;
inline constexpr std::uint32_t kEffectsAt = 960;  // 24 bytes, in the first voice sector
}  // namespace full_dump

}  // namespace disk
