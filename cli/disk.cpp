// fz1 disk: FZ-1 floppy disk images (for the instrument's drive or a USB floppy emulator),
// full dumps and voice files. Each change of an image is made on a copy in memory and
// written beside the image and renamed over it, one program at a time, and said once it is
// written; an image that is no FZ-1 disk is listed as far as it goes and changed never.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "cli/commands.h"
#include "cli/instrument_lines.h"
#include "cli/json_writer.h"
#include "fz1_files/full_dump.h"
#include "fz1_files/image.h"
#include "fz1_files/image_file.h"
#include "fz1_files/voice_file.h"
#include "host/records.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "jobs/disk_voices.h"
#include "jobs/image_edits.h"
#include "jobs/voice_fields.h"
#include "jobs/wave_file.h"
#include "wave/output_file.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using Action = DiskOptions::Action;

// Given to ExtractToFolder and BuildFromFolder as their reporter, so a failure goes to standard
// error among the other complaints and the rest to standard output.
void Tell(const std::string& line, bool failure) { (failure ? std::cerr : std::cout) << line << "\n"; }
// Passed to the calls that lock or edit an image. It writes to standard error, so that standard
// output carries only results.
void Waiting(const std::string& line) { std::cerr << "fz1: " << line << "\n"; }

// A name from a disk or a file, quoted and escaped: such names may hold any byte.
std::string Quoted(const std::string& text) { return "\"" + jobs::EscapedCell(text) + "\""; }
// Only adds an s: 0 files, 1 file, 2 files. It does not suit a noun with an irregular plural.
std::string Plural(std::size_t n, const std::string& one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

// The cells of a voice in a --tsv listing: rate, frames, loops, sustain, release.
std::string VoiceCells(const jobs::FoundVoice& v) {
  // Four tabs separate five empty cells, so an unreadable voice keeps its row as wide as the
  // others. kNoVoiceCells below is the same for files that are no single voice.
  if (!v.Readable()) return "\t\t\t\t";
  const hostapp::Wave w = v.Facts();
  // A wave without loop marks shows the sustain and release of a default LoopMarks, so the two
  // cells are filled for each readable voice.
  const hostapp::LoopMarks m = w.marks.value_or(hostapp::LoopMarks{});
  return std::to_string(w.samplesPerSec) + "\t" + std::to_string(v.checked.length) + "\t" + jobs::LoopList(w, " ") + "\t" +
         std::to_string(m.sustain) + "\t" + std::to_string(m.release);
}
// Ten columns: the callers print the first five, and VoiceCells or kNoVoiceCells the last five. A
// column added here has to be added in ListImage, in ListVoices and in those two.
constexpr const char* kTsvColumns = "number\ttype\tname\tsectors\tvoices\trate\tframes\tloops\tsustain\trelease\n";
constexpr const char* kNoVoiceCells = "\t\t\t\t";

// A voice's line in a listing, and the lines of what is wrong with it, each indented.
// Whether it can be read.
bool ListVoice(const std::string& head, const jobs::FoundVoice& v, const std::string& indent) {
  // The refusal is part of the listing and goes to standard output. The result feeds the callers'
  // allRead, which decides the exit status; warnings do not change it.
  std::cout << head << Quoted(v.name) << ": " << (v.Readable() ? jobs::VoiceFacts(v) : "cannot be read: " + v.checked.refusal)
            << "\n";
  for (const std::string& w : v.checked.warnings) std::cout << indent << "warning: " << w << "\n";
  return v.Readable();
}

// What a file of a disk holds, for a listing: its voices, the dump it is part of, or why it
// cannot be read.
struct FileFacts {
  std::vector<jobs::FoundVoice> voices;
  std::string dumpName;  // a full dump's: its first bank's
  // Empty when the file could be read. The listings test this text rather than a flag, so a
  // failure must leave some reason here.
  std::string unreadable;
  std::vector<disk::Bank> banks;  // a full dump's or a bank file's
  std::vector<std::string> bankProblems;
  // In the order of `voices`, as PrintBanks takes them to name the voices of a bank.
  std::vector<std::string> VoiceNames() const {
    std::vector<std::string> names;
    for (const jobs::FoundVoice& v : voices) names.push_back(v.name);
    return names;
  }
};
// Standard exceptions from reading one file end here as its `unreadable` text, so that one damaged
// file does not stop the listing of the rest of the disk. Files of other types come back with
// empty facts, which is no failure.
FileFacts FactsOf(const disk::Image& image, const disk::DiskFile& f) {
  FileFacts facts;
  // A problem already noted on the directory entry is taken as the answer, and the file's data is
  // not read.
  if (!f.problem.empty()) {
    facts.unreadable = f.problem;
    return facts;
  }
  try {
    // The second disk of two is passed over without an error: DumpFacts describes it in words, and
    // its voices and banks stay empty.
    if (f.type == disk::kFullDump && f.part != disk::DumpPart::kSecondOfTwo) {
      // The first disk of two is listed from its voice records, which it holds whole.
      auto dump = std::make_shared<const disk::FullDump>(
          disk::ReadFullDump(image.FileData(f), f.counts, f.name, f.part == disk::DumpPart::kFirstOfTwo));
      facts.dumpName = dump->Name();
      facts.voices = jobs::VoicesOfFullDump(dump, f.name, "");
      facts.banks = dump->banks;
      facts.bankProblems = dump->bankProblems;
    } else if (f.type == disk::kVoiceFile) {
      facts.voices = jobs::VoicesOfDiskFile(image, f);
    } else if (f.type == disk::kBankFile) {
      // The bank count of the directory entry is passed along, and problems found in single banks
      // are collected beside the banks instead of replacing them.
      facts.banks = disk::ReadBankFile(image.FileData(f), f.counts.banks, &facts.bankProblems);
    }
  } catch (const std::exception& e) {
    facts.unreadable = e.what();
  }
  return facts;
}

// The JSON of an image's listing: its label, files (a full dump's banks and voices, a voice
// file's voice, a bank file's banks), free space and problems.
int ListImageJson(const std::string& path, const disk::Image& image) {
  // The writer is a chain in which every Object or Array needs its own End, in the reverse order
  // of opening. The text is printed once, after the last End, so an exception on the way prints no
  // half document.
  JsonWriter json;
  json.Object().Field("path", path).Field("kind", "image").Field("fz1Disk", image.IsFz1Disk()).Field("label", image.Label());
  json.Key("files").Array();
  bool allRead = true;
  for (const disk::DiskFile& f : image.Files()) {
    const FileFacts facts = FactsOf(image, f);
    json.Object()
        .Field("number", f.number)
        .Field("type", disk::FileTypeName(f.type))
        .Field("name", f.name)
        .Field("diskNumber", f.diskNumber)
        .Field("sectors", f.Sectors());
    if (f.type == disk::kFullDump) {
      json.Field("dumpName", facts.dumpName)
          .Field("part", f.part == disk::DumpPart::kWhole ? "whole" : f.part == disk::DumpPart::kFirstOfTwo ? "disk 1 of 2" : "disk 2 of 2");
    }
    // The file's object is still completed after a problem, with an empty list of voices if none
    // were found, so a reader finds the same "voices" key in each file.
    if (!facts.unreadable.empty()) {
      json.Field("problem", facts.unreadable);
      allRead = false;
    }
    if (f.type == disk::kFullDump || f.type == disk::kBankFile) BanksJson(json, facts.banks);
    json.Key("voices").Array();
    for (std::size_t k = 0; k < facts.voices.size(); ++k) {
      VoiceJson(json, static_cast<int>(k + 1), facts.voices[k]);
      allRead = allRead && facts.voices[k].Readable();
    }
    // The first End closes the voices, the second the file's object.
    json.End().End();
  }
  json.End();
  json.Key("free").Object().Field("sectors", image.FreeSectors()).Field("entries", image.FreeEntries()).End();
  json.Key("problems").Array();
  for (const std::string& p : image.Problems()) json.String(p);
  json.End().Key("earlierForm").Array();
  for (const std::string& p : image.EarlierForm()) json.String(p);
  json.End().End();
  std::cout << json.Text();
  // Being no FZ-1 disk outranks unreadable files in the status. The JSON has been printed in full
  // by then, so a caller can read the reasons under "problems" in either case.
  if (!image.IsFz1Disk()) return kExitUsage;
  return allRead ? kExitDone : kExitFailed;
}

std::string DumpFacts(const disk::DiskFile& f, const FileFacts& facts) {
  if (f.part == disk::DumpPart::kSecondOfTwo)
    return "disk 2 of a full dump saved on two disks: the rest of its wave memory (fz1 disk extract takes both images, "
           "disk 1 first)";
  // A whole dump named KIT with 2 banks and 12 voices gives "KIT": 2 banks, 12 voices. The banks
  // are counted by the directory entry, the voices by what was found in the data; without a dump
  // name the text starts at the banks.
  std::string text = (facts.dumpName.empty() ? "" : Quoted(facts.dumpName) + ": ") +
                     Plural(f.counts.banks, "bank") + ", " + Plural(facts.voices.size(), "voice");
  if (f.part == disk::DumpPart::kFirstOfTwo)
    text += "; disk 1 of a full dump saved on two disks (its voices' samples go on on disk 2: fz1 disk extract takes "
            "both images)";
  return text;
}

void TellEarlierForm(const std::string& path, const std::vector<std::string>& notes) {
  // An empty list prints nothing at all, so callers pass the notes on without testing them.
  for (const std::string& note : notes) std::cerr << "fz1: warning: " << path << ": " << note << "\n";
  if (!notes.empty())
    std::cerr << "fz1: fz1 disk repair " << path << " rewrites the image in the form the instrument reads\n";
}

// Prints one line or row a file, with the voices and banks of a dump below it in the plain form.
// Files are shown even when the image is no FZ-1 disk; that verdict, its reasons and the exit
// status come after the listing.
int ListImage(const std::string& path, bool tsv, bool json) {
  disk::Image image = disk::ReadImageFile(path);
  if (json) return ListImageJson(path, image);
  if (tsv) std::cout << kTsvColumns;
  else if (image.IsFz1Disk()) std::cout << path << ": FZ-1 disk " << Quoted(image.Label()) << "\n";
  else if (!image.Files().empty()) std::cout << path << ": no FZ-1 disk; what it holds, as far as it can be read:\n";
  bool allRead = true;
  for (const disk::DiskFile& f : image.Files()) {
    const FileFacts facts = FactsOf(image, f);
    allRead = allRead && facts.unreadable.empty();
    // Used for the table only, where a dump has a single name cell. The plain listing shows the
    // directory's name in the head and the dump's own name through DumpFacts.
    const std::string shownName = facts.dumpName.empty() ? f.name : facts.dumpName;
    if (tsv) {
      std::cout << f.number << "\t" << disk::FileTypeName(f.type) << "\t" << jobs::EscapedCell(shownName) << "\t"
                << f.Sectors() << "\t" << facts.voices.size() << "\t";
      // The voice cells belong to a voice file with exactly one voice. A full dump leaves them
      // empty and says in the voices column how many it holds.
      std::cout << (f.type == disk::kVoiceFile && facts.voices.size() == 1 ? VoiceCells(facts.voices[0]) : kNoVoiceCells)
                << "\n";
      for (const jobs::FoundVoice& v : facts.voices) allRead = v.Readable() && allRead;
      // Sent to standard error, so the table on standard output keeps nothing but rows.
      if (!facts.unreadable.empty()) std::cerr << "fz1: file " << f.number << " cannot be read: " << facts.unreadable << "\n";
      continue;
    }
    char head[128];
    // Names are padded to 12 characters, but an escaped name can be longer. snprintf cuts the line
    // at 127 characters and a terminator rather than write past the buffer.
    std::snprintf(head, sizeof head, "  %2d  %-9s  %-12s  %4u sectors", f.number, disk::FileTypeName(f.type).c_str(),
                  jobs::EscapedCell(f.name).c_str(), f.Sectors());
    std::cout << head;
    if (!facts.unreadable.empty()) {
      std::cout << "  cannot be read: " << facts.unreadable << "\n";
    } else if (f.type == disk::kVoiceFile) {
      std::cout << "  ";
      // ListVoice stands left of the && because it prints: the other way round, one unreadable
      // file earlier would make allRead false and silence this line. The loop over a dump's voices
      // keeps the same order.
      allRead = ListVoice("", facts.voices[0], "        ") && allRead;
    } else if (f.type == disk::kFullDump) {
      std::cout << "  " << DumpFacts(f, facts) << "\n";
      for (const jobs::FoundVoice& v : facts.voices)
        allRead = ListVoice("        " + v.from + " ", v, "          ") && allRead;
      // Banks refer to voices by position, so the names go along in the dump's own order. A bank
      // file below has no voices to name and passes an empty list.
      PrintBanks(std::cout, facts.banks, facts.VoiceNames(), facts.bankProblems, "        ");
    } else if (f.type == disk::kBankFile) {
      std::cout << "  " << Plural(facts.banks.size(), "bank") << "\n";
      PrintBanks(std::cout, facts.banks, {}, facts.bankProblems, "        ");
    } else {
      std::cout << "\n";
    }
  }
  if (!tsv && image.IsFz1Disk())
    std::cout << "free: " << image.FreeSectors() << " of " << disk::kDataSectors << " sectors, " << image.FreeEntries()
              << " of " << disk::directory::kEntries << " directory entries\n";
  TellEarlierForm(path, image.EarlierForm());
  // Tested before allRead, so an image that is no FZ-1 disk ends with the usage status even if
  // some of its files were unreadable as well.
  if (!image.IsFz1Disk()) {
    std::cerr << "fz1: " << path << " is no FZ-1 disk:\n";
    for (const std::string& p : image.Problems()) std::cerr << "  " << p << "\n";
    return kExitUsage;
  }
  if (!allRead) {
    std::cerr << "fz1: " << path << " holds what cannot be read (shown above)\n";
    return kExitFailed;
  }
  return kExitDone;
}

// A bank file's banks, or an effects file's bytes.
int ListBankFile(const std::string& path, const jobs::Fz1FileBytes& file, bool json) {
  std::vector<std::string> problems;
  // A file may come without a head. Then no bank count is known, and ReadBankFile is told so with
  // nullopt instead of a count of 0.
  const std::optional<hostapp::FileHead> head = hostapp::ReadFileHead(file.bytes);
  const bool bank = file.kind == jobs::Fz1FileKind::kBankFile;
  const std::vector<disk::Bank> banks =
      bank ? disk::ReadBankFile(file.bytes, head ? std::optional<std::uint32_t>(head->banks) : std::nullopt, &problems)
           : std::vector<disk::Bank>{};
  // Has to come before EffectsOf, which takes bytes from inside this sector. A file of exactly one
  // sector passes.
  if (file.bytes.size() < disk::bank_sector::kBytes)
    return UsageError("cannot read " + path + ": it is " + Plural(file.bytes.size(), "byte") + " long, shorter than the " +
                      std::to_string(disk::bank_sector::kBytes) + "-byte sector of an FZ-1 " + (bank ? "bank" : "effects") +
                      " file");
  const auto effects = disk::EffectsOf(file.bytes);
  std::string hex;
  for (std::uint8_t b : effects) {
    // Two hex digits, the terminator and one byte to spare. The bytes 0, 127 and 255 come out as
    // "00 7F FF".
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += (hex.empty() ? "" : " ") + std::string(two);
  }
  if (json) {
    JsonWriter j;
    j.Object().Field("path", path).Field("kind", bank ? "bank file" : "effects file");
    if (bank) BanksJson(j, banks);
    j.Field("effects", hex);
    j.Key("problems").Array();
    for (const std::string& p : problems) j.String(p);
    j.End().End();
    std::cout << j.Text();
    // Bank problems are listed but do not change the status, here or in the plain listing: once
    // the file holds a whole sector the result is kExitDone.
    return kExitDone;
  }
  std::cout << path << ": FZ-1 " << (bank ? "bank file of " + Plural(banks.size(), "bank") : "effects file") << "\n";
  PrintBanks(std::cout, banks, {}, problems, "  ");
  std::cout << "  effects  " << hex << " (bytes 960-983: controller routings and pitch-bend range)\n";
  return kExitDone;
}

// A full dump's or voice file's listing as JSON.
int ListVoicesJson(const std::string& path, jobs::Fz1FileKind kind) {
  const jobs::Fz1Voices found = jobs::VoicesOfFile(path);
  JsonWriter json;
  json.Object().Field("path", path).Field("kind", kind == jobs::Fz1FileKind::kFullDump ? "full dump" : "voice file");
  bool allRead = true;
  if (kind == jobs::Fz1FileKind::kFullDump) {
    // The dump is reached through its first voice, which holds a shared pointer to it. A dump
    // without voices therefore shows an empty name and no banks.
    const std::shared_ptr<const disk::FullDump> dump = found.voices.empty() ? nullptr : found.voices.front().dump;
    json.Field("name", dump ? dump->Name() : "");
    BanksJson(json, dump ? dump->banks : std::vector<disk::Bank>{});
    json.Key("bankProblems").Array();
    if (dump)
      for (const std::string& p : dump->bankProblems) json.String(p);
    json.End();
  }
  json.Key("voices").Array();
  for (std::size_t k = 0; k < found.voices.size(); ++k) {
    VoiceJson(json, static_cast<int>(k + 1), found.voices[k]);
    allRead = allRead && found.voices[k].Readable();
  }
  json.End().End();
  std::cout << json.Text();
  return allRead ? kExitDone : kExitFailed;
}

int ListVoices(const std::string& path, bool tsv, jobs::Fz1FileKind kind) {
  const jobs::Fz1Voices found = jobs::VoicesOfFile(path);
  const bool dump = kind == jobs::Fz1FileKind::kFullDump;
  // Null for a voice file and for a dump without voices; the heading then leaves out the name and
  // the bank count, and no banks are printed below.
  const std::shared_ptr<const disk::FullDump> held = dump && !found.voices.empty() ? found.voices.front().dump : nullptr;
  // For a dump named KIT the heading ends in: full dump "KIT" of 12 voices, 2 banks. An empty name
  // is left out together with its space.
  if (tsv) std::cout << kTsvColumns;
  else std::cout << path << ": " << (dump ? "full dump " + (held && !held->Name().empty() ? Quoted(held->Name()) + " " : "") +
                                                "of " + Plural(found.voices.size(), "voice") +
                                                (held ? ", " + Plural(held->banks.size(), "bank") : "")
                                          : "FZ-1 voice file")
                 << "\n";
  bool allRead = true;
  int n = 0;
  for (const jobs::FoundVoice& v : found.voices) {
    ++n;
    // A voice outside an image takes no sectors of a disk, so that cell stays empty and the voices
    // cell says 1. The row has the same ten columns as in ListImage.
    if (tsv) std::cout << n << "\tvoice\t" << jobs::EscapedCell(v.name) << "\t\t1\t" << VoiceCells(v) << "\n";
    else allRead = ListVoice("  " + std::to_string(n) + "  ", v, "     ") && allRead;
    // ListVoice has already reported and counted an unreadable voice in the plain form; the table
    // does both here.
    if (tsv && !v.Readable()) {
      std::cerr << "fz1: voice " << n << " cannot be read: " << v.checked.refusal << "\n";
      allRead = false;
    }
  }
  if (held && !tsv) {
    std::vector<std::string> names;
    for (const jobs::FoundVoice& v : found.voices) names.push_back(v.name);
    PrintBanks(std::cout, held->banks, names, held->bankProblems, "  ");
  }
  return allRead ? kExitDone : kExitFailed;
}

int Format(const DiskOptions& o) {
  // The outcome is printed only when FormatImage returns; an exception passes through to RunDisk,
  // which decides how it is said.
  std::cout << jobs::FormatImage(o.image, o.label, o.force, Waiting) << "\n";
  return kExitDone;
}

// A sound file named where the image belongs, and an image among the files: the two were
// given the wrong way round.
std::optional<std::string> ImageGivenSecond(const DiskOptions& o) {
  std::error_code ec;
  if (!fs::is_regular_file(o.image, ec)) return std::nullopt;  // a FIFO is never opened to look
  // Sixteen bytes are what the test for a sound file gets. A shorter file fails the read below and
  // is not taken for a swapped argument.
  std::vector<std::uint8_t> start(16);
  std::ifstream in(o.image, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()))) return std::nullopt;
  const std::string sound = disk::SoundFileKindOf(start);
  if (sound.empty()) return std::nullopt;
  for (const std::string& item : o.items) {
    if (jobs::KindOfFz1File(item, {}) != jobs::Fz1FileKind::kImage) continue;
    // Being classed as an image is not enough to claim a swap: the name must end in .img or the
    // size must be exactly that of an image. On an error file_size returns the largest possible
    // value, which does not match.
    if (fs::path(item).extension() == ".img" || fs::file_size(item, ec) == disk::kImageBytes)
      return "disk put: " + o.image + " is a " + sound + " file and " + item +
             " an image: the image comes first (fz1 disk put " + item + " " + o.image + ")";
  }
  return std::nullopt;
}

