// A bank backup's folder: one WAV file a voice, "NN NAME.wav", and bank.tsv, what the
// backup holds, one row a voice, tab-separated, the column names on the first line:
//
//   column   what it holds
//   voice    the FZ-1 voice, 1..64
//   file     its WAV file in the folder; empty for an empty or a failed voice
//   name     the voice's name; a backslash, a tab and other bytes outside printable ASCII
//            are written \\, \t, \xHH
//   rate     samples a second: 36000, 18000 or 9000
//   frames   the voice's length in frames
//   note     the unity note, a MIDI key
//   loops    the loops in use, "K:START-END" with K the FZ-1 loop (1..8) and END its last
//            frame, separated by spaces
//   sustain  the FZ-1 loop that carries the sustain mark, 0 none
//   release  the FZ-1 loop that carries the release mark, 0 none
//   state    ok (received whole), empty (the voice holds no sample), failed
//   summary  for a failed voice the driver's two texts; "Selected sample has a length of
//   detail   0." for an empty one; for an ok voice, empty, or the texts of a later backup of
//            it that failed (summary "A later backup failed: ..."), its earlier file kept
//   keys     the key splits that play the voice in the first bank of the full dump it came
//            from, "LOW-HIGH" in MIDI keys, separated by spaces; empty when none does (a
//            backup over MIDI, a voice file)
//   velocities  the velocity range of each of those splits, "LOW-HIGH", in the same order
//
// A table of the twelve columns before keys (written by earlier builds) is read as one whose
// voices no split plays.
//
// The table holds nothing that changes from one run to the next but the voices, so two
// backups of the same bank give the same table.
//
// Beside it, a folder that fz1 disk extract filled from a full dump holds banks.tsv: every
// bank of the dump, one row a key split, the banks and their splits in order, so that
// fz1 dump build makes the same instrument of the folder again:
//
//   bank        the bank, 1..8
//   name        its name (escaped as names are in bank.tsv)
//   keys        the split's keys, "LOW-HIGH" in MIDI keys
//   velocities  its velocities, "LOW-HIGH"
//   root        its root key, a MIDI key
//   channel     its MIDI channel, 1..16
//   outputs     its output mask, 0..255 (bit k: output k + 1)
//   level       its level, 0..127
//   voice       the voice it plays, by its number in bank.tsv; 0 for a voice of the dump
//               that the folder lacks (one that could not be read)
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fz1_files/bank.h"
#include "fz1_files/layout.h"
#include "jobs/job_error.h"
#include "wave/escaped_text.h"
#include "wave/wave.h"

namespace jobs {

inline constexpr std::string_view kBankTableName = "bank.tsv";
// How the summary of an ok row begins when a later backup of the voice failed.
inline constexpr std::string_view kLaterBackupFailed = "A later backup failed:";
inline constexpr int kFz1Voices = 64;

// A key split of the voice: its keys and velocities.
struct KeyZone {
  std::uint8_t lowestKey = 0, highestKey = 127;
  std::uint8_t lowestVelocity = 1, highestVelocity = 127;
  bool operator==(const KeyZone&) const = default;
};

struct BankRow {
  enum class State { kOk, kEmpty, kFailed };
  int voice = 0;
  std::string file;
  std::string name;
  std::uint32_t rate = 0;
  std::uint64_t frames = 0;
  std::uint32_t note = 0;
  std::vector<hostapp::Loop> loops;  // the loop table: entry k - 1 is FZ-1 loop k, unused ones empty
  hostapp::LoopMarks marks;
  State state = State::kOk;
  std::string summary;
  std::string detail;
  std::vector<KeyZone> zones;  // the keys and velocities columns
  bool operator==(const BankRow&) const = default;
};

// The rows by voice.
using BankTable = std::map<int, BankRow>;

// More than any table of kFz1Voices rows holds, however long its names and texts.
inline constexpr std::uint64_t kMostTableBytes = 4u << 20;

// Reads DIR/bank.tsv; an absent file is an empty table. Only a regular file is read (a
// link to one too), without waiting on a FIFO and no more than kMostTableBytes of it.
// Throws JobError (unusable) naming the file, the line and what is wrong.
BankTable ReadBankTable(const std::filesystem::path& dir);
// Writes DIR/bank.tsv under a name of its own beside it and renames that over the entry (a
// link or a FIFO there is replaced, never written through), so an interrupted write leaves
// the last whole table. Throws JobError (failed) "cannot write ...: <reason>".
void WriteBankTable(const std::filesystem::path& dir, const BankTable& table);

inline constexpr std::string_view kBanksTableName = "banks.tsv";

// A bank as banks.tsv holds it: each split's voice is the folder's voice number (0: none).
struct FolderBank {
  std::string name;
  std::vector<disk::KeySplit> splits;
  bool operator==(const FolderBank&) const = default;
};
// Reads DIR/banks.tsv as ReadBankTable reads bank.tsv; none when there is no such file.
// Throws JobError (unusable) naming the file, the line and what is wrong: more than 8
// banks or 64 splits a bank, banks out of order, values out of their ranges.
std::optional<std::vector<FolderBank>> ReadBanksTable(const std::filesystem::path& dir);
// Writes DIR/banks.tsv as WriteBankTable writes bank.tsv.
void WriteBanksTable(const std::filesystem::path& dir, const std::vector<FolderBank>& banks);

// The row of a received voice, and the marks and loops of a row as a wave's.
BankRow RowOf(int voice, const std::string& file, const hostapp::Wave& wave);

// A cell's text, escaped so that it can break neither a table nor a terminal.
using hostapp::EscapedCell;

// A name made fit for a file's name on a Linux, FAT or Windows disk: every character that
// one cannot hold (and any byte outside printable ASCII) made '_', the spaces and dots a
// Windows disk drops at its ends taken off; empty for a name of them alone.
std::string FileNameOf(std::string_view name);

// "07 KICK.wav": the voice number in two digits and the name with every character that a
// file name on a Linux, FAT or Windows disk cannot hold (and any byte outside printable
// ASCII) made '_'; "07.wav" for a voice without a name.
std::string VoiceFileName(int voice, std::string_view name);

// A list of voices as "1-8,12": numbers and ranges 1..64, in any order; the voices in
// order, each once. Throws JobError (bad request) for a list that is not one.
std::vector<int> ParseVoiceList(std::string_view list);

// The voices, in order, as such a list: "1-8,12".
std::string VoiceList(const std::vector<int>& voices);

}  // namespace jobs
