// FZ-1 disk images: a new disk's management sectors, byte for byte; an image made here from
// the layout, with two voice files in runs apart, read back whole; each form of a disk that
// is none refused with what is wrong while the rest is still listed; files added, removed
// and refused on a full disk; and one program at a time changing an image file.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "disk/image.h"
#include "disk/image_file.h"
#include "hostapp/voice_file.h"
#include "tests/scratch_directory.h"

namespace disk {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Runs = std::vector<disk::Run>;

// An image is 1280 sectors of 1024 bytes, 1310720 bytes in all, the length that the "wrong size"
// case expects to see named.
constexpr std::size_t kSector = 1024;
constexpr std::size_t kImage = 1280 * kSector;

// Stores the low byte first: 1300, which is 0x0514, goes in as 0x14 and then 0x05.
void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Fills the whole field: shorter text is padded with spaces and longer text is cut at `width`, so
// "KICK" in 12 bytes is followed by eight spaces.
void PutText(Bytes& b, std::size_t at, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) b[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}
// The map starts at byte 128 of sector 0, one bit per sector, lowest bit first: sector 11 is bit 3
// of byte 129. The OR keeps the bits of the sectors already marked in the same byte.
void MarkInUse(Bytes& b, std::size_t sector) { b[128 + sector / 8] |= static_cast<std::uint8_t>(1 << (sector % 8)); }

// A formatted disk as the layout gives it: sector 0's label, mark and map, an empty directory.
Bytes FormattedByHand(const std::string& label) {
  Bytes b(kImage, 0);
  PutText(b, 0, label, 12);
  // The mark that makes this a label sector; the "no label sector" case sets this word to 0 and
  // expects the disk to be refused.
  Put16(b, 14, 2);
  PutText(b, 16, label, 12);
  MarkInUse(b, 0);
  MarkInUse(b, 1);
  MarkInUse(b, 2);
  // 1280 sectors take 160 map bytes, 128 to 287. The bytes from 288 on stand for no sector of the
  // disk and are filled with ones, the value of a sector in use.
  for (std::size_t k = 288; k < 1024; ++k) b[k] = 0xFF;
  return b;
}

// Both ends of a run belong to it, so {10, 11} is two sectors. `info` is the number of the
// information sector, which the runs leave out and the map must mark as well.
struct HandFile {
  std::string name;
  std::uint8_t type;
  std::uint16_t info;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
  std::uint16_t banks, voices, waveSectors;
};
// Writes the directory entry `index`, the information sector and the map bits of a file.
void AddByHand(Bytes& b, std::size_t index, const HandFile& f) {
  // The directory is sector 1, with 16 bytes per entry: entry 1 starts at byte 1040, and 64
  // entries fill the sector.
  const std::size_t e = kSector + 16 * index;
  PutText(b, e, f.name, 12);
  b[e + 12] = f.type;
  Put16(b, e + 14, f.info);
  const std::size_t info = kSector * f.info;
  // Runs lie from the start of the information sector, two words each, first and last sector. The
  // second run is therefore at bytes 4 and 6, the words that several cases below spoil.
  for (std::size_t r = 0; r < f.runs.size(); ++r) {
    Put16(b, info + 4 * r, f.runs[r].first);
    Put16(b, info + 4 * r + 2, f.runs[r].second);
    for (std::size_t s = f.runs[r].first; s <= f.runs[r].second; ++s) MarkInUse(b, s);
  }
  // The three counts are the last words of the information sector, far behind the few runs written
  // here.
  Put16(b, info + 1018, f.banks);
  Put16(b, info + 1020, f.voices);
  Put16(b, info + 1022, f.waveSectors);
  MarkInUse(b, f.info);
}

// A voice file's sectors: the block (a length, a rate code, a name) and its samples.
Bytes VoiceSectors(const std::string& name, std::uint32_t samples, std::uint8_t seed) {
  // One sector for the block, then the samples at two bytes each, rounded up to whole sectors:
  // 1000 samples are 2000 bytes and give 1 + 2 sectors, 1500 are 3000 bytes and give 1 + 3. The
  // rest of the last sector stays zero.
  Bytes v(kSector * (1 + (2 * samples + kSector - 1) / kSector), 0);
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<std::uint8_t>(samples >> (8 * i));
  for (int i = 0; i < 4; ++i) v[12 + i] = static_cast<std::uint8_t>(samples >> (8 * i));
  v[176] = 60;
  v[177] = 1;
  std::copy(name.begin(), name.end(), v.begin() + 178);
  // The low byte of k * seed gives each file a pattern of its own: at k = 1025 seed 3 gives 3 and
  // seed 5 gives 5, so data taken from the other file's sectors shows up in a comparison.
  for (std::size_t k = kSector; k < kSector + 2 * samples; ++k) v[k] = static_cast<std::uint8_t>(k * seed);
  return v;
}
// `from` runs on across the runs, so the data continues in the next run where the last one ended.
// The data must be whole sectors, because a full sector is copied at a time.
void PutSectors(Bytes& b, const Bytes& data, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& runs) {
  std::size_t from = 0;
  for (auto [first, last] : runs)
    for (std::size_t s = first; s <= last && from < data.size(); ++s, from += kSector)
      std::copy_n(data.begin() + from, kSector, b.begin() + kSector * s);
}

// Two voice files, each in two runs apart from each other's: KICK in 10-11 and 20, its
// information sector 3; PAD in 5-6 and 30-31, its information sector 4.
Bytes TwoVoiceDisk(Bytes* kick = nullptr, Bytes* pad = nullptr) {
  Bytes b = FormattedByHand("SAMPLES");
  const Bytes k = VoiceSectors("KICK", 1000, 3), p = VoiceSectors("PAD", 1500, 5);
  const HandFile kf{"KICK", 1, 3, {{10, 11}, {20, 20}}, 0, 1, 2};
  const HandFile pf{"PAD", 1, 4, {{5, 6}, {30, 31}}, 0, 1, 3};
  AddByHand(b, 0, kf);
  AddByHand(b, 1, pf);
  PutSectors(b, k, kf.runs);
  PutSectors(b, p, pf.runs);
  // Callers that pass pointers get the data as it was before it was scattered, to compare with
  // what the image gives back.
  if (kick) *kick = k;
  if (pad) *pad = p;
  return b;
}

TEST(DiskImage, ANewDiskHoldsItsThreeManagementSectorsByteForByte) {
  const Image image = Image::Formatted("MY DISK");
  const Bytes& bytes = image.Bytes();
  ASSERT_EQ(bytes.size(), kImage);
  EXPECT_EQ(bytes, FormattedByHand("MY DISK")) << "sectors 0, 1 and 2 as the layout gives them, the rest zero";
  EXPECT_TRUE(image.IsFz1Disk());
  EXPECT_EQ(image.Label(), "MY DISK");
  EXPECT_TRUE(image.Files().empty());
  // 1280 sectors less the three management sectors.
  EXPECT_EQ(image.FreeSectors(), 1277u);
  EXPECT_EQ(image.FreeEntries(), 64u);
  EXPECT_EQ(Image::Formatted("A LABEL LONGER THAN TWELVE").Label(), "A LABEL LONG");
}

TEST(DiskImage, TwoVoiceFilesInRunsApartAreReadWhole) {
  Bytes kick, pad;
  const Image image = Image::Read(TwoVoiceDisk(&kick, &pad));
  ASSERT_TRUE(image.IsFz1Disk()) << image.Problems().front();
  EXPECT_EQ(image.Label(), "SAMPLES");
  ASSERT_EQ(image.Files().size(), 2u);
  const DiskFile& k = image.Files()[0];
  const DiskFile& p = image.Files()[1];
  EXPECT_EQ(k.number, 1);
  EXPECT_EQ(k.name, "KICK");
  EXPECT_EQ(k.type, kVoiceFile);
  EXPECT_EQ(k.informationSector, 3);
  EXPECT_EQ(k.runs, (Runs{{10, 11}, {20, 20}}));
  EXPECT_EQ(k.counts, (FileCounts{0, 1, 2}));
  EXPECT_EQ(p.name, "PAD");
  EXPECT_EQ(p.runs, (Runs{{5, 6}, {30, 31}}));
  EXPECT_EQ(image.FileData(k), kick) << "its sectors in run order, nothing else";
  EXPECT_EQ(image.FileData(p), pad);
  // KICK takes 3 data sectors and PAD 4, and each has one information sector: 4 + 5 = 9.
  EXPECT_EQ(image.FreeSectors(), 1277u - 9u);
  const hostapp::Wave wave = hostapp::VoiceFileContents(hostapp::DecodeVoiceFile(image.FileData(p), "PAD")).wave;
  EXPECT_EQ(wave.name, "PAD");
  EXPECT_EQ(wave.Frames(), 1500u);
  EXPECT_EQ(wave.samplesPerSec, 18000u);
  // The wave is the 3000 bytes behind the block sector; the 72 zero bytes that fill the last
  // sector must not come with it.
  EXPECT_EQ(wave.data, Bytes(pad.begin() + kSector, pad.begin() + kSector + 3000));
}

TEST(DiskImage, ImagesThatAreNoFz1DiskAreRefusedWithWhatIsWrongAndListedAsFarAsTheyGo) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    std::string problem;
    std::size_t filesListed;
  };
  // The offsets follow AddByHand: kSector + 16 + 14 is PAD's information sector number in the
  // directory, and sectors 3 and 4 are the information sectors of KICK and PAD. In "chain loops"
  // KICK's second run becomes 11 to 20 and meets sector 11 of its first run, 10 to 11.
  const Case cases[] = {
      {"wrong size", [](Bytes& b) { b.resize(737280); }, "it is 737280 bytes long, not the 1310720 bytes", 2},
      {"no label sector", [](Bytes& b) { Put16(b, 14, 0); }, "it has no FZ-1 label sector", 2},
      {"unformatted", [](Bytes& b) { std::fill_n(b.begin(), 2 * kSector, 0); }, "not formatted as an FZ-1 disk", 0},
      {"entry outside", [](Bytes& b) { Put16(b, kSector + 16 + 14, 1300); },
       "file 2 \"PAD\": its first sector 1300 lies outside the disk's sectors 2 to 1279", 2},
      {"run outside", [](Bytes& b) { Put16(b, 4 * kSector + 6, 1290); },
       "file 2 \"PAD\": run 2 (sectors 30 to 1290) lies outside", 2},
      {"chain loops", [](Bytes& b) { Put16(b, 3 * kSector + 4, 11); },
       "file 1 \"KICK\": its runs hold sector 11 twice (a chain that loops)", 2},
      {"runs backwards", [](Bytes& b) { Put16(b, 3 * kSector + 6, 9); }, "file 1 \"KICK\": run 2 (sectors 20 to 9) runs backwards", 2},
      {"overlap", [](Bytes& b) { Put16(b, 4 * kSector + 4, 20); Put16(b, 4 * kSector + 6, 21); },
       "file 2 \"PAD\": sector 20 is also file 1's (the files overlap)", 2},
      {"counts", [](Bytes& b) { Put16(b, 4 * kSector + 1022, 9); },
       "file 2 \"PAD\": its information sector counts 0 banks, 1 voices and 9 wave sectors, 10 sectors of data; its "
       "runs hold 4", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = TwoVoiceDisk();
    c.spoil(bytes);
    Image image = Image::Read(bytes);
    ASSERT_FALSE(image.IsFz1Disk());
    bool named = false;
    // One edit can give rise to several problems, so the expected text may stand anywhere in the
    // list.
    for (const std::string& p : image.Problems()) named = named || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(named) << image.Problems().front();
    EXPECT_EQ(image.Files().size(), c.filesListed);
    if (c.filesListed == 2) {
      EXPECT_EQ(image.Files()[0].name, "KICK");
    }
    // The new file would fit on a sound disk, so the refusal comes from the disk's state;
    // comparing the bytes shows that neither call wrote part of its change.
    const Bytes before = image.Bytes();
    EXPECT_THROW(image.AddFile("NEW", kVoiceFile, {0, 1, 1}, Bytes(2048, 1)), DiskError);
    EXPECT_THROW(image.RemoveFile(1), DiskError);
    EXPECT_EQ(image.Bytes(), before) << "nothing changed";
  }
  // A file with a problem gives none of its data, and one without still does.
  Bytes bytes = TwoVoiceDisk();
  Put16(bytes, 4 * kSector + 1022, 9);
  const Image image = Image::Read(bytes);
  EXPECT_THROW(image.FileData(image.Files()[1]), DiskError);
  EXPECT_EQ(image.FileData(image.Files()[0]).size(), 3 * kSector);
}