// Works in two stages: PrepareToPut reads each file, then a single PutOnImage call takes all that
// were readable. `failed` adds up the losses of both stages, while `unreadable` remembers whether
// the first had one.
int Put(const DiskOptions& o) {
  // Looked at before a file is prepared or the image touched, so swapped arguments get this
  // message and not a complaint about the contents.
  if (std::optional<std::string> swapped = ImageGivenSecond(o)) return UsageError(*swapped);
  if (o.name && o.items.size() > 1) return UsageError("disk put: --name names one file; " + std::to_string(o.items.size()) + " are given");
  jobs::PutChoices choices;
  choices.name = o.name;
  // Set only when a channel was given; otherwise the choice keeps its own default.
  if (o.channel) choices.channel = static_cast<int>(*o.channel);
  choices.resample = o.resample;
  choices.sustain = o.sustain;
  choices.release = o.release;
  // The files are read before the image is held: none of them can keep another program waiting.
  std::vector<jobs::Putting> putting;
  int failed = 0;
  bool unreadable = false;  // a file that could not be read or taken: exit 2, as for fz1 send
  for (const std::string& file : o.items) {
    try {
      putting.push_back(jobs::PrepareToPut(file, choices, std::cerr));
    } catch (const std::exception& e) {  // the file is left out; the others are put
      std::cerr << "fz1: " << e.what() << "\n";
      ++failed;
      unreadable = true;
    }
  }
  const jobs::PutOutcome put = jobs::PutOnImage(o.image, putting, Waiting);
  for (const std::string& refused : put.refused) std::cerr << "fz1: " << refused << "\n";
  failed += static_cast<int>(put.refused.size());
  // The image could not be written, so none of the files is on it. The message counts all that
  // were given, not just `failed`, and no success line is printed.
  if (!put.unwritten.empty()) {
    std::cerr << "fz1: " << put.unwritten << "\n";
    std::cerr << "fz1: " << Plural(o.items.size(), "file") << " not put; " << o.image << " is as it was\n";
    return kExitFailed;
  }
  for (const jobs::PutOutcome::Put& p : put.put) std::cout << p.line << "\n";
  if (failed > 0) std::cerr << "fz1: " << Plural(static_cast<std::size_t>(failed), "file") << " not put; "
                            << (!put.put.empty() ? "the others are on the disk" : o.image + " is as it was") << "\n";
  if (failed == 0) return kExitDone;
  // With three files, one unreadable, one refused by the disk and one put, failed is 2 and the
  // status is kExitUsage. If the disk alone had refused files it would be kExitFailed.
  return unreadable ? kExitUsage : kExitFailed;
}

