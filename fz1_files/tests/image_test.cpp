// FZ-1 disk images against disks laid out by hand (tests/support/fz1_files_by_hand.h): a new disk's
// management sectors byte for byte; files whose runs begin with their information sector,
// in runs apart, read whole; files written here read back by hand the same way; each form
// of a disk that is none refused with what is wrong while the rest is still listed; the
// earlier fz1 form read, refused for changes and repaired; two-disk dumps told apart; and
// one program at a time changing an image file, which is read only when it is a file.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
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

#include "fz1_files/image.h"
#include "fz1_files/image_file.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace disk {
namespace {

using by_hand::Bytes;
using by_hand::kImage;
using by_hand::kSector;
using by_hand::Put16;
using Runs = std::vector<disk::Run>;

// Two voice files, each in two runs apart from each other's: KICK in 3 (its information
// sector), 10-11 and 20; PAD in 4, 5-6 and 30-31.
Bytes TwoVoiceDisk(Bytes* kick = nullptr, Bytes* pad = nullptr) {
  Bytes b = by_hand::Formatted("SAMPLES");
  const Bytes k = by_hand::VoiceFile({.name = "KICK", .waveEnd = 1000, .rangeEnd = 1000}, false);
  const Bytes p = by_hand::VoiceFile({.name = "PAD", .waveEnd = 1500, .rangeEnd = 1500}, false, 3);
  by_hand::Add(b, 0, {.name = "KICK", .runs = {{3, 3}, {10, 11}, {20, 20}}, .waveSectors = 2, .data = k});
  by_hand::Add(b, 1, {.name = "PAD", .runs = {{4, 6}, {30, 31}}, .waveSectors = 3, .data = p});
  if (kick) *kick = k;
  if (pad) *pad = p;
  return b;
}

TEST(DiskImage, ANewDiskHoldsItsManagementSectorsByteForByte) {
  const Image image = Image::Formatted("MY DISK");
  Bytes expected = by_hand::Formatted("MY DISK");
  by_hand::MarkInUse(expected, 2);  // kept from files, as every disk fz1 writes
  EXPECT_EQ(image.Bytes(), expected) << "sectors 0, 1 and 2 as the layout gives them, the rest zero";
  EXPECT_TRUE(image.IsFz1Disk());
  EXPECT_EQ(image.Label(), "MY DISK");
  EXPECT_TRUE(image.Files().empty());
  EXPECT_EQ(image.FreeSectors(), 1277u);
  EXPECT_EQ(image.FreeEntries(), 64u);
  EXPECT_EQ(Image::Formatted("A LABEL LONGER THAN TWELVE").Label(), "A LABEL LONG");
}

TEST(DiskImage, FilesWhoseRunsBeginWithTheirInformationSectorAreReadWhole) {
  Bytes kick, pad;
  Bytes bytes = TwoVoiceDisk(&kick, &pad);
  const Bytes dump = by_hand::FullDump({.banks = {{1, "BANK"}}, .voices = {{}}, .waveSectors = 2, .head = false});
  by_hand::Add(bytes, 2, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{40, 44}}, .banks = 1, .waveSectors = 2, .data = dump});
  const Image image = Image::Read(bytes);
  ASSERT_TRUE(image.IsFz1Disk()) << image.Problems().front();
  EXPECT_TRUE(image.EarlierForm().empty());
  ASSERT_EQ(image.Files().size(), 3u);
  const DiskFile& k = image.Files()[0];
  EXPECT_EQ(k.name, "KICK");
  EXPECT_EQ(k.type, kVoiceFile);
  EXPECT_EQ(k.informationSector, 3);
  EXPECT_EQ(k.runs, (Runs{{3, 3}, {10, 11}, {20, 20}}));
  EXPECT_EQ(k.counts, (FileCounts{0, 1, 2}));
  EXPECT_EQ(k.Sectors(), 4u);
  EXPECT_EQ(image.FileData(k), kick) << "its sectors after the information sector, in run order";
  EXPECT_EQ(image.FileData(image.Files()[1]), pad) << "the information sector heads a run of data too";
  const DiskFile& d = image.Files()[2];
  EXPECT_EQ(d.part, DumpPart::kWhole);
  EXPECT_EQ(image.FileData(d), dump);
  EXPECT_EQ(image.FreeSectors(), 1277u - 4u - 5u - 5u);
}