TEST(DiskImage, CountsInTheOlderFormAreReadWhereTheyAgreeWithTheRuns) {
  Bytes bytes = TwoVoiceDisk();
  // The total of 4 matches the 4 sectors in PAD's runs, so it reads as one voice sector and 4 - 1
  // = 3 wave sectors.
  Put16(bytes, 4 * kSector + 1020, 0);  // no voice count; the data's 4 sectors in the last word
  Put16(bytes, 4 * kSector + 1022, 4);
  const Image image = Image::Read(bytes);
  EXPECT_TRUE(image.IsFz1Disk()) << image.Problems().front();
  EXPECT_EQ(image.Files()[1].counts, (FileCounts{0, 1, 3}));
}

TEST(DiskImage, FilesTakeTheLowestFreeSectorsAndGiveThemBackWhenDeleted) {
  Image image = Image::Formatted("T");
  // Each file takes its information sector first and its data after it: ONE gets 3 and 4 to 5, TWO
  // 6 and 7 to 9, THREE 10 and 11 to 12.
  image.AddFile("ONE", kVoiceFile, {0, 1, 1}, Bytes(2 * kSector, 1));
  image.AddFile("TWO", kVoiceFile, {0, 1, 2}, Bytes(3 * kSector, 2));
  image.AddFile("THREE", kVoiceFile, {0, 1, 1}, Bytes(2 * kSector - 100, 3));
  EXPECT_EQ(image.Files()[0].informationSector, 3);
  EXPECT_EQ(image.Files()[0].runs, (Runs{{4, 5}}));
  EXPECT_EQ(image.Files()[1].runs, (Runs{{7, 9}}));
  EXPECT_EQ(image.FileData(image.Files()[2]).back(), 0) << "the last sector zero-filled";

  image.RemoveFile(2);
  ASSERT_EQ(image.Files().size(), 2u);
  EXPECT_EQ(image.Files()[1].name, "THREE") << "the later entries move up";
  EXPECT_EQ(image.Files()[1].number, 2);
  // The four sectors of TWO and the two after THREE: a file of five data sectors in two runs.
  const DiskFile& four = image.AddFile("FOUR", kVoiceFile, {0, 1, 4}, Bytes(5 * kSector, 4));
  EXPECT_EQ(four.informationSector, 6);
  EXPECT_EQ(four.runs, (Runs{{7, 9}, {13, 14}}));
  EXPECT_EQ(image.FileData(four), Bytes(5 * kSector, 4));
  // Reading the bytes afresh shows that the directory, map and information sectors were written to
  // agree, not just the object's own list.
  const Image again = Image::Read(image.Bytes());
  EXPECT_TRUE(again.IsFz1Disk());
  EXPECT_EQ(again.Files().size(), 3u);
  EXPECT_EQ(again.FreeSectors(), 1277u - 3u - 3u - 6u);
}

