// A full dump on the instrument's disks: one FZ-1 disk when it fits, else two, as the
// instrument saves a dump larger than a disk (disk/layout.h). Both disks hold FULL-DATA-FZ
// with the whole dump's counts, disk number 0 and 1: the first the bank sectors, the voice
// sectors and as much of the wave memory as fits, the second the rest of the wave memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fz1_files/image.h"

namespace disk {

// The most data sectors a file takes on an empty disk: every sector a file is written in
// (disk/layout.h), less its information sector.
inline constexpr std::uint32_t kMostFileDataSectors = kDataSectors - 1;

// Whether a dump of these counts fits one empty disk.
bool FitsOneDisk(const FileCounts& counts);

// The new disks, labelled `label`, of a full dump's data (the .fzf bytes, its head
// included, or not): one disk when it fits, else two. Throws DiskError for a dump whose
// banks and voices alone do not fit a disk, or that two disks do not hold.
std::vector<Image> DumpOnDisks(std::span<const std::uint8_t> data, const FileCounts& counts, const std::string& label);

}  // namespace disk
