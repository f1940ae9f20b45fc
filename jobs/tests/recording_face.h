// A face of the desktop's slots and bank panel that only records what it is told, for the
// jobs' tests of what the window's requests do.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "jobs/wave_slots.h"

namespace jobs_test {

class RecordingFace : public jobs::SlotsFace {
 public:
  std::vector<std::string> lines;
  std::vector<std::string> failures;    // "line|summary|detail"
  std::vector<std::string> banksShown;  // what heads the bank panel, each time it is shown
  std::vector<jobs::BankVoice> listed;  // the voices last listed
  jobs::ShownInstrument instrument;     // the banks last shown

  void Status(const std::string& line, const std::string&, const std::string&) override { lines.push_back(line); }
  void Failure(const std::string& line, const std::string& summary, const std::string& detail) override {
    failures.push_back(line + "|" + summary + "|" + detail);
  }
  void ShowSlot(int, const jobs::SlotPicture&) override {}
  void ShowBank(const std::string&, const std::string& shownAs, bool, const std::vector<jobs::BankVoice>& voices) override {
    banksShown.push_back(shownAs);
    listed = voices;
  }
  void ShowBankRun(double, const std::string&, bool) override {}
  void OfferFragment(int, const std::string&, const std::string&) override {}
  void ShowInstrument(const jobs::ShownInstrument& shown) override { instrument = shown; }

  // Whether a line told begins with `start`.
  bool Said(const std::string& start) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  }
};

}  // namespace jobs_test
