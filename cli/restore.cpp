// fz1 restore: the voices of a backup's folder back into their FZ-1 voices, in one driver
// session: each voice that bank.tsv lists as received sent from its file with its marks;
// a failure is reported and the restore goes on with the next.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "cli/commands.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/bank_progress.h"
#include "jobs/bank_table.h"
#include "jobs/driver_session.h"
#include "jobs/send_wave.h"
#include "jobs/unseen_transfer.h"
#include "jobs/verify.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr int kSlot = 0;

std::string Voice(int v) { return "voice " + std::to_string(v); }

// A file re-saved by an editor that drops the sampler chunk has lost its loops and unity
// note; the table of the backup still has them. Those it lacks are taken from the row, and
// said; a file that disagrees with the table in its length is said too.
void TakeWhatTheFileLost(hostapp::Wave& wave, const jobs::BankRow& row, const std::string& file, std::ostream& warnings) {
  const std::uint64_t frames = wave.Frames();
  if (frames != row.frames)
    warnings << "fz1: warning: " << file << " holds " << frames << " frames, " << jobs::kBankTableName << " says "
             << row.frames << "; the file's " << frames << " are sent\n";
  const auto inUse = [](const hostapp::Loop& l) { return l.type != host::loop::kTypeEmpty; };
  const bool fileHasLoops = std::any_of(wave.loops.begin(), wave.loops.end(), inUse);
  const bool rowHasLoops = std::any_of(row.loops.begin(), row.loops.end(), inUse);
  const bool rowLoopsFit = std::all_of(row.loops.begin(), row.loops.end(), [&](const hostapp::Loop& l) {
    return !inUse(l) || (l.start <= l.end && l.end < frames);
  });
  std::vector<std::string> taken;
  if (!fileHasLoops && rowHasLoops && rowLoopsFit) {
    wave.loops = row.loops;
    taken.push_back("its loops");
  }
  if (!wave.sampler && row.note != 0) {
    hostapp::Sampler sampler;
    sampler.samplePeriod = wave.samplesPerSec > 0 ? static_cast<std::uint32_t>(1'000'000'000u / wave.samplesPerSec) : 0;
    sampler.unityNote = row.note;
    wave.sampler = sampler;
    taken.push_back("its unity note (" + std::to_string(row.note) + ")");
  }
  if (wave.sampler) wave.sampler->loopCount = static_cast<std::uint32_t>(std::count_if(wave.loops.begin(), wave.loops.end(), inUse));
  if (!taken.empty())
    warnings << "fz1: " << file << " lacks " << (taken.size() == 2 ? taken[0] + " and " + taken[1] : taken[0])
             << "; those of " << jobs::kBankTableName << " are sent\n";
}

}  // namespace