TEST(DiskImage, AFileWrittenHereIsLaidOutAsTheInstrumentLaysItOut) {
  Image image = Image::Formatted("T");
  const Bytes one(2 * kSector - 100, 1), two(3 * kSector, 2);
  image.AddFile("ONE", kVoiceFile, {0, 1, 1}, one);
  image.AddFile("TWO", kVoiceFile, {0, 1, 2}, two);
  const by_hand::OnDisk a = by_hand::Entry(image.Bytes(), 0), b = by_hand::Entry(image.Bytes(), 1);
  EXPECT_EQ(a.name, "ONE         ") << "padded with spaces";
  EXPECT_EQ(a.type, 1);
  EXPECT_EQ(a.info, 3) << "the lowest free sector, the first of its run";
  EXPECT_EQ(a.runs, (by_hand::Runs{{3, 5}}));
  EXPECT_EQ(std::tie(a.banks, a.voices, a.waveSectors), std::make_tuple(0, 1, 1));
  Bytes padded = one;
  padded.resize(2 * kSector, 0);
  EXPECT_EQ(a.data, padded) << "data from the sector after the information sector, zero-filled";
  EXPECT_EQ(b.runs, (by_hand::Runs{{6, 9}}));
  EXPECT_EQ(b.data, two);

  // Deleted, its sectors are free again; a file of five data sectors then takes them in two
  // runs, its information sector at the front of the first.
  image.RemoveFile(1);
  image.AddFile("THREE", kVoiceFile, {0, 1, 4}, Bytes(5 * kSector, 3));
  const by_hand::OnDisk c = by_hand::Entry(image.Bytes(), 1);
  EXPECT_EQ(c.info, 3);
  EXPECT_EQ(c.runs, (by_hand::Runs{{3, 5}, {10, 12}}));
  EXPECT_EQ(c.data, Bytes(5 * kSector, 3));
  const Image again = Image::Read(image.Bytes());
  EXPECT_TRUE(again.IsFz1Disk());
  EXPECT_EQ(again.FreeSectors(), 1277u - 4u - 6u);
}

