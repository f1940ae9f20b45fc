// fz1 backup: FZ-1 voices into a folder, in one driver session (the driver loaded and
// opened once, as a host keeps it across many requests): each voice received into the
// host's wave slot and saved as "NN NAME.wav" with its marks, and bank.tsv written after
// every voice, so an interrupted backup is resumable.
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "cli/commands.h"
#include "emulator/bank_store.h"
#include "emulator/command.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "hostapp/wave_file.h"
#include "jobs/bank_progress.h"
#include "jobs/bank_table.h"
#include "jobs/driver_session.h"
#include "jobs/unseen_transfer.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr int kSlot = 0;
// The driver's detail text for a voice that holds no sample.
constexpr std::string_view kLengthOfZero = "Selected sample has a length of 0.";
constexpr std::string_view kAllVoices = "1-64";

// Whether an earlier backup in the folder holds the voice whole: recorded as empty, or as
// received with its file there and as long as the table says.
bool HeldWhole(const fs::path& dir, const jobs::BankTable& table, int voice) {
  auto row = table.find(voice);
  if (row == table.end()) return false;
  if (row->second.state == jobs::BankRow::State::kEmpty) return true;
  // An earlier voice kept after a later backup of it failed is tried again.
  if (row->second.state != jobs::BankRow::State::kOk || !row->second.summary.empty()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(dir / row->second.file, ec)) return false;
  try {
    return hostapp::LoadWaveFile((dir / row->second.file).string()).Frames() == row->second.frames;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

int RunBackup(const BankOptions& o) {
  if (std::optional<std::string> problem = jobs::PortOptionsProblem("backup", o.ports)) return UsageError(*problem);
  std::string why;
  std::optional<std::vector<int>> voices = jobs::ParseVoiceList(o.voices.value_or(std::string(kAllVoices)), &why);
  if (!voices) return UsageError(why);

  const fs::path dir = o.dir;
  std::error_code ec;
  if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
    return UsageError("cannot back up into " + o.dir + ": it is no folder");
  if (!o.ports.port) {
    const fs::path bank = o.ports.bank.value_or(emulator::DefaultBankDirectory());
    if (fs::exists(dir, ec) && fs::exists(bank, ec) && fs::equivalent(dir, bank, ec))
      return UsageError("cannot back up into " + o.dir +
                        ": it is the built-in virtual FZ-1's bank; give another folder");
  }
  // One program at a time writes into the folder.
  std::shared_ptr<emulator::bank::BankLock> lock = emulator::bank::LockBank(
      dir, [](const std::string& waiting) { std::cerr << "fz1: " << waiting << "\n"; }, &why);
  if (!lock) return UsageError("cannot back up into " + o.dir + ": " + why);
  jobs::BankTable table;
  try {
    table = jobs::ReadBankTable(dir);
  } catch (const jobs::BankTableError& e) {
    return UsageError(std::string(e.what()) + " (move it away to back up into this folder afresh)");
  }

  std::vector<int> todo, kept;
  for (int v : *voices) (o.resume && HeldWhole(dir, table, v) ? kept : todo).push_back(v);

  std::unique_ptr<jobs::DriverSession> session = jobs::StartSession(o.ports);
  if (!session) return kExitFailed;
  hostapp::Host& host = hostapp::TheHost();
  session->Open(host.Window().Handle());
  int received = 0, empty = 0, failed = 0;
  bool stopped = false;
  bool tableUnwritten = false;  // a failure of the backup, not of a voice
  {
    // The lengths an earlier backup into the folder found, for the time the run will take.
    std::map<int, std::uint64_t> earlier;
    for (const auto& [v, row] : table)
      if (row.state != jobs::BankRow::State::kFailed) earlier[v] = row.frames;
    jobs::BankProgress progress(kSlot, false, todo, earlier, std::cout, session->Devices());
    if (!kept.empty()) progress.Say("kept from the earlier backup: voices " + jobs::VoiceList(kept));
    for (int v : todo) {
      if (progress.StopWanted()) {
        stopped = true;
        break;
      }
      progress.VoiceBegins(v);
      progress.Answer({.voice = v});
      const jobs::TransferResult outcome = session->Receive(kSlot);
      // Cancelled, or stopped before the voice was in whole (a stop in the drain that ends a
      // receive leaves it whole and done): not kept, and the backup stops.
      if (progress.Cancelled() || (progress.Stopped() && outcome.result != host::kResultDone)) {
        progress.VoiceEnds("voice " + std::to_string(v) + ": " + (progress.Cancelled() ? "cancelled" : "stopped") +
                           ", not kept");
        stopped = true;
        break;
      }
      jobs::BankRow row;
      std::string line;
      bool failure = false;
      const bool isEmpty = outcome.result == host::kResultFailed && outcome.detail == kLengthOfZero;
      if (outcome.result == host::kResultDone || isEmpty) {
        hostapp::Wave wave = host.GetSlot(kSlot);
        wave.marks = jobs::ReadSendChoices(*session, kSlot).marks;
        const std::string file = isEmpty ? "" : jobs::VoiceFileName(v, wave.name.value_or(""));
        row = jobs::RowOf(v, file, wave);
        if (isEmpty) {
          row.state = jobs::BankRow::State::kEmpty;
          row.summary = outcome.summary;
          row.detail = outcome.detail;
          line = "voice " + std::to_string(v) + ": empty";
          ++empty;
        } else {
          try {
            hostapp::SaveWaveFileInFolder((dir / file).string(), wave);
            line = "voice " + std::to_string(v) + " \"" + jobs::Escaped(row.name) + "\": " + std::to_string(row.frames) +
                   " frames at " + std::to_string(row.rate) + " Hz into " + file;
            ++received;
          } catch (const std::exception& e) {
            row = jobs::RowOf(v, "", wave);
            row.state = jobs::BankRow::State::kFailed;
            row.summary = "The voice could not be saved.";
            row.detail = e.what();
          }
        }
      } else {
        row.voice = v;
        row.state = jobs::BankRow::State::kFailed;
        row.summary = outcome.result == host::kResultFailed ? outcome.summary : "The driver answered " + std::to_string(outcome.result) + ".";
        row.detail = outcome.detail;
      }
      if (row.state == jobs::BankRow::State::kFailed) {
        line = "fz1: voice " + std::to_string(v) + " failed: " + row.summary + "\n  " + row.detail;
        failure = true;
        ++failed;
        // An earlier backup's voice whose file is still there stays, the failure noted beside it.
        if (auto earlier = table.find(v); earlier != table.end() && earlier->second.state == jobs::BankRow::State::kOk &&
                                          fs::is_regular_file(fs::symlink_status(dir / earlier->second.file, ec))) {
          jobs::BankRow kept = earlier->second;
          kept.summary = std::string(jobs::kLaterBackupFailed) + " " + row.summary;
          kept.detail = row.detail;
          row = std::move(kept);
          line += "\n  the earlier backup's " + row.file + " is kept";
        }
      }
      table[v] = row;
      try {
        jobs::WriteBankTable(dir, table);
      } catch (const std::exception& e) {
        progress.VoiceEnds(line, failure);
        progress.Say("fz1: " + std::string(e.what()) + "; the backup stops", true);
        tableUnwritten = true;
        stopped = true;
        break;
      }
      progress.VoiceEnds(line, failure);
    }
  }
  session->Close();

  std::ostringstream summary;
  summary << (stopped ? "stopped: " : "") << "backup of " << (stopped ? "part of " : "") << "voices "
          << jobs::VoiceList(*voices) << " in " << o.dir << ": " << received << " received, " << empty << " empty, "
          << failed << " failed";
  if (!kept.empty()) summary << ", " << kept.size() << " kept from before";
  if (tableUnwritten) summary << "; " << jobs::kBankTableName << " could not be written";
  std::cout << summary.str() << "\n";
  if (stopped) std::cout << "  fz1 backup " << o.dir << " --resume goes on where it stopped\n";
  if (failed > 0 || tableUnwritten) return kExitFailed;
  return stopped ? kExitStopped : kExitDone;
}

}  // namespace cli
