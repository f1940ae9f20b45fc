#include "jobs/shown_bank.h"

#include "host/records.h"
#include "jobs/bank_run.h"
#include "jobs/bank_table.h"
#include "jobs/disk_folders.h"
#include "jobs/scratch_folder.h"

namespace jobs {

namespace fs = std::filesystem;

std::string ShownBank::Show(const std::string& given) {
  std::string folder = given;
  std::string shownAs = given;
  std::error_code ec;
  std::unique_ptr<Extracted> fresh;
  const bool reshown = bankExtract_ && given == bankExtract_->voices.string();
  if (reshown) {
    shownAs = bankExtract_->source;  // the extracted folder again, after a restore from it
  } else if (fs::is_regular_file(given, ec)) {
    std::unique_ptr<Extracted> extract;
    try {
      extract = std::make_unique<Extracted>(ScratchFolder("fz1-bank"), given);
    } catch (const std::exception& e) {
      face_.Status("The bank panel is as it was.", e.what());
      return e.what();
    }
    try {
      ExtractToFolder(given, extract->voices, [&](const std::string& line, bool failure) {
        if (failure) face_.Status(line);
      });
    } catch (const std::exception& e) {
      face_.Status("The bank panel is as it was.", "Cannot read the voices of " + given, e.what());
      return e.what();
    }
    fresh = std::move(extract);
    folder = fresh->voices.string();
  }
  BankTable table;
  try {
    table = ReadBankTable(folder);
  } catch (const std::exception& e) {
    face_.Status("The bank panel is as it was.", "Cannot read the backup in " + folder, e.what());
    return e.what();
  }
  // The source shown until now (and its extracted folder) goes only once this one is read.
  if (!reshown) bankExtract_ = std::move(fresh);
  const bool readOnly = bankExtract_ != nullptr;
  std::vector<BankVoice> voices;
  for (const auto& [voice, row] : table) {
    BankVoice v{voice, row.file, row.name, row.rate, row.frames, {}, {}};
    for (std::size_t i = 0; i < row.loops.size(); ++i) {
      const hostapp::Loop& l = row.loops[i];
      if (l.type == host::loop::kTypeEmpty) continue;
      v.loops += (v.loops.empty() ? "" : " ") + std::to_string(i + 1) + ":" + std::to_string(l.start) + "-" +
                 std::to_string(l.end);
    }
    v.state = row.state == BankRow::State::kOk ? "ok" : row.state == BankRow::State::kEmpty ? "empty" : "failed";
    voices.push_back(std::move(v));
  }
  face_.ShowBank(folder, shownAs, readOnly, voices);
  if (readOnly)
    face_.Status("The bank panel shows " + shownAs + " (" + std::to_string(table.size()) +
                 (table.size() == 1 ? " voice" : " voices") + ", read-only: its files are in " + folder +
                 " while it is shown).");
  else
    face_.Status("The bank panel shows " + folder + " (" + std::to_string(table.size()) + " voices in its " +
                 std::string(kBankTableName) + ").");
  return {};
}

void ShownBank::Run(bool backup, const HostRequest& r, DriverSession& session, const PortOptions& ports,
                    const WaveSlots& slots, BankRunFace& face) {
  const std::optional<std::string> voices = r.what.empty() ? std::nullopt : std::optional<std::string>(r.what);
  std::string why;
  // The run's transfers go through the host's slots: the waves they hold go back after it.
  const WaveSlots::Kept kept = slots.Keep();
  BankRunOutcome run;
  std::string what;
  const auto status = [this](const std::string& line) { face_.Status(line); };
  if (backup) {
    auto job = Backup::Prepare(r.path, voices, false, ports, status, &why);
    if (!job) {
      face_.Status("No backup was made: " + why + ".");
      return;
    }
    what = "backup of voices " + VoiceList(job->Voices()) + " into " + r.path;
    face_.Status("Backing up voices " + VoiceList(job->Voices()) + " into " + r.path + "...");
    run = job->Run(session, face);
  } else {
    auto job = Restore::Prepare(r.path, voices, &why);
    if (!job) {
      face_.Status("Nothing was restored: " + why + ".");
      return;
    }
    what = "restore from " + r.path;
    face_.Status("Restoring from " + r.path + (r.verify ? ", each voice verified..." : "..."));
    run = job->Run(session, face, r.verify);
  }
  WaveSlots::PutBack(kept);
  std::string line = std::string(run.stopped ? "Stopped: " : "") + what + ": " + std::to_string(run.done) +
                     (backup ? " received, " + std::to_string(run.empty) + " empty, " : " sent, ") +
                     std::to_string(run.failed) + " failed.";
  face_.ShowBankRun(1.0, line, false);
  face_.Status(line);
  Show(r.path);
}

}  // namespace jobs
