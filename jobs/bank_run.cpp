/*
 * Backs up the voices of an FZ-1 into a folder and restores them from one, moving the voices one
 * at a time through a single host slot. Prepare does the checks that need no transfer and throws a
 * JobError when the run cannot start; Run then makes the transfers. A backup goes from slot to
 * wave file to table row, a restore from row and file to slot, with an optional check by receiving
 * the voice back. BankProgress has to hear of a voice's beginning and its answers before the
 * transfer, and of its end after. A voice that fails is counted and the run goes on, while a
 * cancel or stop ends it.
 */
#include "jobs/bank_run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include "emulator/command.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/disk_folders.h"
#include "jobs/send_wave.h"
#include "jobs/transfer_end.h"
#include "jobs/unseen_transfer.h"
#include "jobs/verify.h"
#include "jobs/wave_file.h"

namespace jobs {

namespace {

namespace fs = std::filesystem;

// Both directions use this one slot, so a received wave has to be taken out of it before the next
// Receive.
constexpr int kSlot = 0;
// The driver's detail text for a voice that holds no sample.
constexpr std::string_view kAllVoices = "1-64";

std::string Voice(int v) { return "voice " + std::to_string(v); }

// A file re-saved by an editor that drops the sampler chunk has lost its loops and unity
// note; the table of the backup still has them. Those it lacks are taken from the row, and
// said; a file that disagrees with the table in its length is said too.
void TakeWhatTheFileLost(hostapp::Wave& wave, const BankRow& row, const std::string& file, std::ostream& warnings) {
  const std::uint64_t frames = wave.Frames();
  if (frames != row.frames)
    warnings << "fz1: warning: " << file << " holds " << frames << " frames, " << kBankTableName << " says "
             << row.frames << "; the file's " << frames << " are sent\n";
  const auto inUse = [](const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; };
  const bool fileHasLoops = std::any_of(wave.loops.begin(), wave.loops.end(), inUse);
  const bool rowHasLoops = std::any_of(row.loops.begin(), row.loops.end(), inUse);
  // Loops in use have to lie within the frames that the file holds, not those the table states: a
  // loop of 100 to 999 fits 1000 frames but not 900. One that does not fit rules out the whole
  // set.
  const bool rowLoopsFit = std::all_of(row.loops.begin(), row.loops.end(), [&](const hostapp::Loop& l) {
    return !inUse(l) || (l.start <= l.end && l.end < frames);
  });
  std::vector<std::string> taken;
  // All or nothing: a file with any loop of its own keeps just those, and the row's are never
  // mixed in.
  if (!fileHasLoops && rowHasLoops && rowLoopsFit) {
    wave.loops = row.loops;
    taken.push_back("its loops");
  }
  if (!wave.sampler && row.note != 0) {
    hostapp::Sampler sampler;
    // The period is in nanoseconds, so 36000 Hz gives 27777; a rate of 0 gives 0 instead of a
    // division by zero.
    sampler.samplePeriod = wave.samplesPerSec > 0 ? 1'000'000'000u / wave.samplesPerSec : 0;
    sampler.unityNote = row.note;
    wave.sampler = sampler;
    taken.push_back("its unity note (" + std::to_string(row.note) + ")");
  }
  // Counted again after the loops are settled, since they may have just come from the row or the
  // sampler may be new.
  if (wave.sampler)
    wave.sampler->loopCount = static_cast<std::uint32_t>(std::count_if(wave.loops.begin(), wave.loops.end(), inUse));
  if (!taken.empty())
    warnings << "fz1: " << file << " lacks " << (taken.size() == 2 ? taken[0] + " and " + taken[1] : taken[0])
             << "; those of " << kBankTableName << " are sent\n";
}

// Whether an earlier backup in the folder holds the voice whole: recorded as empty, or as
// received with its file there and as long as the table says.
bool HeldWhole(const fs::path& dir, const BankTable& table, int voice) {
  auto row = table.find(voice);
  if (row == table.end()) return false;
  // An empty voice has no file to look for, so its row alone is enough.
  if (row->second.state == BankRow::State::kEmpty) return true;
  // An earlier voice kept after a later backup of it failed is tried again.
  if (row->second.state != BankRow::State::kOk || !row->second.summary.empty()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(dir / row->second.file, ec)) return false;
  try {
    // The file is loaded, not just found: one that cannot be read, or whose length differs from
    // its row, makes the voice be received again.
    return LoadWaveFile((dir / row->second.file).string()).Frames() == row->second.frames;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::unique_ptr<Backup> Backup::Prepare(const fs::path& dir, const std::optional<std::string>& voiceList, bool resume,
                                        const PortOptions& ports,
                                        const std::function<void(const std::string&)>& waiting) {
  // Parsed before the folder is looked at or locked, so a list that is refused leaves the folder
  // alone.
  std::vector<int> voices = ParseVoiceList(voiceList.value_or(std::string(kAllVoices)));
  // It never returns, and the code after each call relies on that.
  const auto refuse = [&](JobError::Kind kind, const std::string& why) {
    throw JobError(kind, "cannot back up into " + dir.string() + ": " + why);
  };
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) refuse(JobError::Kind::kBadRequest, "it is no folder");
  if (!ports.port) {
    const fs::path bank = ports.bank.value_or(emulator::DefaultBankDirectory());
    if (fs::exists(dir, ec) && fs::exists(bank, ec) && fs::equivalent(dir, bank, ec))
      refuse(JobError::Kind::kBadRequest, "it is the built-in virtual FZ-1's bank; give another folder");
  }
  auto backup = std::unique_ptr<Backup>(new Backup);
  backup->dir_ = dir;
  // One program at a time writes into the folder.
  std::string why;
  // Taken before the table is read, so that the rows cannot change under another backup between
  // the reading and this run's writing. The lock is kept in the Backup for as long as that lives.
  backup->lock_ = emulator::bank::LockBank(dir, waiting, &why);
  if (!backup->lock_) refuse(JobError::Kind::kUnusable, why);
  try {
    backup->table_ = ReadBankTable(dir);
  } catch (const JobError& e) {
    throw JobError(e.kind(), std::string(e.what()) + " (move it away to back up into this folder afresh)");
  }
  backup->voices_ = std::move(voices);
  // Without `resume` all the voices asked for are received again. The table read stays whole
  // either way, so the rows of voices outside this run are written back with the rest.
  for (int v : backup->voices_)
    (resume && HeldWhole(dir, backup->table_, v) ? backup->kept_ : backup->todo_).push_back(v);
  return backup;
}

BankRunOutcome Backup::Run(DriverSession& session, BankRunFace& face) {
  hostapp::Host& host = hostapp::TheHost();
  BankRunOutcome outcome;
  // The lengths an earlier backup into the folder found, for the time the run will take.
  std::map<int, std::uint64_t> earlier;
  // A failed row tells no length, so its voice stays unknown to the estimate.
  for (const auto& [v, row] : table_)
    if (row.state != BankRow::State::kFailed) earlier[v] = row.frames;
  BankProgress progress(kSlot, false, todo_, earlier, face, session.Devices());
  if (!kept_.empty())
    progress.Say(std::string("kept from the earlier backup: ") + (kept_.size() == 1 ? "voice " : "voices ") + VoiceList(kept_));
  for (int v : todo_) {
    // Looked at between voices, so a press that could not cancel the last voice still ends the run
    // before another begins.
    if (progress.StopWanted()) {
      outcome.stopped = true;
      break;
    }
    progress.VoiceBegins(v);
    progress.Answer({.voice = v});
    const TransferResult received = session.Receive(kSlot);
    // Cancelled, or stopped before the voice was in whole (a stop in the drain that ends a
    // receive leaves it whole and done): not kept, and the backup stops.
    if (progress.Cancelled() || (progress.Stopped() && received.result != host::kResultDone)) {
      progress.VoiceEnds(Voice(v) + ": " + (progress.Cancelled() ? "cancelled" : "stopped") + ", not kept");
      outcome.stopped = true;
      break;
    }
    BankRow row;
    std::string line;
    bool failure = false;
    // The driver reports an empty voice as a failure, so only the detail text tells it from a real
    // one. It must be tested before the failure branch.
    const bool isEmpty = received.result == host::kResultFailed && received.detail == kEmptyVoiceDetail;
    if (received.result == host::kResultDone || isEmpty) {
      hostapp::Wave wave = host.GetSlot(kSlot);
      // Set before the row is built and the file saved, as both are made from this wave.
      wave.marks = ReadSendChoices(session, kSlot).marks;
      const std::string file = isEmpty ? "" : VoiceFileName(v, wave.name.value_or(""));
      row = RowOf(v, file, wave);
      if (isEmpty) {
        row.state = BankRow::State::kEmpty;
        row.summary = received.summary;
        row.detail = received.detail;
        line = Voice(v) + ": empty";
        ++outcome.empty;
      } else {
        try {
          SaveWaveFileInFolder((dir_ / file).string(), wave);
          line = Voice(v) + " \"" + EscapedCell(row.name) + "\": " + std::to_string(row.frames) + " frames at " +
                 std::to_string(row.rate) + " Hz into " + file;
          // Counted only once the file is saved; a voice received but not saved ends up in
          // outcome.failed.
          ++outcome.done;
        } catch (const std::exception& e) {
          // Built anew without a file name, so the row does not point to a file that was not
          // saved.
          row = RowOf(v, "", wave);
          row.state = BankRow::State::kFailed;
          row.summary = "The voice could not be saved.";
          row.detail = e.what();
        }
      }
    } else {
      row.voice = v;
      row.state = BankRow::State::kFailed;
      row.summary = received.result == host::kResultFailed ? received.summary
                                                           : "The driver answered " + std::to_string(received.result) + ".";
      row.detail = received.detail;
    }
    if (row.state == BankRow::State::kFailed) {
      line = "fz1: " + Voice(v) + " failed: " + row.summary + "\n  " + row.detail;
      failure = true;
      ++outcome.failed;
      // An earlier backup's voice whose file is still there stays, the failure noted beside it.
      std::error_code ec;
      // The earlier row stays kOk but now has a summary, and that is what HeldWhole looks for: if
      // voice 5 was fine before and fails now, its old file can still be restored, and a resumed
      // backup tries voice 5 again. The voice counts as failed in this run all the same.
      // symlink_status does not follow links, so a link in place of the file does not count.
      if (auto earlier = table_.find(v); earlier != table_.end() && earlier->second.state == BankRow::State::kOk &&
                                         fs::is_regular_file(fs::symlink_status(dir_ / earlier->second.file, ec))) {
        BankRow kept = earlier->second;
        kept.summary = std::string(kLaterBackupFailed) + " " + row.summary;
        kept.detail = row.detail;
        row = std::move(kept);
        line += "\n  the earlier backup's " + row.file + " is kept";
      }
    }
    table_[v] = row;
    try {
      // Written after each voice and before its line is said, so a run broken off later leaves a
      // table that covers the voices already done.
      WriteBankTable(dir_, table_);
    } catch (const std::exception& e) {
      // The voice is ended with its own line first, so its outcome is told apart from the table's
      // failure.
      progress.VoiceEnds(line, failure);
      progress.Say("fz1: " + std::string(e.what()) + "; the backup stops", true);
      outcome.tableUnwritten = true;  // a failure of the backup, not of a voice
      outcome.stopped = true;
      break;
    }
    progress.VoiceEnds(line, failure);
  }
  return outcome;
}

std::unique_ptr<Restore> Restore::Prepare(const fs::path& given, const std::optional<std::string>& voiceList,
                                          const std::optional<std::string>& secondImage) {
  std::error_code ec;
  std::unique_ptr<ScratchFolder> extracted;
  fs::path dir = given;
  // Gathered apart because the Restore does not exist yet; Run says them once there is a face.
  std::vector<std::pair<std::string, bool>> extractNotes;
  int unreadable = 0;
  // A second image forces the extraction, whatever `given` is; otherwise a folder is read in
  // place.
  if (fs::is_regular_file(given, ec) || secondImage) {
    try {
      extracted = std::make_unique<ScratchFolder>("fz1-restore");
      dir = extracted->Path() / "voices";
      // Only the failure lines are kept; the voices extracted well are summed up in the one note
      // below.
      const ExtractOutcome n = ExtractToFolder(given.string(), dir, [&](const std::string& line, bool failure) {
        if (failure) extractNotes.push_back({line, true});
      }, secondImage);
      // Voices that failed to extract keep their numbers, so 10 written and 2 failed are told as
      // voices 1 to 12.
      const int voices = n.written + n.failedVoices;
      extractNotes.push_back({"the " + std::to_string(voices) + (voices == 1 ? " voice of " : " voices of ") +
                                  given.string() + (secondImage ? " and " + *secondImage : "") +
                                  (voices == 1 ? " goes into FZ-1 voice 1" : " go into FZ-1 voices 1 to " + std::to_string(voices) +
                                                                              " in their order"),
                              false});
      unreadable = n.unreadableFiles;
    } catch (const std::exception& e) {
      throw JobError(JobError::Kind::kUnusable, "cannot restore " + given.string() + ": " + e.what());
    }
  }
  if (!fs::exists(dir / kBankTableName, ec))  // what is there and no table, the reading names
    throw JobError(JobError::Kind::kUnusable, "cannot restore from " + dir.string() + ": it holds no " +
                                                  std::string(kBankTableName) + " (give the folder of an fz1 backup)");
  auto restore = std::unique_ptr<Restore>(new Restore);
  restore->failed_ = unreadable;
  // The scratch folder moves into the Restore because Run still reads the wave files from it.
  restore->extracted_ = std::move(extracted);
  restore->notes_ = std::move(extractNotes);
  restore->dir_ = dir;
  restore->table_ = ReadBankTable(dir);
  std::vector<int> voices;
  if (voiceList) {
    voices = ParseVoiceList(*voiceList);
  } else {
    for (const auto& [v, row] : restore->table_) voices.push_back(v);
  }

  // What is not to be sent is said first; it takes no time.
  std::vector<int> empty;
  for (int v : voices) {
    auto row = restore->table_.find(v);
    // A voice asked for but not in the table is a failure from the start, yet does not keep the
    // others from being sent.
    if (row == restore->table_.end()) {
      restore->notes_.push_back({"fz1: " + Voice(v) + " is not in the backup", true});
      ++restore->failed_;
    } else if (row->second.state == BankRow::State::kEmpty) {
      empty.push_back(v);
    } else if (row->second.state == BankRow::State::kFailed) {
      if (!restore->extracted_)  // an image's voice that cannot be read is said as it is extracted
        restore->notes_.push_back(
            {"fz1: " + Voice(v) + " is not restored: its backup failed (" + row->second.summary + " " + row->second.detail + ")",
             true});
      ++restore->failed_;
    } else {
      // These point into table_, so its rows must not be replaced or erased before Run is through
      // with them.
      restore->rows_.push_back(&row->second);
    }
  }
  // No failure: nothing is sent for these, so whatever the FZ-1 holds there stays.
  if (!empty.empty())
    restore->notes_.push_back(
        {std::string("empty in the backup, left as they are: ") + (empty.size() == 1 ? "voice " : "voices ") + VoiceList(empty),
         false});
  return restore;
}

BankRunOutcome Restore::Run(DriverSession& session, BankRunFace& face, bool verify) {
  hostapp::Host& host = hostapp::TheHost();
  BankRunOutcome outcome;
  // Starts from what Prepare found, so voices that never reach the loop still count as failed.
  outcome.failed = failed_;
  std::vector<int> order;
  std::map<int, std::uint64_t> lengths;
  for (const BankRow* row : rows_) {
    order.push_back(row->voice);
    lengths[row->voice] = row->frames;
  }
  BankProgress progress(kSlot, true, order, lengths, face, session.Devices());
  for (const auto& [line, failure] : notes_) progress.Say(line, failure);
  for (const BankRow* row : rows_) {
    if (progress.StopWanted()) {
      outcome.stopped = true;
      break;
    }
    const int v = row->voice;
    const std::string file = (dir_ / row->file).string();
    progress.VoiceBegins(v, row->name);
    // Ends the voice and counts it but does not leave the loop, so each call is followed by
    // `continue`; without that the voice would go on to be sent and ended twice.
    auto fail = [&](const std::string& why) {
      progress.VoiceEnds("fz1: " + Voice(v) + " failed: " + why, true);
      ++outcome.failed;
    };
    std::ostringstream warnings;
    std::optional<hostapp::Wave> wave;
    try {
      wave = PrepareSendWave(file, false, warnings, row->name, row->marks);
    } catch (const JobError& e) {
      // What was warned before the throw is still said, ahead of the failure. The last character,
      // the line's own newline, is cut off; the test for an empty text keeps the length from going
      // below zero.
      if (!warnings.str().empty()) progress.Say(warnings.str().substr(0, warnings.str().size() - 1), true);
      fail(e.what());
      continue;
    }
    TakeWhatTheFileLost(*wave, *row, file, warnings);
    if (!warnings.str().empty()) progress.Say(warnings.str().substr(0, warnings.str().size() - 1), true);
    // Told before the send, so the estimate uses the length that really goes out.
    if (wave->Frames() != row->frames) progress.Expect(v, wave->Frames());
    // The file's own marks; the table's when another editor dropped them.
    const hostapp::LoopMarks marks = wave->marks.value_or(row->marks);
    try {
      host.SetSlot(kSlot, *wave);
    } catch (const std::exception& e) {
      fail("cannot send " + file + ": " + e.what());
      continue;
    }
    // Given after VoiceBegins, which drops earlier answers, and before Send, whose dialog takes
    // them.
    progress.Answer({.voice = v, .channel = 0, .sustain = marks.sustain, .release = marks.release});
    const TransferResult sent = session.Send(kSlot, file);
    // Asked before the result is looked at, so a voice that the person ended is not added to
    // outcome.failed. It also has to come before VoiceEnds, which drops the watch that Stopped()
    // and DataPhaseBegan() read.
    if (progress.Cancelled() || progress.Stopped()) {
      progress.VoiceEnds("fz1: " + Voice(v) + ": " + (progress.Cancelled() ? "cancelled" : "stopped") +
                             (progress.DataPhaseBegan() ? "; the FZ-1 holds part of it (restore it again)"
                                                        : " before any sample data moved"),
                         true);
      outcome.stopped = true;
      break;
    }
    if (sent.result != host::kResultDone) {
      fail(sent.summary + "\n  " + sent.detail);
      continue;
    }
    std::string line = Voice(v) + " \"" + EscapedCell(wave->name.value_or("")) + "\": " + std::to_string(wave->Frames()) +
                       " frames from " + row->file;
    if (verify) {
      // Called before the check's transfer, so that the watch turns to the receive and stop
      // presses no longer cut the voice off.
      progress.Verifying(VerifySlot(kSlot));
      // A value means a difference: the voice then counts as failed although its send was done,
      // and the run goes on with the next.
      if (std::optional<std::string> difference = VerifySend(session, kSlot, v, *wave, 0, marks)) {
        fail("verify: the FZ-1 voice is not what was sent: " + *difference);
        continue;
      }
      line += ", verified";
    }
    ++outcome.done;
    progress.VoiceEnds(line);
  }
  return outcome;
}

}  // namespace jobs