// What get writes of a disk file, and under which name.
struct Getting {
  // Points into the file list of the image, so the image has to stay alive and unchanged while
  // this is used; Get holds it as a const local until it returns.
  const disk::DiskFile* file = nullptr;
  fs::path path;
  bool wave = false;  // a WAV file of the voice; else the file's bytes with their head
};

// Runs in three passes: choose the files and their target names, check every name against the
// folder, then write. The check covers all names before the first write, so a clash leaves the
// folder as it was.
int Get(const DiskOptions& o) {
  const disk::Image image = disk::ReadImageFile(o.image);
  if (!image.IsFz1Disk())
    return UsageError("cannot get files from " + o.image + ": it is no FZ-1 disk: " + image.Problems().front());
  TellEarlierForm(o.image, image.EarlierForm());
  std::vector<int> numbers;
  if (o.items.empty()) {
    for (const disk::DiskFile& f : image.Files()) numbers.push_back(f.number);
  } else {
    numbers = jobs::FilesNamed(image, o.items);
  }
  const fs::path into = o.into.value_or(".");
  int failed = 0;
  std::vector<Getting> getting;
  for (int n : numbers) {
    // File numbers count from 1 and the list from 0: file 3 is at index 2.
    const disk::DiskFile& f = image.Files()[static_cast<std::size_t>(n - 1)];
    if (f.type != disk::kVoiceFile && f.type != disk::kFullDump && f.type != disk::kBankFile && f.type != disk::kEffectsFile) {
      std::cerr << "fz1: file " << f.number << " " << Quoted(f.name) << " is a " << disk::FileTypeName(f.type)
                << " file; get takes voices, full dumps, banks and effects\n";
      // A file the user named and cannot have is a failure. When the whole disk is asked for, the
      // same file is passed over with the message alone.
      if (!o.items.empty()) ++failed;
      continue;
    }
    std::string name = f.name;
    if (f.type == disk::kFullDump) {
      try {
        // The dump is read here for its name alone. If that fails the exception is dropped and the
        // directory's name stays, because the file's bytes may still be copied below without being
        // understood.
        name = disk::ReadFullDump(image.FileData(f), f.counts, f.name, f.part != disk::DumpPart::kWhole).Name();
      } catch (const std::exception&) {
      }
      if (name.empty()) name = f.name;
    }
    const std::string stem = jobs::VoiceFileName(f.number, name);  // "03 KICK.wav"
    // Takes off the four characters of ".wav": "03 KICK.wav" becomes "03 KICK", to which the
    // extension for the file's type is added.
    const std::string base = stem.substr(0, stem.size() - 4);
    const bool wave = f.type == disk::kVoiceFile && !o.fzv;
    const char* extension = wave                          ? ".wav"
                            : f.type == disk::kVoiceFile  ? ".fzv"
                            : f.type == disk::kBankFile   ? ".fzb"
                            : f.type == disk::kEffectsFile ? ".fze"
                                                          : ".fzf";
    getting.push_back({&f, into / (base + extension), wave});
  }
  // Names made up from the disk: one that exists is the user's, and nothing is written over
  // it unless asked; a link or anything but a file there is never followed.
  std::vector<std::string> taken;
  for (const Getting& g : getting) {
    struct stat st {};
    // lstat looks at the entry itself, so a link counts as taken even when its target is gone. A
    // failing call is read as a free name, which is also what happens when the folder does not
    // exist yet.
    if (::lstat(g.path.c_str(), &st) != 0) continue;
    // A folder in the way is refused even with --force, which replaces files only.
    if (S_ISDIR(st.st_mode)) taken.push_back(g.path.string() + " (a folder)");
    else if (!o.force) taken.push_back(g.path.string());
  }
  if (!taken.empty()) {
    std::cerr << "fz1: cannot get files from " << o.image << " into " << into.string() << ": "
              << (taken.size() == 1 ? taken[0] + " exists" : Plural(taken.size(), "name") + " exist: " + taken[0] + ", ...")
              << (o.force ? "" : " (--force replaces files)") << "; nothing is written\n";
    return kExitFailed;
  }
  std::error_code ec;
  // Done after the check of names, so a refusal does not leave a new folder behind. A folder that
  // is already there is no error.
  fs::create_directories(into, ec);
  if (ec) return UsageError("cannot make " + into.string() + ": " + ec.message());
  int written = 0;
  int beyondAWave = 0;  // voices written as WAVs whose envelopes, filter or LFO the WAV cannot keep
  for (const Getting& g : getting) {
    const disk::DiskFile& f = *g.file;
    // Each file has its own try, so one that fails is reported and counted and the next is still
    // written. Files written earlier stay.
    try {
      if (g.wave) {
        const jobs::FoundVoice v = jobs::VoicesOfDiskFile(image, f).front();
        if (!v.Readable()) throw disk::DiskError(v.checked.refusal);
        for (const std::string& w : v.checked.warnings)
          std::cerr << "fz1: warning: file " << f.number << " " << Quoted(f.name) << ": " << w << "\n";
        jobs::SaveWaveFileInFolder(g.path.string(), v.Wave());
        // The WAV has been written and counts as a success; this number only feeds the hint about
        // --fzv at the end.
        if (!jobs::FieldsBeyondAWave(v.checked.block).empty()) ++beyondAWave;
      } else {
        // Half of a dump is refused here, after the names were checked, and the catch below counts
        // it as failed. The other files are not affected.
        if (f.part != disk::DumpPart::kWhole)
          throw disk::DiskError(std::string("it is disk ") + (f.part == disk::DumpPart::kFirstOfTwo ? "1" : "2") +
                                " of a full dump saved on two disks (fz1 disk extract takes both images)");
        // A copy of its own, because WriteFileHead changes the bytes it is given; the image in
        // memory is left alone.
        std::vector<std::uint8_t> bytes = image.FileData(f);
        const disk::FileCounts& c = f.counts;
        // A bank or effects file counts no voice or wave sector: its blocks are its sectors.
        const bool voices = f.type == disk::kVoiceFile || f.type == disk::kFullDump;
        // The head's fields are narrower than the counts: banks and voices go into 8 bits each,
        // the sectors into 16. Voice files and dumps take their sector number from the counts, the
        // other two types from the file's own sectors.
        hostapp::WriteFileHead(bytes, {static_cast<hostapp::Fz1FileType>(f.type),
                                       static_cast<std::uint8_t>(c.banks), static_cast<std::uint8_t>(c.voices),
                                       static_cast<std::uint16_t>(voices ? c.DataSectors() : f.DataSectors()),
                                       c.waveSectors});
        hostapp::OutputFile(g.path.string(), {}, hostapp::OutputFile::Written::kAsFolderEntry).Commit(bytes);
      }
      std::cout << "got file " << f.number << " " << Quoted(f.name) << " into " << jobs::EscapedCell(g.path.string()) << "\n";
      ++written;
    } catch (const std::exception& e) {
      std::cerr << "fz1: file " << f.number << " " << Quoted(f.name) << ": " << e.what() << "\n";
      ++failed;
    }
  }
  // Neither written nor failed means there was nothing to take: an empty disk, or one whose files
  // are all of types that get passes over.
  if (written == 0 && failed == 0) std::cout << o.image << " holds no voice or full dump\n";
  if (beyondAWave > 0)
    std::cout << Plural(static_cast<std::size_t>(beyondAWave), "voice") << " of " << o.image
              << (beyondAWave == 1 ? " holds" : " hold")
              << " settings that a WAV keeps none of (envelopes, filter, LFO, velocity and key follow): --fzv keeps "
                 "them\n";
  return failed > 0 ? kExitFailed : kExitDone;
}

