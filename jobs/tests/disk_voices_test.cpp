// The voices of an FZ-1 file by its kind, from files laid out by hand as the instrument
// writes them (tests/support/fz1_files_by_hand.h): a voice file with or without its head, a
// full dump by its name or its head, a disk's voice files and dumps in directory order, the
// two disks of a full dump in either order; voices the rule refuses named, files of a disk
// that cannot be read listed apart, and files that hold no voices refused.
#include "jobs/disk_voices.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "jobs/tests/refusal_words.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fz1_files_by_hand.h"
#include "tests/support/scratch_directory.h"

namespace jobs {
namespace {

using by_hand::Bytes;
using by_hand::kSector;

// A voice as VoicesOfFile should find it: where it lies, its name, and its samples (the
// by-hand wave memory from `first`), or that the rule refuses it.
struct Expected {
  std::string from;
  std::string name;
  std::size_t first = 0, length = 0;
  bool readable = true;
};

const by_hand::Voice kCello{.name = "CELLO", .waveEnd = 600, .rangeEnd = 600};

by_hand::Dump TwoVoices() {
  by_hand::Dump d;
  d.banks = {{2, "LIB"}};
  d.voices = {{.name = "LOW", .waveStart = 0, .waveEnd = 1000, .rangeEnd = 1000},
              {.name = "HIGH", .waveStart = 1024, .waveEnd = 1524, .rangeStart = 1024, .rangeEnd = 1524, .rateCode = 0}};
  d.stale = 2;  // copies of the first record after the two: no voices
  d.waveSectors = 3;
  return d;
}

// A disk of a voice file (file 1) and a full dump (file 2) whose second voice claims more
// memory than the dump holds; and, on a disk of its own, the second disk of a two-disk dump.
Bytes ADisk() {
  Bytes image = by_hand::Formatted("LIBRARY");
  by_hand::Add(image, 0, {.name = "CELLO", .runs = {{3, 6}}, .waveSectors = 2, .data = by_hand::VoiceFile(kCello, false)});
  by_hand::Dump dump = TwoVoices();
  dump.voices[1].waveEnd = dump.voices[1].rangeEnd = 9000;  // beyond its 3 sectors of memory
  dump.stale = 0;
  dump.head = false;
  by_hand::Add(image, 1, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{10, 15}}, .banks = 1, .voices = 2, .waveSectors = 3,
                          .data = by_hand::FullDump(dump)});
  return image;
}

// The two disks of a full dump too large for one: the second voice lies across both.
std::pair<Bytes, Bytes> TwoDisks() {
  by_hand::Dump d;
  d.banks = {{2, "HUGE"}};
  d.voices = {{.name = "FIRST", .waveEnd = 1000, .rangeEnd = 1000},
              {.name = "ACROSS", .waveStart = 600000, .waveEnd = 700000, .rangeStart = 600000, .rangeEnd = 700000}};
  d.waveSectors = 1600;
  d.head = false;
  const Bytes dump = by_hand::FullDump(d);  // 1602 sectors: 1276 on the first disk, 326 on the second
  Bytes first = by_hand::Formatted("HUGE 1"), second = by_hand::Formatted("HUGE 2");
  by_hand::Add(first, 0, {.name = "FULL-DATA-FZ", .type = 0, .runs = {{3, 1279}}, .banks = 1, .voices = 2, .waveSectors = 1600,
                          .data = Bytes(dump.begin(), dump.begin() + 1276 * kSector)});
  by_hand::Add(second, 0, {.name = "FULL-DATA-FZ", .type = 0, .disk = 1, .runs = {{3, 329}}, .banks = 1, .voices = 2,
                           .waveSectors = 1600, .data = Bytes(dump.begin() + 1276 * kSector, dump.end())});
  return {first, second};
}

// Writes the bytes as the file `name` of the folder; its path.
std::string Put(const tests::ScratchDirectory& dir, const std::string& name, const Bytes& bytes) {
  const std::string path = (dir.path() / name).string();
  tests::WriteFileBytes(path, bytes);
  return path;
}

