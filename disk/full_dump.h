// A full dump: the FZ-1's whole memory as one file (.fzf, and file type 0 on a disk).
//
//   sectors                    what
//   the bank sectors           one bank record a sector, 1 to 8, each one's first byte not 0
//   the voice sectors          four 256-byte voice records a sector: the voice's 192-byte
//                              parameter block, then 64 bytes more; 1 to 64 voices (the
//                              effect settings lie at byte 960 of the first voice sector)
//   the wave memory            the samples of every voice, 16-bit signed
//
// A voice's samples are wave memory from its wave start to its wave end, and its loop
// addresses count in the same memory. On a disk the file's information sector counts its
// banks, voices and wave sectors; a dump on its own does not say them, so the banks are the
// fewest of the leading sectors whose first byte is not 0 that a sector starting with a
// voice (whose samples fit the memory after it) follows, and the voices the records from
// there up to a
// sector that starts with no voice that fits the memory after it (that is the wave memory)
// or a record within a voice sector that has no voice's shape (a start below its end, a rate
// code of the FZ-1's). This layout is less confirmed than a voice file's: every voice's
// addresses are checked against the wave memory, and a dump where one does not fit is
// refused.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/image.h"
#include "hostapp/voice_file.h"

namespace disk {

struct DumpVoice {
  int number = 0;  // its place among the dump's voice records, 1..64
  // Its block with the addresses made its own (wave start 0, loops counted from it), and its
  // samples.
  hostapp::VoiceFile voice;
};

struct FullDump {
  FileCounts counts;
  std::vector<std::string> bankNames;  // as the bank records hold them, trailing spaces dropped
  std::vector<DumpVoice> voices;
};

// The voices of a full dump's data, with the counts a disk gives for it (none for a dump on
// its own). Throws DiskError "cannot read WHAT: <reason>" for data that holds no full dump
// or a voice whose addresses do not fit its wave memory.
FullDump ReadFullDump(std::span<const std::uint8_t> data, const std::optional<FileCounts>& counts,
                      const std::string& what);

}  // namespace disk
