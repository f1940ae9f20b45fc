/*
 * Lays a full dump's data out on one formatted disk image or two. The counts, not the data's
 * length, decide how many disks are needed; the first disk of a pair is filled to its last data
 * sector before the second begins.
 */
#include "fz1_files/dump_disks.h"

namespace disk {

bool FitsOneDisk(const FileCounts& counts) { return counts.DataSectors() <= kMostFileDataSectors; }

std::vector<Image> DumpOnDisks(std::span<const std::uint8_t> data, const FileCounts& counts, const std::string& label) {
  const std::uint32_t sectors = counts.DataSectors();
  const std::size_t bytes = std::size_t{kSectorBytes} * sectors;
  // Bytes past the counted sectors are dropped; data shorter than the counts is passed on short.
  const std::span<const std::uint8_t> whole = data.first(std::min(data.size(), bytes));
  std::vector<Image> disks;
  disks.push_back(Image::Formatted(label));
  if (FitsOneDisk(counts)) {
    disks[0].AddFile(kFullDumpName, kFullDump, counts, whole);
    return disks;
  }
  const std::uint32_t head = sectors - counts.waveSectors;  // the bank and voice sectors
  if (head >= kMostFileDataSectors)
    throw DiskError("cannot save the full dump on disks: its " + std::to_string(head) +
                    " sectors of banks and voices leave no room for its wave memory on the first disk");
  if (sectors > 2 * kMostFileDataSectors)
    throw DiskError("cannot save the full dump on disks: its " + std::to_string(sectors) +
                    " sectors are more than two disks hold (" + std::to_string(2 * kMostFileDataSectors) + ")");
  const std::size_t first = std::size_t{kSectorBytes} * kMostFileDataSectors;
  disks[0].AddFile(kFullDumpName, kFullDump, counts, whole.first(std::min(first, whole.size())), kFirstDisk);
  disks.push_back(Image::Formatted(label));
  // Short data may end on the first disk; subspan past its end would be undefined, so the second
  // file then gets an empty span.
  disks[1].AddFile(kFullDumpName, kFullDump, counts, whole.size() > first ? whole.subspan(first) : whole.last(0),
                   kSecondDisk);
  return disks;
}

}  // namespace disk