TEST(DiskImage, ImagesThatAreNoFz1DiskAreRefusedWithWhatIsWrongAndListedAsFarAsTheyGo) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> spoil;
    std::string problem;
    std::size_t filesListed;
  };
  const std::size_t kickInfo = 3 * kSector, padInfo = 4 * kSector;
  const Case cases[] = {
      {"wrong size", [](Bytes& b) { b.resize(737280); }, "it is 737280 bytes long, not the 1310720 bytes", 2},
      {"no label sector", [](Bytes& b) { Put16(b, 14, 0); }, "it has no FZ-1 label sector", 2},
      {"unformatted", [](Bytes& b) { std::fill_n(b.begin(), 2 * kSector, 0); }, "not formatted as an FZ-1 disk", 0},
      {"entry outside", [](Bytes& b) { Put16(b, kSector + 16 + 14, 1300); },
       "file 2 \"PAD\": its information sector 1300 lies outside the disk's sectors 2 to 1279", 2},
      {"run outside", [&](Bytes& b) { Put16(b, padInfo + 6, 1290); },
       "file 2 \"PAD\": run 2 (sectors 30 to 1290) lies outside the disk's sectors 2 to 1279", 2},
      {"a run to 65535", [&](Bytes& b) { Put16(b, padInfo + 4, 200); Put16(b, padInfo + 6, 65535); },
       "file 2 \"PAD\": run 2 (sectors 200 to 65535) lies outside the disk's sectors 2 to 1279", 2},
      {"chain loops", [&](Bytes& b) { Put16(b, kickInfo + 8, 10); },
       "file 1 \"KICK\": its runs hold sector 10 twice (a chain that loops)", 2},
      {"runs backwards", [&](Bytes& b) { Put16(b, kickInfo + 10, 9); }, "file 1 \"KICK\": run 3 (sectors 20 to 9) runs backwards", 2},
      {"overlap", [&](Bytes& b) { Put16(b, padInfo + 4, 20); Put16(b, padInfo + 6, 21); },
       "file 2 \"PAD\": sector 20 is also file 1's (the files overlap)", 2},
      {"counts", [&](Bytes& b) { Put16(b, padInfo + 1022, 9); },
       "file 2 \"PAD\": its information sector counts 0 banks, 1 voices and 9 wave sectors, 10 sectors of data; its "
       "runs hold 4", 2},
      {"information sector inside", [&](Bytes& b) {
         Put16(b, kSector + 14, 10);  // KICK's entry names a sector of its second run
         std::copy_n(b.begin() + kickInfo, kSector, b.begin() + 10 * kSector);
       },
       "file 1 \"KICK\": its information sector 10 is not the first sector of its first run (sectors 3 to 3)", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = TwoVoiceDisk();
    c.spoil(bytes);
    Image image = Image::Read(bytes);
    ASSERT_FALSE(image.IsFz1Disk());
    bool named = false;
    for (const std::string& p : image.Problems()) named = named || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(named) << image.Problems().front();
    EXPECT_EQ(image.Files().size(), c.filesListed);
    const Bytes before = image.Bytes();
    EXPECT_THROW(image.AddFile("NEW", kVoiceFile, {0, 1, 1}, Bytes(2048, 1)), DiskError);
    EXPECT_THROW(image.RemoveFile(1), DiskError);
    EXPECT_EQ(image.Bytes(), before) << "nothing changed";
  }
  // A file with a problem gives none of its data, and one without still does.
  Bytes bytes = TwoVoiceDisk();
  Put16(bytes, padInfo + 1022, 9);
  const Image image = Image::Read(bytes);
  EXPECT_THROW(image.FileData(image.Files()[1]), DiskError);
  EXPECT_EQ(image.FileData(image.Files()[0]).size(), 3 * kSector);
}