int RunRestore(const BankOptions& o) {
  if (std::optional<std::string> problem = jobs::PortOptionsProblem("restore", o.ports)) return UsageError(*problem);
  const fs::path dir = o.dir;
  std::error_code ec;
  if (!fs::exists(dir / jobs::kBankTableName, ec))  // what is there and no table, the reading names
    return UsageError("cannot restore from " + o.dir + ": it holds no " + std::string(jobs::kBankTableName) +
                 " (give the folder of an fz1 backup)");
  jobs::BankTable table;
  try {
    table = jobs::ReadBankTable(dir);
  } catch (const jobs::BankTableError& e) {
    return UsageError(e.what());
  }
  std::vector<int> voices;
  if (o.voices) {
    std::string why;
    std::optional<std::vector<int>> listed = jobs::ParseVoiceList(*o.voices, &why);
    if (!listed) return UsageError(why);
    voices = std::move(*listed);
  } else {
    for (const auto& [v, row] : table) voices.push_back(v);
  }

  // What is not to be sent is said first; it takes no time.
  std::vector<const jobs::BankRow*> rows;
  std::vector<std::pair<std::string, bool>> notes;  // a line, and whether it is a failure
  std::vector<int> empty;
  int failed = 0;
  for (int v : voices) {
    auto row = table.find(v);
    if (row == table.end()) {
      notes.push_back({"fz1: " + Voice(v) + " is not in the backup", true});
      ++failed;
    } else if (row->second.state == jobs::BankRow::State::kEmpty) {
      empty.push_back(v);
    } else if (row->second.state == jobs::BankRow::State::kFailed) {
      notes.push_back({"fz1: " + Voice(v) + " is not restored: its backup failed (" + row->second.summary + " " +
                           row->second.detail + ")",
                       true});
      ++failed;
    } else {
      rows.push_back(&row->second);
    }
  }
  if (!empty.empty()) notes.push_back({"empty in the backup, left as they are: voices " + jobs::VoiceList(empty), false});

  std::unique_ptr<jobs::DriverSession> session = jobs::StartSession(o.ports);
  if (!session) return kExitFailed;
  hostapp::Host& host = hostapp::TheHost();
  session->Open(host.Window().Handle());
  int sent = 0;
  bool stopped = false;
  {
    std::vector<int> order;
    std::map<int, std::uint64_t> lengths;
    for (const jobs::BankRow* row : rows) {
      order.push_back(row->voice);
      lengths[row->voice] = row->frames;
    }
    jobs::BankProgress progress(kSlot, true, order, lengths, std::cout, session->Devices());
    for (const auto& [line, failure] : notes) progress.Say(line, failure);
    for (const jobs::BankRow* row : rows) {
      if (progress.StopWanted()) {
        stopped = true;
        break;
      }
      const int v = row->voice;
      const std::string file = (dir / row->file).string();
      progress.VoiceBegins(v, row->name);
      auto fail = [&](const std::string& why) {
        progress.VoiceEnds("fz1: " + Voice(v) + " failed: " + why, true);
        ++failed;
      };
      std::ostringstream warnings;
      std::string why;
      std::optional<hostapp::Wave> wave =
          jobs::PrepareSendWave(file, false, warnings, &why, row->name, row->marks);
      if (!wave) {
        if (!warnings.str().empty()) progress.Say(warnings.str().substr(0, warnings.str().size() - 1), true);
        fail(why);
        continue;
      }
      TakeWhatTheFileLost(*wave, *row, file, warnings);
      if (!warnings.str().empty()) progress.Say(warnings.str().substr(0, warnings.str().size() - 1), true);
      if (wave->Frames() != row->frames) progress.Expect(v, wave->Frames());
      // The file's own marks; the table's when another editor dropped them.
      const hostapp::LoopMarks marks = wave->marks.value_or(row->marks);
      try {
        host.SetSlot(kSlot, *wave);
      } catch (const std::exception& e) {
        fail("cannot send " + file + ": " + e.what());
        continue;
      }
      progress.Answer({.voice = v, .channel = 0, .sustain = marks.sustain, .release = marks.release});
      const jobs::TransferResult outcome = session->Send(kSlot, file);
      if (progress.Cancelled() || progress.Stopped()) {
        progress.VoiceEnds("fz1: " + Voice(v) + ": " + (progress.Cancelled() ? "cancelled" : "stopped") +
                               (progress.DataPhaseBegan() ? "; the FZ-1 holds part of it (restore it again)"
                                                          : " before any sample data moved"),
                           true);
        stopped = true;
        break;
      }
      if (outcome.result != host::kResultDone) {
        fail(outcome.summary + "\n  " + outcome.detail);
        continue;
      }
      std::string line = Voice(v) + " \"" + jobs::Escaped(wave->name.value_or("")) + "\": " + std::to_string(wave->Frames()) +
                         " frames from " + row->file;
      if (o.verify) {
        progress.Verifying(jobs::VerifySlot(kSlot));
        if (std::optional<std::string> difference = jobs::VerifySend(*session, kSlot, v, *wave, 0, marks)) {
          fail("verify: the FZ-1 voice is not what was sent: " + *difference);
          continue;
        }
        line += ", verified";
      }
      ++sent;
      progress.VoiceEnds(line);
    }
  }
  session->Close();
  session->WaitForBuiltInInstrument();

  std::cout << (stopped ? "stopped: " : "") << "restore from " << o.dir << ": " << sent << " sent"
            << (o.verify ? " and verified" : "") << ", " << failed << " failed\n";
  if (failed > 0) return kExitFailed;
  return stopped ? kExitStopped : kExitDone;
}

}  // namespace cli