TEST(DiskImage, AFileAddedAfterTheDirectorysEndKeepsTheEntriesBeyondItOut) {
  Bytes bytes = TwoVoiceDisk();
  std::fill_n(bytes.begin() + 1024 + 16, 16, 0);  // PAD's entry gone: KICK alone, then the end
  PutText(bytes, 1024 + 32, "STALE", 12);        // an entry left beyond the end, pointing outside
  Put16(bytes, 1024 + 32 + 14, 1300);
  Image image = Image::Read(bytes);
  ASSERT_TRUE(image.IsFz1Disk());
  // NEW takes the entry that ended the directory. Unless a new end follows it, STALE would join
  // the listing with its sector 1300, outside the disk.
  const DiskFile& added = image.AddFile("NEW", kVoiceFile, {0, 1, 0}, Bytes(kSector, 1));
  EXPECT_EQ(added.name, "NEW");
  EXPECT_TRUE(image.IsFz1Disk());
  ASSERT_EQ(image.Files().size(), 2u);
  EXPECT_EQ(Image::Read(image.Bytes()).Files().size(), 2u);
}

TEST(DiskImage, AFullDiskRefusesTheFileThatDoesNotFitAndKeepsTheOthers) {
  Image image = Image::Formatted("FULL");
  // 1000 data sectors and the information sector leave 1277 - 1001 = 276 free.
  image.AddFile("BIG", kVoiceFile, {0, 1, 999}, Bytes(1000 * kSector, 7));
  EXPECT_EQ(image.FreeSectors(), 276u);
  const Bytes before = image.Bytes();
  try {
    image.AddFile("TOO BIG", kVoiceFile, {0, 1, 299}, Bytes(300 * kSector, 8));
    ADD_FAILURE() << "a file of 301 sectors on 276";
  } catch (const DiskError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot add \"TOO BIG\": it needs 301 sectors, the disk has 276 free");
  }
  EXPECT_EQ(image.Bytes(), before);
  // 275 data sectors and one information sector use up exactly the 276 left, so the limit itself
  // is still accepted.
  image.AddFile("FITS", kVoiceFile, {0, 1, 274}, Bytes(275 * kSector, 9));
  EXPECT_EQ(image.FreeSectors(), 0u);
  EXPECT_EQ(image.Files().size(), 2u);

  Image many = Image::Formatted("MANY");
  // 64 files of two sectors each leave plenty of sectors free; it is the directory that has no
  // room for the next one.
  for (int i = 0; i < 64; ++i) many.AddFile("F" + std::to_string(i), kVoiceFile, {0, 1, 0}, Bytes(kSector, 1));
  EXPECT_THROW(many.AddFile("F64", kVoiceFile, {0, 1, 0}, Bytes(kSector, 1)), DiskError);
  EXPECT_EQ(Image::Read(many.Bytes()).Files().size(), 64u);
}

