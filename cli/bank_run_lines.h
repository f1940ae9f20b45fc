// How fz1 backup and restore show a run over many voices (jobs/bank_progress.h): on a
// terminal (standard input and output) one line that changes in place under the lines of the
// voices done; elsewhere a line on standard error every ten seconds. Empty voices one after
// the other are said in one line when the run goes past them ("voices 8-64: empty"). Escape, c or Ctrl-C is a
// stop press; a third Ctrl-C puts the terminal back and ends the program with 130.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "jobs/bank_progress.h"

namespace cli {

// "voice 12 (3 of 64) "SAW C3": 4032 of 18000 frames; 9 % done, 41216 frames in all;
// 42 s elapsed, about 7 min 10 s left (rough: 52 voices of unknown length)". `keyHint`: a cancelled receive's drain says that
// Escape again ends it.
std::string BankRunLine(const jobs::BankFigures& figures, bool keyHint);

class BankRunLines : public jobs::BankRunFace {
 public:
  // Voice lines go to `out`, failures and warnings to standard error. Counts the stop
  // presses from now (the terminal's keys read one at a time) until it goes.
  explicit BankRunLines(std::ostream& out);
  ~BankRunLines() override;
  BankRunLines(const BankRunLines&) = delete;
  BankRunLines& operator=(const BankRunLines&) = delete;

  void Poll() override;
  int StopPresses() const override;
  void Update(const jobs::BankProgress& run, bool now) override;
  void Say(const std::string& line, bool failure) override;
  void SayEmpty(int voice, const std::string& line) override;

 private:
  void ClearLine();
  // Says the empty voices not said yet, in one line.
  void SayEmptyVoices();

  std::ostream& out_;
  const bool terminal_;
  std::uint32_t lastDraw_ = 0;
  bool drawn_ = false;
  struct Terminal;
  std::unique_ptr<Terminal> saved_;  // the terminal's settings before the run
  std::vector<int> empty_;           // the empty voices just passed, not said yet
};

}  // namespace cli