TEST(VoicesOfFile, EachKindGivesItsVoicesInOrderAndNamesWhatCannotBeRead) {
  tests::ScratchDirectory dir("fz1-disk-voices");
  const auto put = [&](const std::string& name, const Bytes& bytes) { return Put(dir, name, bytes); };
  Bytes secondAlone = by_hand::Formatted("HUGE 2");
  by_hand::Add(secondAlone, 0, by_hand::File{.name = "FULL-DATA-FZ", .type = 0, .disk = 1, .runs = {{3, 329}}, .banks = 1,
                                             .voices = 2, .waveSectors = 1600, .data = Bytes(326 * kSector, 0)});
  const auto [disk1, disk2] = TwoDisks();
  put("disk1.img", disk1);
  put("disk2.img", disk2);
  const std::string empty = put("empty.img", by_hand::Formatted("EMPTY"));

  struct Case {
    const char* what;
    std::string path;
    std::optional<std::string> second;
    std::vector<Expected> voices;
    std::vector<std::string> unreadable;  // each as it begins
  };
  const Case cases[] = {
      {"a voice file with its head", put("cello.fzv", by_hand::VoiceFile(kCello, true)), {}, {{"voice 1", "CELLO", 0, 600}}, {}},
      {"a voice file without its head, by its name in any case", put("CELLO.FZV", by_hand::VoiceFile(kCello, false)), {},
       {{"voice 1", "CELLO", 0, 600}}, {}},
      {"a full dump by its name: its voices, not its stale records", put("lib.fzf", by_hand::FullDump(TwoVoices())), {},
       {{"voice 1", "LOW", 0, 1000}, {"voice 2", "HIGH", 1024, 500}}, {}},
      {"a full dump by its head under another name", put("lib.dat", by_hand::FullDump(TwoVoices())), {},
       {{"voice 1", "LOW", 0, 1000}, {"voice 2", "HIGH", 1024, 500}}, {}},
      {"a disk: its files in directory order, a voice the rule refuses named", put("library.img", ADisk()), {},
       {{"file 1 \"CELLO\"", "CELLO", 0, 600},
        {"file 2 \"FULL-DATA-FZ\", voice 1", "LOW", 0, 1000},
        {"file 2 \"FULL-DATA-FZ\", voice 2", "HIGH", 0, 0, false}},
       {}},
      {"the second disk of a dump alone: its file cannot be read", put("alone.img", secondAlone), {}, {},
       {"cannot read file 1 \"FULL-DATA-FZ\": it is disk 2 of a full dump saved on two disks"}},
      {"the two disks of a dump, the second given first", (dir.path() / "disk2.img").string(),
       (dir.path() / "disk1.img").string(),
       {{"file 1 \"FULL-DATA-FZ\", voice 1", "FIRST", 0, 1000}, {"file 1 \"FULL-DATA-FZ\", voice 2", "ACROSS", 600000, 100000}},
       {}},
      {"disk 1 of a dump with an image that holds no disk 2", (dir.path() / "disk1.img").string(), empty, {},
       {"cannot read file 1 \"FULL-DATA-FZ\": it is disk 1 of a full dump saved on two disks; give the image of disk 2 "
        "too (the second image given holds no disk 2 of a full dump)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fz1Voices found = VoicesOfFile(c.path, c.second);
    ASSERT_EQ(found.voices.size(), c.voices.size());
    for (std::size_t i = 0; i < c.voices.size(); ++i) {
      const FoundVoice& v = found.voices[i];
      const Expected& e = c.voices[i];
      EXPECT_EQ(v.from, e.from);
      EXPECT_EQ(v.name, e.name);
      ASSERT_EQ(v.Readable(), e.readable) << v.checked.refusal;
      if (!e.readable) {
        const std::optional<JobError> refused = jobs_test::Thrown([&] { v.Wave(); });
        ASSERT_TRUE(refused) << "a refused voice gives no samples";
        EXPECT_EQ(refused->kind(), JobError::Kind::kUnusable);
        continue;
      }
      EXPECT_EQ(v.checked.length, e.length);
      EXPECT_EQ(v.Wave().data, by_hand::WaveData(e.first, e.length)) << "its own samples";
    }
    ASSERT_EQ(found.unreadable.size(), c.unreadable.size());
    for (std::size_t i = 0; i < c.unreadable.size(); ++i)
      EXPECT_EQ(found.unreadable[i].rfind(c.unreadable[i], 0), 0u) << found.unreadable[i];
  }
}

TEST(VoicesOfFile, FilesThatGiveNoVoicesAreRefusedWithWhatIsWrong) {
  tests::ScratchDirectory dir("fz1-disk-voices");
  const auto put = [&](const std::string& name, const Bytes& bytes) { return Put(dir, name, bytes); };
  by_hand::Voice refusedByRule = kCello;
  refusedByRule.rateCode = 7;
  const std::string voice = put("v.fzv", by_hand::VoiceFile(kCello, true));
  const auto [disk1, disk2] = TwoDisks();
  const std::string first = put("disk1.img", disk1);
  struct Case {
    const char* what;
    std::string path;
    std::optional<std::string> second;
    std::string refusal;  // as it begins, {P} for the path
  };
  const Case cases[] = {
      {"no such file", (dir.path() / "missing.img").string(), {}, "cannot read {P}: No such file or directory"},
      {"bytes that are no FZ-1 disk", put("short.img", Bytes(100, 0)), {}, "cannot read {P}: it is no FZ-1 disk: "},
      {"a voice file the rule refuses", put("bad.fzv", by_hand::VoiceFile(refusedByRule, true)), {},
       "cannot read {P}: its voice: "},
      {"two files, the first no disk image", voice, first, "cannot read {P} with "},
      {"two images, neither disk 1 of a dump", put("disk2.img", disk2), put("empty.img", by_hand::Formatted("EMPTY")),
       "cannot read {P} with "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<JobError> refused = jobs_test::Thrown([&] { VoicesOfFile(c.path, c.second); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), JobError::Kind::kUnusable);
    std::string begins = c.refusal;
    begins.replace(begins.find("{P}"), 3, c.path);
    EXPECT_EQ(std::string(refused->what()).rfind(begins, 0), 0u) << refused->what();
  }
}

}  // namespace
}  // namespace jobs