int Delete(const DiskOptions& o) {
  // The lines come back together when the call is over, so an exception from it means that none of
  // them is printed.
  for (const std::string& line : jobs::DeleteFromImage(o.image, o.items, Waiting)) std::cout << line << "\n";
  return kExitDone;
}

int Label(const DiskOptions& o) {
  const std::string label = o.label.value_or("");
  // Only a warning: the command goes on, and LabelImage below is given the label at full length.
  if (label.size() > disk::label_sector::kNameBytes)
    std::cerr << "fz1: warning: a disk's label holds " << disk::label_sector::kNameBytes << " characters: \""
              << jobs::EscapedCell(label) << "\" is cut to \""
              << jobs::EscapedCell(label.substr(0, disk::label_sector::kNameBytes)) << "\"\n";
  std::cout << jobs::LabelImage(o.image, o.label.value_or(""), Waiting) << "\n";
  return kExitDone;
}

int Repair(const DiskOptions& o) {
  // Taken before the image is read and held to the end of the function. Locking only around the
  // write would let another program's change, made between the read and the write, be lost.
  disk::ImageLock lock(o.image, Waiting);
  disk::Image image = disk::ReadImageFile(o.image);
  if (!image.IsFz1Disk())
    return UsageError("cannot repair " + o.image + ": it is no FZ-1 disk: " + image.Problems().front() + " (fz1 disk list " +
                      o.image + " shows all that is wrong)");
  // Returns without writing, so an image that needs no repair keeps its file untouched.
  if (image.EarlierForm().empty()) {
    std::cout << o.image << " is in the instrument's form already; nothing to repair\n";
    return kExitDone;
  }
  const std::vector<std::string> done = image.Repair();
  // Repair changed only the copy in memory. The lines about it are printed after this call, so
  // none of them claims a repair that failed to reach the file.
  disk::WriteImageFile(o.image, image);
  for (const std::string& line : done) std::cout << "repaired " << line << "\n";
  std::cout << "repaired " << o.image << ": " << Plural(done.size(), "file") << " in the instrument's form\n";
  return kExitDone;
}