// Earlier fz1 builds put the information sector just before the data's runs. Such a disk is
// read with a warning, no change but its repair is made, and the repair leaves every sample
// where it was.
TEST(DiskImage, TheEarlierFormIsReadRefusedForChangesAndRepaired) {
  Bytes bytes = by_hand::Formatted("OLD");
  by_hand::MarkInUse(bytes, 2);
  const Bytes tone = by_hand::VoiceFile({.name = "TONE", .waveEnd = 3000, .rangeEnd = 3000}, false);
  Bytes zeroFilled = tone;
  std::fill_n(zeroFilled.begin() + 178, 14, 0);
  std::copy_n("TONE", 4, zeroFilled.begin() + 178);  // as the earlier builds wrote names
  const Bytes dump = by_hand::FullDump({.banks = {{1, "PIANO"}}, .voices = {{}}, .waveSectors = 2, .head = false});
  by_hand::AddEarlierForm(bytes, 0, 3, {.name = "TONE", .runs = {{4, 10}}, .waveSectors = 6, .data = zeroFilled});
  by_hand::AddEarlierForm(bytes, 1, 11, {.name = "PIANO", .type = 0, .runs = {{20, 23}}, .banks = 1, .waveSectors = 2, .data = dump});
  Image image = Image::Read(bytes);
  ASSERT_TRUE(image.IsFz1Disk()) << image.Problems().front();
  ASSERT_EQ(image.EarlierForm().size(), 2u);
  EXPECT_NE(image.EarlierForm()[0].find("file 1 \"TONE\": its information sector 3 lies outside its runs"), std::string::npos)
      << image.EarlierForm()[0];
  EXPECT_EQ(image.Files()[0].form, FileForm::kEarlierFz1);
  EXPECT_EQ(image.FileData(image.Files()[0]), zeroFilled) << "read: its runs hold its data";
  EXPECT_EQ(image.Files()[1].Sectors(), 5u);
  EXPECT_THROW(image.AddFile("NEW", kVoiceFile, {0, 1, 1}, Bytes(2048, 1)), DiskError);
  EXPECT_THROW(image.RemoveFile(1), DiskError);

  const std::vector<std::string> done = image.Repair();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_NE(done[1].find("named FULL-DATA-FZ"), std::string::npos) << done[1];
  EXPECT_TRUE(image.EarlierForm().empty());
  const by_hand::OnDisk t = by_hand::Entry(image.Bytes(), 0), d = by_hand::Entry(image.Bytes(), 1);
  EXPECT_EQ(t.info, 3);
  EXPECT_EQ(t.runs, (by_hand::Runs{{3, 10}})) << "the information sector joined the run after it";
  EXPECT_EQ(t.data, tone) << "the same samples, the name padded as the instrument pads it";
  EXPECT_EQ(d.name, "FULL-DATA-FZ");
  EXPECT_EQ(d.runs, (by_hand::Runs{{11, 11}, {20, 23}}));
  EXPECT_EQ(d.data, dump);
  EXPECT_EQ(std::tie(d.banks, d.voices, d.waveSectors), std::make_tuple(1, 1, 2));

  // Anything else that does not begin its file is no earlier form, and is refused.
  Bytes neither = by_hand::Formatted("NEITHER");
  by_hand::AddEarlierForm(neither, 0, 3, {.name = "TONE", .runs = {{4, 10}}, .waveSectors = 5, .data = tone});
  EXPECT_FALSE(Image::Read(neither).IsFz1Disk()) << "its counts do not match its runs";
}

// A full dump larger than a disk is saved on two: disk 1 holds the records and the first
// part of the memory, disk 2 (disk number 1) the rest; both carry the whole dump's counts.
TEST(DiskImage, TheTwoDisksOfAFullDumpAreToldApart) {
  Bytes first = by_hand::Formatted("DISK 1"), second = by_hand::Formatted("DISK 2");
  by_hand::Add(first, 0, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{3, 1279}}, .banks = 1, .voices = 2, .waveSectors = 2000,
                          .data = Bytes(1276 * kSector, 1)});
  by_hand::Add(second, 0, {.name = "FULL-DATA-FZ", .type = 0, .disk = 1, .runs = {{3, 728}}, .banks = 1, .voices = 2,
                           .waveSectors = 2000, .data = Bytes(725 * kSector, 2)});
  const Image a = Image::Read(first), b = Image::Read(second);
  ASSERT_TRUE(a.IsFz1Disk()) << a.Problems().front();
  ASSERT_TRUE(b.IsFz1Disk()) << b.Problems().front();
  EXPECT_EQ(a.Files()[0].part, DumpPart::kFirstOfTwo);
  EXPECT_EQ(b.Files()[0].part, DumpPart::kSecondOfTwo);

  // A dump whose counts need more than its runs, and that is too short even for its records,
  // is damaged; so is a third disk.
  Bytes cut = by_hand::Formatted("CUT");
  by_hand::Add(cut, 0, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{3, 3}}, .banks = 1, .voices = 2, .waveSectors = 10});
  EXPECT_FALSE(Image::Read(cut).IsFz1Disk());
  second[kSector + 13] = 2;
  EXPECT_NE(Image::Read(second).Problems().front().find("its disk number is 2"), std::string::npos);
}

