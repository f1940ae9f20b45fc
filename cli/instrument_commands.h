// fz1 dump (build and export instruments) and fz1 voice (show and set every parameter of a
// voice): each added to the command line by one object, which runs it when it was given.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "jobs/instrument_build.h"

namespace CLI {
class App;
class Option;
}

namespace cli {

class DumpCommand {
 public:
  explicit DumpCommand(CLI::App& app);
  CLI::App* Parser() const;
  int Run();

 private:
  int Build();
  int Export();

  CLI::App* dump_ = nullptr;
  CLI::App* build_ = nullptr;
  CLI::App* export_ = nullptr;
  jobs::InstrumentChoices choices_;
  std::string keys_ = "notes";
  std::vector<std::string> buildPaths_;   // OUT FROM...
  std::vector<std::string> exportPaths_;  // X [X2] DIR
  bool sfz_ = false;
  bool force_ = false;
};

class VoiceCommand {
 public:
  explicit VoiceCommand(CLI::App& app);
  CLI::App* Parser() const;
  int Run();

 private:
  int Show();
  int Set();

  CLI::App* voice_ = nullptr;
  CLI::App* show_ = nullptr;
  CLI::App* set_ = nullptr;
  std::string file_;
  std::optional<int> number_;
  bool json_ = false;
  std::vector<std::string> values_;         // by field, in the order of the fields
  std::vector<CLI::Option*> fieldOptions_;  // the same: whether each was given
};

}  // namespace cli