int Extract(const DiskOptions& o) {
  // Single voices are reported through Tell while the work goes on; the outcome holds just the
  // counts for the summary. The second image is given only for a dump that spans two disks.
  const jobs::ExtractOutcome n = jobs::ExtractToFolder(o.image, o.dir, Tell, o.secondImage);
  const std::string source = o.secondImage ? o.image + " and " + *o.secondImage : o.image;
  std::cout << "extracted " << Plural(static_cast<std::size_t>(n.written), "voice") << " of " << source << " into "
            << o.dir << " (fz1 restore " << o.dir << " sends them to the FZ-1)\n";
  if (n.Failed() == 0) return kExitDone;
  // The message is put together from the counts that are not zero: two voices and one file give "2
  // voices and 1 file could not be read (named above) and are left out".
  std::cerr << "fz1: " << (n.failedVoices > 0 ? Plural(static_cast<std::size_t>(n.failedVoices), "voice") : "")
            << (n.failedVoices > 0 && n.unreadableFiles > 0 ? " and " : "")
            << (n.unreadableFiles > 0 ? Plural(static_cast<std::size_t>(n.unreadableFiles), "file") : "")
            << " could not be read (named above) and " << (n.Failed() == 1 ? "is" : "are") << " left out\n";
  return kExitFailed;
}