TEST(DiskImage, AFileAddedAfterTheDirectorysEndKeepsTheEntriesBeyondItOut) {
  Bytes bytes = TwoVoiceDisk();
  std::fill_n(bytes.begin() + 1024 + 16, 16, 0);  // PAD's entry gone: KICK alone, then the end
  by_hand::PutText(bytes, 1024 + 32, "STALE", 12);  // an entry left beyond the end, pointing outside
  Put16(bytes, 1024 + 32 + 14, 1300);
  Image image = Image::Read(bytes);
  ASSERT_TRUE(image.IsFz1Disk());
  const DiskFile& added = image.AddFile("NEW", kVoiceFile, {0, 1, 0}, Bytes(kSector, 1));
  EXPECT_EQ(added.name, "NEW");
  EXPECT_TRUE(image.IsFz1Disk());
  ASSERT_EQ(image.Files().size(), 2u);
  EXPECT_EQ(Image::Read(image.Bytes()).Files().size(), 2u);
}

TEST(DiskImage, AFullDiskRefusesTheFileThatDoesNotFitAndKeepsTheOthers) {
  Image image = Image::Formatted("FULL");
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
  image.AddFile("FITS", kVoiceFile, {0, 1, 274}, Bytes(275 * kSector, 9));
  EXPECT_EQ(image.FreeSectors(), 0u);
  EXPECT_EQ(image.Files().size(), 2u);

  Image many = Image::Formatted("MANY");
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
    ImageLock lock(path, [&](const std::string&) { told.set_value(); });
    heldSecond.set_value();
  });
  waiting.wait();  // the second one says it waits
  EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  WriteImageFile(path, Image::Formatted("SECOND"));  // a new file renamed over the held one
  first.reset();
  second.wait();
  other.join();
  EXPECT_EQ(ReadImageFile(path).Label(), "SECOND");

  // Held, the lock belongs to the file the name now gives.
  ImageLock held(path, nullptr);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(fd);
}

// A new image takes its name only when whole and only when the name is free; a temporary
// image that a killed writer left is removed by the next holder of the lock, and nothing
// else beside the image is.
TEST(DiskImageFile, NewImagesAreMadeExclusivelyAndLeftoversOfKilledWritersGo) {
  tests::ScratchDirectory dir("fz1-disk-new");
  const std::string path = (dir.path() / "n.img").string();
  WriteNewImageFile(path, Image::Formatted("FIRST"));
  try {
    WriteNewImageFile(path, Image::Formatted("SECOND"));
    ADD_FAILURE() << "written over";
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("it exists"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadImageFile(path).Label(), "FIRST");
  for (const char* name : {"n.img.fz1-Ab12Cd", "n.img.backup", "n.img.fz1-Ab12C"})
    std::ofstream(dir.path() / name) << "x";
  { ImageLock lock(path, nullptr); }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "n.img.fz1-Ab12Cd")) << "a killed writer's temporary image";
  for (const char* kept : {"n.img.backup", "n.img.fz1-Ab12C"})
    EXPECT_TRUE(std::filesystem::exists(dir.path() / kept)) << kept << " is no temporary image of fz1's";
}

TEST(DiskImageFile, FilesThatCannotBeImagesAreRefusedBeforeBeingReadOrLocked) {
  tests::ScratchDirectory dir("fz1-disk-read");
  EXPECT_THROW(ReadImageFile((dir.path() / "none.img").string()), DiskError);
  EXPECT_THROW(ReadImageFile(dir.path().string()), DiskError);
  const std::string huge = (dir.path() / "huge.img").string();
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 100u << 20);
  try {
    ReadImageFile(huge);
    ADD_FAILURE();
  } catch (const DiskError& e) {
    EXPECT_NE(std::string(e.what()).find("104857600 bytes long, longer than an FZ-1 disk image"), std::string::npos) << e.what();
  }
  // A FIFO is neither waited on nor locked.
  const std::string fifo = (dir.path() / "f.img").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::function<void()>& touch : std::vector<std::function<void()>>{
           [&] { ReadImageFile(fifo); }, [&] { ImageLock lock(fifo, nullptr); }}) {
    try {
      touch();
      ADD_FAILURE() << "taken";
    } catch (const DiskError& e) {
      EXPECT_NE(std::string(e.what()).find("it is a FIFO"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace disk
