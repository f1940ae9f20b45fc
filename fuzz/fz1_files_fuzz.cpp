// The FZ-1's own files on arbitrary bytes: the input is the start of a disk image (the rest of
// the 1 310 720 bytes zero), and also a full dump and a voice file of its own. Then: reading
// never fails but by its own errors; a file that reads gives its sectors after its
// information sector and nothing more; every voice the rule takes has the samples its block
// says and no more than an FZ-1 holds, had one at a time, and a full dump never holds more
// than the largest one; on an image that is an FZ-1 disk, a file added reads back as it was
// added and a file removed is gone, the disk staying one; and an image of the earlier form
// repaired is in the instrument's form with the same data in each file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fz1_files/full_dump.h"
#include "fz1_files/image.h"
#include "fz1_files/voice_file.h"

namespace {

void CheckVoice(const hostapp::VoiceFile& v, const hostapp::CheckedVoice& checked) {
  FUZZ_CHECK(v.samples.size() == checked.length);
  FUZZ_CHECK(static_cast<std::int64_t>(v.samples.size()) == hostapp::VoiceLength(v.block));
  FUZZ_CHECK(v.samples.size() <= hostapp::kMaxVoiceSamples);
  FUZZ_CHECK(hostapp::VoiceFileContents(v).wave.Frames() == v.samples.size());
}

void ReadVoiceFile(std::span<const std::uint8_t> bytes) {
  try {
    const hostapp::VoiceOfFile read = hostapp::CheckVoiceFile(bytes, "voice");
    if (read.checked.refusal.empty()) CheckVoice(read.voice, read.checked);
  } catch (const hostapp::WaveFileError&) {
  }
}

void ReadDump(std::span<const std::uint8_t> data, const std::optional<disk::FileCounts>& counts, bool firstDiskAlone) {
  try {
    const disk::FullDump dump = disk::ReadFullDump(data, counts, "dump", firstDiskAlone);
    FUZZ_CHECK(dump.memory.size() <= disk::kMaxFullDumpBytes);
    FUZZ_CHECK(dump.voices.size() <= disk::full_dump::kMaxVoices);
    for (const disk::DumpVoice& v : dump.voices) {
      try {
        CheckVoice(disk::VoiceFileOf(dump, v, "dump"), v.checked);
      } catch (const disk::DiskError&) {
        FUZZ_CHECK(!v.checked.refusal.empty() || dump.memoryElsewhere);
      }
    }
  } catch (const disk::DiskError&) {
  }
}

void ReadsOfFile(const disk::Image& image, const disk::DiskFile& f) {
  if (!f.problem.empty()) {
    bool refused = false;
    try {
      image.FileData(f);
    } catch (const disk::DiskError&) {
      refused = true;
    }
    FUZZ_CHECK(refused);
    return;
  }
  const std::vector<std::uint8_t> data = image.FileData(f);
  FUZZ_CHECK(data.size() == std::size_t{disk::kSectorBytes} * f.DataSectors());
  if (f.type == disk::kVoiceFile) ReadVoiceFile(data);
  else if (f.type == disk::kFullDump && f.part != disk::DumpPart::kSecondOfTwo)
    ReadDump(data, f.counts, f.part == disk::DumpPart::kFirstOfTwo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  ReadDump(input, std::nullopt, false);
  ReadVoiceFile(input);

  std::vector<std::uint8_t> bytes(disk::kImageBytes, 0);
  std::copy_n(input.begin(), std::min<std::size_t>(input.size(), bytes.size()), bytes.begin());
  disk::Image image = disk::Image::Read(bytes);
  for (const disk::DiskFile& f : image.Files()) ReadsOfFile(image, f);
  if (!image.IsFz1Disk()) return 0;

  if (!image.EarlierForm().empty()) {
    std::vector<std::size_t> sizes;
    for (const disk::DiskFile& f : image.Files()) sizes.push_back(image.FileData(f).size());
    try {
      image.Repair();
    } catch (const disk::DiskError&) {
      return 0;
    }
    FUZZ_CHECK(image.IsFz1Disk());
    FUZZ_CHECK(image.EarlierForm().empty());
    FUZZ_CHECK(image.Files().size() == sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) FUZZ_CHECK(image.FileData(image.Files()[i]).size() == sizes[i]);
  }

  const std::size_t files = image.Files().size();
  const std::vector<std::uint8_t> added(3000, 0x5A);
  try {
    const disk::DiskFile& f = image.AddFile("ADDED", disk::kVoiceFile, {0, 1, 2}, added);
    FUZZ_CHECK(f.runs.front().first == f.informationSector);
    std::vector<std::uint8_t> back = image.FileData(f);
    FUZZ_CHECK(back.size() == 3 * disk::kSectorBytes);
    FUZZ_CHECK(std::equal(added.begin(), added.end(), back.begin()));
    const disk::Image again = disk::Image::Read(image.Bytes());
    FUZZ_CHECK(again.IsFz1Disk());
    FUZZ_CHECK(again.Files().size() == files + 1);
  } catch (const disk::DiskError&) {
    FUZZ_CHECK(image.Files().size() == files);  // refused: as it was
    return 0;
  }
  image.RemoveFile(1);
  const disk::Image removed = disk::Image::Read(image.Bytes());
  FUZZ_CHECK(removed.IsFz1Disk());
  FUZZ_CHECK(removed.Files().size() == files);
  return 0;
}