int Build(const DiskOptions& o) {
  const jobs::BuildOutcome outcome = jobs::BuildFromFolder(o.image, o.dir, o.force, Tell);
  // The images that were built are listed first, even if a later one could not be written, so the
  // user sees which are there before reading of the failure.
  for (const jobs::BuiltImage& b : outcome.images)
    std::cout << "built " << b.path << ": " << (b.voices.size() == 1 ? "voice " : "voices ") << jobs::VoiceList(b.voices)
              << " of " << o.dir << "\n";
  if (outcome.images.size() > 1)
    std::cout << "the voices do not fit one disk (1277 sectors, 64 files): " << outcome.images.size() << " images\n";
  if (!outcome.unwritten.empty()) std::cerr << "fz1: " << outcome.unwritten << "\n";
  if (outcome.failed > 0) std::cerr << "fz1: " << Plural(static_cast<std::size_t>(outcome.failed), "voice") << " left out\n";
  // A voice left out or an image not written is enough for the failed status, although other
  // images may have been made.
  return outcome.failed > 0 || !outcome.unwritten.empty() ? kExitFailed : kExitDone;
}

}  // namespace

// Reads the file once to learn its kind. Only the bank and effects listing uses those bytes; the
// others are given the path and read the file again in the form they need. Full dumps and voice
// files fall under the default.
int ListFile(const std::string& path, bool tsv, bool json) {
  const jobs::Fz1FileBytes file = jobs::ReadFz1File(path);
  switch (file.kind) {
    case jobs::Fz1FileKind::kImage: return ListImage(path, tsv, json);
    case jobs::Fz1FileKind::kBankFile:
    case jobs::Fz1FileKind::kEffectsFile: return ListBankFile(path, file, json);
    default: return json ? ListVoicesJson(path, file.kind) : ListVoices(path, tsv, file.kind);
  }
}

int RunDisk(const DiskOptions& o) {
  // Single commands let their exceptions through to this place, so a status returned from here is
  // the only one they need to agree on. JobError has to be caught first: the handler for
  // std::exception would otherwise turn it into a usage error.
  try {
    switch (o.action) {
      case Action::kFormat: return Format(o);
      case Action::kList: return ListFile(o.image, o.tsv, o.json);
      case Action::kPut: return Put(o);
      case Action::kGet: return Get(o);
      case Action::kDelete: return Delete(o);
      case Action::kLabel: return Label(o);
      case Action::kExtract: return Extract(o);
      case Action::kBuild: return Build(o);
      case Action::kRepair: return Repair(o);
    }
  } catch (const jobs::JobError&) {
    throw;  // said where the command line's dispatch says every job's refusal
  } catch (const std::exception& e) {  // what the FZ-1's files refuse of what this command reads itself
    return UsageError(e.what());
  }
  // Reached only when the action matches none of the cases, as each of them returns.
  return kExitUsage;
}

}  // namespace cli
