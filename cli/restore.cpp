// fz1 restore: the voices of a backup's folder back into their FZ-1 voices, in one driver
// session: each voice that bank.tsv lists as received sent from its file with its marks;
// a failure is reported and the restore goes on with the next. An FZ-1 disk image or full
// dump is restored as the backup folder that fz1 disk extract makes of it.
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include "cli/bank_run_lines.h"
#include "cli/commands.h"
#include "cli/session.h"
#include "host/records.h"
#include "hostapp/host.h"
#include "jobs/bank_progress.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "jobs/driver_session.h"
#include "jobs/send_wave.h"
#include "jobs/unseen_transfer.h"
#include "jobs/verify.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr int kSlot = 0;

std::string Voice(int v) { return "voice " + std::to_string(v); }

// An image or a full dump is restored through a backup folder of its voices, made in the
// temporary folder and removed after.
int RestoreFz1File(const BankOptions& o) {
  std::string pattern = (fs::temp_directory_path() / "fz1-restore-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return UsageError("cannot make a folder in " + fs::temp_directory_path().string() + ": " + std::strerror(errno));
  struct Removed {
    fs::path dir;
    ~Removed() {
      std::error_code ignored;
      fs::remove_all(dir, ignored);
    }
  } folder{fs::path(pattern) / "voices"};
  try {
    const int n = jobs::ExtractToFolder(o.dir, folder.dir, [](const std::string& line, bool failure) {
      if (failure) std::cerr << line << "\n";
    });
    std::cout << "the " << n << (n == 1 ? " voice" : " voices") << " of " << o.dir << " go into FZ-1 voices 1"
              << (n > 1 ? " to " + std::to_string(n) : "") << "\n";
  } catch (const std::exception& e) {
    return UsageError("cannot restore " + o.dir + ": " + e.what());
  }
  BankOptions fromFolder = o;
  fromFolder.dir = folder.dir.string();
  fromFolder.shownAs = o.dir;
  return RunRestore(fromFolder);
}

}  // namespace

int RunRestore(const BankOptions& o) {
  if (std::optional<std::string> problem = jobs::PortOptionsProblem("restore", o.ports)) return UsageError(*problem);
  const fs::path dir = o.dir;
  std::error_code ec;
  if (fs::is_regular_file(dir, ec)) return RestoreFz1File(o);
  if (!fs::is_regular_file(dir / jobs::kBankTableName, ec))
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

  std::unique_ptr<jobs::DriverSession> session = StartSession(o.ports);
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
    BankRunLines lines(std::cout);
    jobs::BankProgress progress(kSlot, true, order, lengths, lines, session->Devices());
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
      std::optional<hostapp::Wave> wave = jobs::PrepareSendWave(file, false, warnings, &why, row->name);
      if (!warnings.str().empty()) progress.Say(warnings.str().substr(0, warnings.str().size() - 1), true);
      if (!wave) {
        fail(why);
        continue;
      }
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
      std::string line = Voice(v) + " \"" + wave->name.value_or("") + "\": " + std::to_string(wave->Frames()) +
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

  std::cout << (stopped ? "stopped: " : "") << "restore from " << (o.shownAs.empty() ? o.dir : o.shownAs) << ": " << sent << " sent"
            << (o.verify ? " and verified" : "") << ", " << failed << " failed\n";
  if (failed > 0) return kExitFailed;
  return stopped ? kExitStopped : kExitDone;
}

}  // namespace cli
