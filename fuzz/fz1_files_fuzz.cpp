// The FZ-1's own files on arbitrary bytes: the input is the start of a disk image (the rest of
// the 1 310 720 bytes zero), and also a full dump and a voice file of its own. Then: reading
// never fails but by its own errors; a file that reads gives its runs' sectors and nothing
// more, and a voice as long as its block says; and on an image that is an FZ-1 disk, a file
// added reads back as it was added and a file removed is gone, the disk staying one.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "disk/full_dump.h"
#include "disk/image.h"
#include "fuzz/fuzz_check.h"
#include "hostapp/voice_file.h"

namespace {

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
  try {
    if (f.type == disk::kVoiceFile) {
      const hostapp::VoiceFile v = hostapp::DecodeVoiceFile(data, "file");
      FUZZ_CHECK(static_cast<std::int64_t>(v.samples.size()) == hostapp::VoiceLength(v.block));
      FUZZ_CHECK(hostapp::VoiceFileContents(v).wave.Frames() == v.samples.size());
    } else if (f.type == disk::kFullDump) {
      for (const disk::DumpVoice& v : disk::ReadFullDump(data, f.counts, "dump").voices)
        FUZZ_CHECK(static_cast<std::int64_t>(v.voice.samples.size()) == hostapp::VoiceLength(v.voice.block));
    }
  } catch (const disk::DiskError&) {
  } catch (const hostapp::WaveFileError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  try {
    disk::ReadFullDump(input, std::nullopt, "dump");
  } catch (const disk::DiskError&) {
  }
  try {
    hostapp::VoiceFileContents(hostapp::DecodeVoiceFile(input, "voice"));
  } catch (const hostapp::WaveFileError&) {
  }

  std::vector<std::uint8_t> bytes(disk::kImageBytes, 0);
  std::copy_n(input.begin(), std::min<std::size_t>(input.size(), bytes.size()), bytes.begin());
  disk::Image image = disk::Image::Read(bytes);
  for (const disk::DiskFile& f : image.Files()) ReadsOfFile(image, f);
  if (!image.IsFz1Disk()) return 0;

  const std::size_t files = image.Files().size();
  const std::vector<std::uint8_t> added(3000, 0x5A);
  try {
    const disk::DiskFile& f = image.AddFile("ADDED", disk::kVoiceFile, {0, 1, 2}, added);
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