TEST(DiskImageFile, ASecondWriterWaitsAndThenHoldsTheImageRenamedOverTheFirst) {
  tests::ScratchDirectory dir("fz1-disk-lock");
  const std::string path = (dir.path() / "disk.img").string();
  WriteImageFile(path, Image::Formatted("FIRST"));

  auto first = std::make_unique<ImageLock>(path, nullptr);
  std::promise<void> told;
  std::future<void> waiting = told.get_future();
  std::promise<void> heldSecond;
  std::future<void> second = heldSecond.get_future();
  std::thread other([&] {
    // The callback runs when the lock has to wait. A promise can be set just once, so a second
    // call would throw here.
    ImageLock lock(path, [&](const std::string&) { told.set_value(); });
    heldSecond.set_value();
  });
  waiting.wait();  // the second one says it waits
  // A wait of zero seconds only polls: the second lock must not be held while the first one lives.
  EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  WriteImageFile(path, Image::Formatted("SECOND"));  // a new file renamed over the held one
  first.reset();
  second.wait();
  other.join();
  EXPECT_EQ(ReadImageFile(path).Label(), "SECOND");

  // Held, the lock belongs to the file the name now gives.
  ImageLock held(path, nullptr);
  // flock locks belong to the open file description, so a descriptor opened separately conflicts
  // even within the same process. LOCK_NB makes the attempt fail at once instead of waiting
  // forever.
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(fd);
}

TEST(DiskImageFile, FilesThatCannotBeImagesAreRefusedBeforeBeingRead) {
  tests::ScratchDirectory dir("fz1-disk-read");
  EXPECT_THROW(ReadImageFile((dir.path() / "none.img").string()), DiskError);
  EXPECT_THROW(ReadImageFile(dir.path().string()), DiskError);
  const std::string huge = (dir.path() / "huge.img").string();
  std::ofstream(huge).close();
  // 100 << 20 is 104857600 bytes, the length the message must name; the text is checked because
  // any other DiskError would pass for this one.
  std::filesystem::resize_file(huge, 100u << 20);
  try {
    ReadImageFile(huge);
    ADD_FAILURE();
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("104857600 bytes long"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace disk
